#pragma once

#include <cstddef>

namespace http {

// How many more descriptors this process may open while `reserve` of them stay free for the
// rest of the program (a save's temporary file, its folder and its lock, a look-up's table):
// below zero when fewer than the reserve are free. Counted from the open ones against
// RLIMIT_NOFILE each time, so what other threads hold is counted too; -1 when even the count
// can't be made for want of a descriptor.
std::ptrdiff_t descriptors_to_spare(std::size_t reserve);

}  // namespace http
