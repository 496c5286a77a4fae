#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/app/app_state.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_test_state.hpp"
#include "varnel/model/patch.hpp"
#include "varnel/model/project.hpp"

namespace quillmark::app {

struct HeldLevel {
    std::uint16_t universe = 0;
    std::uint16_t channel = 0;
    std::uint8_t level = 0;
    bool operator==(const HeldLevel&) const = default;
};

// Everything the page shows, copied out of the shared state.
struct View {
    varnel::model::Project project;
    varnel::model::PatchReport universes;
    float speed = 1.0f;
    OutputSettings output;
    Source source;
    Check check;
    std::vector<HeldLevel> held;  // by universe, then channel
    std::uint16_t keypad_universe = 1;
    std::optional<std::string> problem;
};

// The view of the live state, taken under the state mutex and then the problem mutex. The
// caller must hold neither.
View build_view(App& app);

// The same snapshot from a live state and a problem text already in hand.
View snapshot_view(const LiveState& live, std::optional<std::string> problem);

// The view as one compact JSON object.
base::Result<std::string> write_view(View view);

}  // namespace quillmark::app
