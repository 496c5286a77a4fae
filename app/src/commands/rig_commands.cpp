#include <algorithm>
#include <cmath>

#include "commands/commands.hpp"
#include "quillmark/fixture_editing.hpp"
#include "varnel/model/patching.hpp"

namespace quillmark::app {

namespace model = varnel::model;

namespace {
constexpr std::uint8_t max_priority = 200;
}

BodyError fixture_add(LiveState& live, bool dimmer, std::optional<std::uint32_t> count,
                      const IdSource& ids) {
    auto added = add_fixture(live.rig.project, dimmer, count, ids);
    if (!added) {
        return format_fixture_error(added.error());
    }
    return std::nullopt;
}

BodyError fixture_update(LiveState& live, model::Fixture fixture) {
    if (auto updated = update_fixture(live.rig.project, std::move(fixture)); !updated) {
        return format_fixture_error(updated.error());
    }
    return std::nullopt;
}

BodyError fixtures_remove(LiveState& live, const std::vector<model::Id>& ids) {
    model::remove_fixtures(live.rig.project, ids);
    return std::nullopt;
}

BodyError fixtures_patch(LiveState& live, const std::vector<model::Id>& ids, std::uint16_t universe,
                         std::uint16_t address) {
    const model::Patch start{std::nullopt, universe, address};
    if (auto patched = model::patch_consecutive(live.rig.project, ids, start); !patched) {
        return model::format_patch_error(patched.error());
    }
    return std::nullopt;
}

BodyError fixtures_unpatch(LiveState& live, const std::vector<model::Id>& ids) {
    for (model::Fixture& fixture : live.rig.project.fixtures) {
        if (std::find(ids.begin(), ids.end(), fixture.id) != ids.end()) {
            fixture.patch.reset();
        }
    }
    return std::nullopt;
}

float limit_speed(float speed) {
    if (!std::isfinite(speed)) {
        return 1.0f;
    }
    return std::clamp(speed, 0.1f, 10.0f);
}

BodyError speed_set(LiveState& live, float speed) {
    live.rig.speed = limit_speed(speed);
    return std::nullopt;
}

BodyError output_set(LiveState& live, OutputSettings output) {
    output.priority = std::min(output.priority, max_priority);
    live.rig.output = output;
    return std::nullopt;
}

BodyError blackout(LiveState& live) {
    live.test.source = SourceOff{};
    release_holds(live.test);
    return std::nullopt;
}

BodyError keypad_clear(LiveState& live) {
    release_holds(live.test);
    return std::nullopt;
}

}  // namespace quillmark::app
