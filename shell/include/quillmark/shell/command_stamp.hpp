#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// A page id as both transports take it: 1 to 64 letters, digits and '-'.
bool is_page_id(std::string_view page);

// The microseconds of a time the page gave in milliseconds of the wall clock; none when it is
// no such time (negative, or past what the stamp can hold).
std::optional<std::int64_t> made_from_ms(double ms);

// This machine's wall clock, in microseconds since the epoch: the clock a page stamps its
// commands with.
std::int64_t wall_clock_us();

// At arrival: a command without a time was made now, and none was made later than now, so no
// client can place its command after a safety action that has not come yet.
void stamp_arrival(app::CommandStamp& stamp, std::int64_t now_us);

}  // namespace quillmark::shell
