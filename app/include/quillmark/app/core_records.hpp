#pragma once

// The driver's, rig store's and output thread's records and operations the core works on.

#include <filesystem>

#include "quillmark/check.hpp"
#include "quillmark/keypad.hpp"
#include "quillmark/keypad_holds.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_json.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/test_state.hpp"
#include "varnel/model/result.hpp"

namespace quillmark::pending {
// Temporary: the rig file's load and save, until the rig store offers them.
varnel::model::Result<Rig> load_rig(const std::filesystem::path& path);
varnel::model::Result<void> save_rig(const Rig& rig, const std::filesystem::path& path);
}  // namespace quillmark::pending
