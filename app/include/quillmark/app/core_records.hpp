#pragma once

// The driver's, rig store's and output thread's records and operations the core works on.

#include "quillmark/check.hpp"
#include "quillmark/keypad.hpp"
#include "quillmark/keypad_holds.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_json.hpp"
#include "quillmark/rig_lock.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/test_state.hpp"
