/*
 * Checks page ids, turns a millisecond time into whole microseconds, reads the wall clock, and
 * replaces a missing or future creation time with the arrival time.
 */
#include "quillmark/shell/command_stamp.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

namespace quillmark::shell {

bool is_page_id(std::string_view page) {
    const auto id_char = [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; };
    // Ids are 1 to 64 characters, each passing std::isalnum or being '-'.
    return !page.empty() && page.size() <= 64 && std::all_of(page.begin(), page.end(), id_char);
}

std::optional<std::int64_t> made_from_ms(double ms) {
    // 2^53 µs is some 285 years past the epoch: far enough, and exact in a double.
    constexpr double last_us = 9007199254740992.0;
    const double us = std::floor(ms * 1000.0);
    // The negated test also turns away NaN; 1500.25 ms floors to 1500250 µs.
    if (!(us >= 0) || us > last_us) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(us);
}

std::int64_t wall_clock_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void stamp_arrival(app::CommandStamp& stamp, std::int64_t now_us) {
    // Zero or less counts as unset, and a time later than arrival is not believed.
    if (stamp.made_us <= 0 || stamp.made_us > now_us) {
        stamp.made_us = now_us;
    }
}

}  // namespace quillmark::shell
