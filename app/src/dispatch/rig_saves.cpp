/*
 * Parks the responders of saving edits during the way out until take_held closes the list; stop()
 * marks saves stopped and reports whether the final save landed.
 */
#include "quillmark/app/rig_saves.hpp"

#include <utility>

namespace quillmark::app {

bool RigSaves::hold(Responder& responder) {
    // Once take_held has set closed_, a late edit is not held and is answered at once.
    if (!ending_.load()) {
        return false;
    }
    std::lock_guard lock(held_mutex_);
    if (closed_) {
        return false;
    }
    held_.push_back(std::move(responder));
    return true;
}

std::vector<Responder> RigSaves::take_held() {
    std::lock_guard lock(held_mutex_);
    closed_ = true;
    return std::exchange(held_, {});
}

bool RigSaves::stop() {
    std::lock_guard lock(save_mutex_);
    stopped_ = true;
    return landed_;
}

}  // namespace quillmark::app
