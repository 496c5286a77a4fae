#pragma once

#include <cstdint>
#include <string>

namespace varnel::json {

// A JSON number as read, before any narrowing. Integers written without fraction or exponent
// stay integers; one too wide for 64 bits keeps its digits for messages. OutOfRange: well-formed
// but beyond the double range (1e400); gathered like any value, so that it can be passed over
// under a key no reader names, and refused with "number out of range" by every reader that
// reads it as a number.
struct Number {
    enum class Kind : std::uint8_t { Unsigned, Negative, Float, BigInteger, OutOfRange };

    Kind kind = Kind::Unsigned;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;  // Float and BigInteger
    std::string digits;        // BigInteger only, sign included

    double as_double() const;
    bool is_integer() const { return kind != Kind::Float && kind != Kind::OutOfRange; }
};

}  // namespace varnel::json
