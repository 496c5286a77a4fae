/*
 * Parses version text into a SemVer and orders two SemVers by semantic-version precedence.
 * parse_semver cuts the build part off at the first "+", then the pre-release part at the first
 * "-" of what remains, and then demands exactly three numeric core parts. Comparison walks major,
 * minor, patch, release status, pre-release identifiers and finally build identifiers.
 */
#include "quillmark/app/config/semver.hpp"

#include <algorithm>
#include <limits>

#include "quillmark/base/cut_text.hpp"

namespace quillmark::app::config {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// Rejects empty text, non-digits, leading zeros ("01" but not "0") and any number past the 64-bit
// limit; the check before each step keeps value * 10 + digit within range.
bool parse_number(std::string_view s, std::uint64_t& out) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : s) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// Always returns at least one part and keeps empty ones: "1..2" gives "1", "" and "2", and ""
// gives a single empty part, which the callers' checks then reject.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Digit strings of any length compared by value; equal values with more leading zeros (only
// possible in build metadata) sort after.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    // An all-zero string has no other digit, so find returns npos, the min clamps it to the size
    // and the value becomes empty. For "007" against "7" both values are "7", so the longer
    // original sorts after.
    std::string_view a_value = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    std::string_view b_value = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (auto c = a_value.size() <=> b_value.size(); c != 0) {
        return c;
    }
    if (auto c = a_value.compare(b_value) <=> 0; c != 0) {
        return c;
    }
    return a.size() <=> b.size();
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        bool a_num = is_digits(a[i]);
        bool b_num = is_digits(b[i]);
        std::strong_ordering c = std::strong_ordering::equal;
        if (a_num && b_num) {
            c = compare_numeric(a[i], b[i]);
        } else if (a_num != b_num) {
            c = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            c = a[i].compare(b[i]) <=> 0;
        }
        if (c != 0) {
            return c;
        }
    }
    // When every shared identifier is equal the shorter list sorts first, so alpha sorts before
    // alpha.1.
    return a.size() <=> b.size();
}

}  // namespace

base::Result<SemVer> parse_semver(std::string_view text) {
    auto fail = [&] {
        return base::make_error("\"" + base::cut_text(text) + "\" is not a semantic version");
    };
    SemVer version;
    std::string_view rest = text;
    // Build is cut off first so that a "-" inside it, as in "1.0.0+b-7", is not taken for a
    // pre-release.
    if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        for (std::string_view id : split(rest.substr(plus + 1), '.')) {
            if (!is_identifier(id)) {
                return fail();
            }
            version.build.emplace_back(id);
        }
        rest = rest.substr(0, plus);
    }
    if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (std::string_view id : split(rest.substr(dash + 1), '.')) {
            // Pre-release numbers may not have leading zeros, unlike build identifiers: "1.0.0-01"
            // fails while "1.0.0+01" parses.
            if (!is_identifier(id) || (is_digits(id) && id.size() > 1 && id[0] == '0')) {
                return fail();
            }
            version.pre_release.emplace_back(id);
        }
        rest = rest.substr(0, dash);
    }
    std::vector<std::string_view> core = split(rest, '.');
    if (core.size() != 3 || !parse_number(core[0], version.major) ||
        !parse_number(core[1], version.minor) || !parse_number(core[2], version.patch)) {
        return fail();
    }
    return version;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) {
        return c;
    }
    if (auto c = a.minor <=> b.minor; c != 0) {
        return c;
    }
    if (auto c = a.patch <=> b.patch; c != 0) {
        return c;
    }
    // A version without a pre-release ranks above one with, so 1.0.0-rc.1 sorts before 1.0.0.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) {
        return c;
    }
    return compare_identifiers(a.build, b.build);
}

}  // namespace quillmark::app::config
