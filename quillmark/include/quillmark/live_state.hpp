#pragma once

#include "quillmark/rig.hpp"
#include "quillmark/rig_test_state.hpp"

namespace quillmark {

// What the output thread renders from.
struct LiveState {
    Rig rig;
    RigTestState test;
};

}  // namespace quillmark
