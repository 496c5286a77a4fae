#pragma once

#include "quillmark/rig.hpp"
#include "quillmark/test_state.hpp"

namespace quillmark {

// What the output thread renders from.
struct LiveState {
    Rig rig;
    TestState test;
};

}  // namespace quillmark
