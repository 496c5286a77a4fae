/*
 * Handlers for the rig commands and the output polls. Each command that changes the rig reads its
 * arguments through CommandCall::edit_rig, which answers the first argument that failed to read
 * and otherwise runs the body on a copy of the rig. keypad_clear and blackout go through run, so
 * they change only the test state and save nothing. output_status and preview answer from what the
 * output thread published. A body that returns a BodyError hands that text back as the command's
 * failure.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "commands/commands.hpp"
#include "quillmark/app/fixture_argument.hpp"
#include "quillmark/fixture_editing.hpp"
#include "quillmark/keypad_holds.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_json.hpp"
#include "quillmark/rig_test_state.hpp"
#include "quillmark/shared_output.hpp"
#include "sacn/packets.hpp"
#include "varnel/model/patching.hpp"

namespace quillmark::app::commands {

namespace model = varnel::model;

namespace {

using Ids = std::vector<model::Id>;

// The chase speed a requested factor gives: 1.0 for a non-finite one, else within 0.1-10.
float limit_speed(float speed) {
    // NaN would pass through std::clamp unchanged, and infinities are sent to 1.0 here instead of
    // to a bound.
    if (!std::isfinite(speed)) {
        return 1.0f;
    }
    // For example, 0.02 gives 0.1, 25 gives 10, and 2.5 stays 2.5.
    return std::clamp(speed, 0.1f, 10.0f);
}

}  // namespace

void state(CommandCall& call) {
    answer_view(call.app(), call.responder());
}

void fixture_add(CommandCall& call) {
    const IdSource& ids = call.settings().ids;
    // The body may run again on a fresh rig copy, so it only reads `ids` and its arguments and
    // keeps no state of its own.
    call.edit_rig(
        [&ids](Rig& rig, bool dimmer, std::optional<std::uint32_t> count) -> BodyError {
            if (auto added = add_fixture(rig.project, dimmer, count, ids); !added) {
                return format_fixture_error(added.error());
            }
            return std::nullopt;
        },
        call.args().get<bool>("dimmer"), call.args().get_optional<std::uint32_t>("count"));
}

void fixture_update(CommandCall& call) {
    call.edit_rig(
        [](Rig& rig, model::Fixture fixture) -> BodyError {
            if (auto updated = update_fixture(rig.project, std::move(fixture)); !updated) {
                return format_fixture_error(updated.error());
            }
            return std::nullopt;
        },
        call.args().read("fixture", read_fixture));
}

void fixtures_remove(CommandCall& call) {
    // This body has no failure path, so it returns nothing and edit_rig treats it as success.
    call.edit_rig([](Rig& rig, const Ids& ids) { model::remove_fixtures(rig.project, ids); },
                  call.args().get<Ids>("ids"));
}

void fixtures_patch(CommandCall& call) {
    call.edit_rig(
        [](Rig& rig, const Ids& ids, std::uint16_t universe, std::uint16_t address) -> BodyError {
            // The first listed fixture starts at this universe and address, and patch_consecutive
            // places the rest from there.
            const model::Patch start{std::nullopt, universe, address};
            if (auto patched = model::patch_consecutive(rig.project, ids, start); !patched) {
                return model::format_patch_error(patched.error());
            }
            return std::nullopt;
        },
        call.args().get<Ids>("ids"), call.args().get<std::uint16_t>("universe"),
        call.args().get<std::uint16_t>("address"));
}

void fixtures_unpatch(CommandCall& call) {
    call.edit_rig(
        [](Rig& rig, const Ids& ids) {
            // Ids that match no fixture are ignored. Each fixture searches the id list once.
            for (model::Fixture& fixture : rig.project.fixtures) {
                if (std::find(ids.begin(), ids.end(), fixture.id) != ids.end()) {
                    fixture.patch.reset();
                }
            }
        },
        call.args().get<Ids>("ids"));
}

void speed_set(CommandCall& call) {
    call.edit_rig([](Rig& rig, float speed) { rig.speed = limit_speed(speed); },
                  call.args().get<float>("speed"));
}

void output_set(CommandCall& call) {
    call.edit_rig(
        [](Rig& rig, OutputSettings output) {
            // A priority above sACN's maximum is lowered to it rather than refused.
            output.priority = std::min(output.priority, sacn::kMaxPriority);
            rig.output = output;
        },
        call.args().read("output", read_output_settings));
}

void keypad_clear(CommandCall& call) {
    // Goes through run rather than edit_rig: only the test state changes, so nothing is saved.
    call.run([](const Rig&, RigTestState& test) { release_holds(test); });
}

void blackout(CommandCall& call) {
    call.run([](const Rig&, RigTestState& test) {
        // Turning the source off and releasing the holds happen in one frame, so no frame shows
        // one without the other.
        test.source = SourceOff{};
        release_holds(test);
    });
}

// The polls answer on the thread that received them: what the output thread published is taken
// as a pointer and copied once into the answer, nothing more.
void output_status(CommandCall& call) {
    call.responder().answer_json(*read_status_answer(call.app().output));
}

void preview(CommandCall& call) {
    call.responder().answer_shared_bytes(read_preview_answer(call.app().output));
}

}  // namespace quillmark::app::commands
