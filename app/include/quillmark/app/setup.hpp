#pragma once

#include <functional>

#include "quillmark/app/host.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark::app {

inline constexpr std::string_view rig_file_name = "rig.json";
inline constexpr std::string_view rig_in_use_text =
    "Another Quillmark is using this rig, so changes here are not saved";

// The setup step: finds the rig file, loads (or defaults) and normalises the rig, starts the
// output thread and registers the App. Every rig problem becomes the rig's problem text; the
// one failure is an output thread that cannot be started, which stops the program. Writes
// nothing to disk but the lock file that keeps a second program from saving the same folder.
base::Result<void> init_app(Host& host);

// The same with the output started by `start` (tests run the core without an output thread).
using OutputStarter = std::function<base::Result<OutputHandle>(LiveState)>;
base::Result<void> init_app_with(Host& host, const OutputStarter& start);

}  // namespace quillmark::app
