#pragma once

#include <string>

namespace varnel::json {

// Fewest significant digits that read back as the same float; plain notation with ".0" for
// whole numbers when 1e-6 <= |v| < 1e13, else "1.5e-7" / "1e+13". Finite values only.
std::string format_f32(float value);

// A double as read, for "floating point `...`" messages: shortest text, ".0" when whole.
std::string format_found_double(double value);

// Nearest float without undefined behaviour: beyond the float range gives an infinity.
float narrow_to_f32(double value);

}  // namespace varnel::json
