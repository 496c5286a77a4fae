#include "quillmark/app/safety_marks.hpp"

namespace quillmark::app {

bool made_before(const CommandStamp& command, const CommandStamp& safety) {
    if (!command.page.empty() && command.page == safety.page) {
        return command.seq < safety.seq;
    }
    return command.made_us <= safety.made_us;
}

void SafetyMarks::note(std::uint32_t ends, const CommandStamp& safety) {
    std::lock_guard lock(mutex_);
    for (std::size_t bit = 0; bit < effect_count; ++bit) {
        auto& last = last_[bit];
        // Of two safety actions the later made one ends more; one made earlier that arrives
        // late ends nothing the later one does not.
        if ((ends & (1u << bit)) != 0 && (!last || made_before(*last, safety))) {
            last = safety;
        }
    }
}

bool SafetyMarks::ended(std::uint32_t effects, const CommandStamp& command) const {
    std::lock_guard lock(mutex_);
    for (std::size_t bit = 0; bit < effect_count; ++bit) {
        const auto& last = last_[bit];
        if ((effects & (1u << bit)) != 0 && last && made_before(command, *last)) {
            return true;
        }
    }
    return false;
}

}  // namespace quillmark::app
