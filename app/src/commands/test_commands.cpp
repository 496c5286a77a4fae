/*
 * Forms of the rig-test bodies that act on a whole LiveState and return a BodyError. Universe and
 * address bounds here are local constants.
 */
#include <algorithm>

#include "commands/commands.hpp"

namespace quillmark::app {

namespace {
constexpr std::uint16_t last_universe = 63999;
constexpr std::uint16_t last_address = 512;

std::uint16_t limit_start(std::uint16_t value, std::uint16_t last) {
    // With last_address 512, address 0 gives 1, 700 gives 512, and 40 stays 40.
    return value == 0 ? 1 : std::min(value, last);
}
}  // namespace

BodyError source_set(LiveState& live, const Source& source) {
    // A newly chosen chase starts from the beginning; choosing the running one keeps its place.
    if (std::holds_alternative<SourceChase>(source) && source != live.test.source) {
        live.test.chase_phase = 0.0;
    }
    live.test.source = source;
    return std::nullopt;
}

BodyError check_set(LiveState& live, Check check) {
    check.level = std::min(std::max(check.level, 0.0f), 100.0f);
    check.universe = limit_start(check.universe, last_universe);
    check.address = limit_start(check.address, last_address);
    live.test.check = check;
    live.test.source = SourceCheck{};
    return std::nullopt;
}

BodyError check_step(LiveState& live, bool forward) {
    // Steps only when the check was already the source. Either way the check is lit afterwards.
    if (std::holds_alternative<SourceCheck>(live.test.source)) {
        step_check(live.test.check, live.rig.project, forward);
    }
    live.test.source = SourceCheck{};
    return std::nullopt;
}

BodyError keypad_run(LiveState& live, std::string_view text) {
    // A failed keypad line becomes the answer's error text.
    auto result = run_keypad_line(live.test, text);
    if (!result) {
        return format_keypad_error(result.error());
    }
    return std::nullopt;
}

}  // namespace quillmark::app
