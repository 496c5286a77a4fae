#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/result.hpp"

namespace quillmark::app::config {

// A semantic version: MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD].
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
    std::vector<std::string> build;        // dot-separated identifiers, empty when none
    // Same text, part for part; `compare_semver` gives the order.
    bool operator==(const SemVer&) const = default;
};

base::Result<SemVer> parse_semver(std::string_view text);

// Semantic-version order: major, minor, patch numerically; a pre-release below its release;
// pre-release identifiers numeric-before-alphanumeric; build metadata as the last tie-break.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace quillmark::app::config
