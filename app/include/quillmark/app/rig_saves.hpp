#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "quillmark/app/host.hpp"

namespace quillmark::app {

// The saves of the rig file over a run. One at a time; what the file lacks of the live rig; and,
// once a way out was asked for, the rig edits that still come: each lands in the live rig without
// a save of its own and its client waits here, so one save at the end lands them all, however
// many there are. A second exit signal stops the saves once the file is whole.
class RigSaves {
  public:
    // Held around a save (`start`); `allowed` is false once the saves were stopped: the file
    // must not be touched then.
    class Turn {
      public:
        bool allowed() const { return allowed_; }
        // The file now holds the live rig (the save succeeded).
        void saved() { owner_->unsaved_.store(false); }
        // The way out has landed every edit it took: the file holds them all.
        void landed() { owner_->landed_ = true; }

      private:
        friend class RigSaves;
        Turn(RigSaves& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner), lock_(std::move(lock)), allowed_(!owner.stopped_) {}
        RigSaves* owner_;
        std::unique_lock<std::mutex> lock_;
        bool allowed_;
    };

    // Any thread, at once when a way out is asked for: from now on a rig edit waits for the one
    // save at the end.
    void begin_way_out() { ending_.store(true); }

    // The commands' thread: a rig edit was committed to the live rig.
    void changed() { unsaved_.store(true); }
    // Whether the live rig holds changes the file does not.
    bool unsaved() const { return unsaved_.load(); }

    // The commands' thread, after a rig edit: during a way out its client waits for the one save
    // (the responder is taken, true); otherwise false, and the edit saves itself.
    bool hold(Responder& responder);
    // Once the commands have ended: the clients that wait; later edits save themselves again.
    std::vector<Responder> take_held();

    // Waits for the save under way, if any, and holds the saves for its length.
    Turn start() { return Turn(*this, std::unique_lock(save_mutex_)); }
    // Waits until no save is midway, so the file is whole, and refuses every save after it.
    // Whether the way out had landed every edit it took by then.
    bool stop();

  private:
    std::atomic<bool> ending_ = false;
    std::atomic<bool> unsaved_ = false;
    std::mutex held_mutex_;  // guards held_ and closed_
    std::vector<Responder> held_;
    bool closed_ = false;
    std::mutex save_mutex_;  // held by each save; guards stopped_ and landed_
    bool stopped_ = false;
    bool landed_ = false;
};

}  // namespace quillmark::app
