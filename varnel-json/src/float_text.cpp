/*
 * Turns floating-point values into text and narrows doubles to floats. format_f32 gets the
 * shortest round-trip digits and the decimal exponent from shortest. It then writes plain notation
 * for exponents -6 through 12 and scientific notation with an explicit exponent sign otherwise.
 * format_found_double uses to_chars' shortest form and adds ".0" when the result would read as an
 * integer. narrow_to_f32 rounds values past the float range to an infinity itself before casting.
 */
#include "varnel/json/float_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace varnel::json {
namespace {

// Shortest digits and decimal exponent: digits "15" with exponent -7 is 1.5e-7.
template <class T>
void shortest(T value, std::string& digits, int& exponent) {
    char buffer[64];
    // Scientific form puts one digit before the point, so keeping only the digits of the mantissa
    // gives the digit string, and the number after 'e' is the exponent of the first digit.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    digits.clear();
    for (const char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        }
    }
    // A leading '+' is skipped because from_chars for integers does not accept one.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
}

// Plain notation: "1500.0", "0.000015".
std::string plain(const std::string& digits, int exponent) {
    std::string out;
    if (exponent < 0) {
        out = "0.";
        // Digits "15" with exponent -3 give "0." plus two zeros plus "15", that is "0.0015".
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits);
        return out;
    }
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    // Digits "15" with exponent 3 give whole = 4, so "1500.0"; digits "12345" with exponent 1
    // split into "12.345".
    if (digits.size() <= whole) {
        out = digits;
        out.append(whole - digits.size(), '0');
        out.append(".0");
    } else {
        out = digits.substr(0, whole);
        out.push_back('.');
        out.append(digits.substr(whole));
    }
    return out;
}

}  // namespace

std::string format_f32(float value) {
    if (value == 0.0f) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    std::string sign = value < 0 ? "-" : "";
    const float magnitude = std::fabs(value);
    std::string digits;
    int exponent = 0;
    shortest(magnitude, digits, exponent);
    // For example 1.5e12 prints plainly as "1500000000000.0", while 1e13 prints as "1e+13" and
    // 1.5e-7 as "1.5e-7".
    if (exponent >= -6 && exponent < 13) {
        return sign + plain(digits, exponent);
    }
    std::string out = sign;
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits.substr(1));
    }
    out.append(exponent < 0 ? "e-" : "e+");
    out.append(std::to_string(exponent < 0 ? -exponent : exponent));
    return out;
}

std::string format_found_double(double value) {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, result.ptr);
    // "1e+20" and "0.5" are left alone, while "3" becomes "3.0".
    if (out.find_first_of(".e") == std::string::npos) {
        out.append(".0");
    }
    return out;
}

float narrow_to_f32(double value) {
    // Halfway between the largest float and 2^128: from there on the nearest is an infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (std::isnan(value)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    // Below this bound the cast rounds to a finite float or to the nearest infinity within range.
    // Handling the larger values here keeps the cast within the range where the conversion is
    // defined.
    if (value >= kOverflow) {
        return std::numeric_limits<float>::infinity();
    }
    if (value <= -kOverflow) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

}  // namespace varnel::json
