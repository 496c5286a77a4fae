#include "quillmark/shell/state_registry.hpp"

namespace quillmark::shell {

bool StateStore::insert(std::type_index type, std::shared_ptr<void> record) {
    std::unique_lock lock(mutex_);
    if (records_.count(type) != 0) {
        lock.unlock();
        record.reset();  // a refused record goes now, not while the lock is held
        return false;
    }
    records_.emplace(type, std::move(record));
    return true;
}

void* StateStore::find(std::type_index type) const {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(type);
    return it == records_.end() ? nullptr : it->second.get();
}

}  // namespace quillmark::shell
