#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quillmark/base/result.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/marked_mutex.hpp"
#include "quillmark/rig.hpp"

namespace quillmark {

// A change of the rig; the text it returns is its failure, and then nothing changes.
using RigEdit = std::function<std::optional<std::string>(Rig&)>;

// Changes the live rig without holding the state mutex for the work: the edit runs on a copy,
// and when it changes what the output reads (or the live cache is cold while a source is on)
// the frame cache of the new rig is built from that copy too. Rig and cache then replace the live
// ones in one hold of the mutex, so every tick renders one rig through a cache built for it, and
// the first tick after the return renders the new rig without building. When another edit landed
// meanwhile, or a frame was turned on over a cache the new rig does not fit, the edit is made
// again on a fresh copy. Gives a copy of the rig as it was committed,
// or the edit's failure. `after_build`, for tests: runs after each build, with no lock held.
base::Result<Rig> edit_live_rig(MarkedMutex<LiveState>& state, const RigEdit& edit,
                                const std::function<void()>& after_build = {});

}  // namespace quillmark
