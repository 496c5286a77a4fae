/*
 * Handlers for the rig-test commands. Each runs through CommandCall::run, so it reads the rig and
 * changes only the test state. Values out of range are brought within bounds instead of being
 * refused, and the keypad is the only handler that can fail.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "commands/commands.hpp"
#include "quillmark/app/rig_test_records_json.hpp"
#include "quillmark/check.hpp"
#include "quillmark/keypad.hpp"
#include "quillmark/keypad_holds.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig_test_state.hpp"
#include "varnel/model/universe_limits.hpp"

namespace quillmark::app::commands {

namespace {

// Zero becomes 1, a value past `last` becomes `last`, and anything between is kept.
std::uint16_t limit_start(std::uint16_t value, std::uint16_t last) {
    return value == 0 ? 1 : std::min(value, last);
}
}  // namespace

void source_set(CommandCall& call) {
    call.run(
        [](const Rig&, RigTestState& test, const Source& source) {
            // A newly chosen chase starts from the beginning; choosing the running one keeps
            // its place.
            if (std::holds_alternative<SourceChase>(source) && source != test.source) {
                test.chase_phase = 0.0;
            }
            test.source = source;
        },
        call.args().read("source", read_source));
}

void check_set(CommandCall& call) {
    call.run(
        [](const Rig&, RigTestState& test, Check check) {
            // The level is kept within 0 to 100: 140 gives 100 and -5 gives 0.
            check.level = std::min(std::max(check.level, 0.0f), 100.0f);
            check.universe = limit_start(check.universe, varnel::model::last_universe);
            check.address = limit_start(check.address, varnel::model::channels_per_universe);
            test.check = check;
            // Setting the check also makes it the lit source.
            test.source = SourceCheck{};
        },
        call.args().read("check", read_check));
}

void check_step(CommandCall& call) {
    call.run(
        [](const Rig& rig, RigTestState& test, bool forward) {
            // Only a check that is already the source moves. Otherwise the step just switches to
            // the check at its current place.
            if (std::holds_alternative<SourceCheck>(test.source)) {
                step_check(test.check, rig.project, forward);
            }
            test.source = SourceCheck{};
        },
        call.args().get<bool>("forward"));
}

void keypad_run(CommandCall& call) {
    call.run(
        [](const Rig&, RigTestState& test, const std::string& text) -> BodyError {
            // A line the keypad rejects is answered with its formatted error, and the test state
            // is left as the keypad left it.
            if (auto result = run_keypad_line(test, text); !result) {
                return format_keypad_error(result.error());
            }
            return std::nullopt;
        },
        call.args().get<std::string>("text"));
}

}  // namespace quillmark::app::commands
