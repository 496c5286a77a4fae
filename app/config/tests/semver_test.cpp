/*
 * Tests `parse_semver`, which reads a semantic version into major, minor and patch numbers plus
 * dot-split pre-release and build lists, or fails with a quoted message. It also tests
 * `compare_semver`, which orders two parsed versions as a strong ordering.
 */
#include "quillmark/app/config/semver.hpp"

#include <gtest/gtest.h>

namespace quillmark::app::config {
namespace {

// The pre-release list follows "-" and the build list follows "+", each split at dots. Hyphens
// stay inside an identifier ("x-y"), and build identifiers keep leading zeros ("007").
TEST(SemVer, ParsesTheThreePartsAndTheirSuffixes) {
    auto v = parse_semver("1.22.333-rc.1.x-y+build.007");
    ASSERT_TRUE(v.ok()) << v.message();
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 22u);
    EXPECT_EQ(v->patch, 333u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(v->build, (std::vector<std::string>{"build", "007"}));
}

TEST(SemVer, ReadsEachPart) {
    const struct {
        std::string_view text;
        // Braced in field order: major, minor, patch, pre-release list, build list.
        SemVer version;
    } cases[] = {
        {"0.1.1", {0, 1, 1, {}, {}}},
        {"10.20.30-rc.1+build.5", {10, 20, 30, {"rc", "1"}, {"build", "5"}}},
        {"1.2.3+x-y", {1, 2, 3, {}, {"x-y"}}},
        {"1.2.3-0", {1, 2, 3, {"0"}, {}}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_semver(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.message();
        EXPECT_EQ(*parsed, c.version) << c.text;
    }
}

// Refused inputs include missing or extra parts, a leading "v", and leading zeros in a number or a
// numeric pre-release identifier. An empty suffix or identifier, "_", a second "+", surrounding
// spaces, a minus sign and 2^64 are refused too, while 2^64 − 1 still parses.
TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03",
                             "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "1.2.3+a+b",
                             " 1.2.3", "1.2.3 ", "1.-2.3", "18446744073709551616.0.0"}) {
        auto v = parse_semver(text);
        EXPECT_FALSE(v.ok()) << '"' << text << '"';
        if (!v.ok()) {
            EXPECT_EQ(v.message(), "\"" + std::string(text) + "\" is not a semantic version");
        }
    }
    EXPECT_TRUE(parse_semver("18446744073709551615.0.0").ok());
    // A text of any length is quoted only in part.
    auto long_text = parse_semver(std::string(5000, '9'));
    ASSERT_FALSE(long_text.ok());
    // 5000 nines are quoted as their first 64 followed by a single ellipsis character.
    EXPECT_EQ(long_text.message(),
              "\"" + std::string(64, '9') + "\u2026\" is not a semantic version");
}

// A parse failure is reported, and the pair then compares as equal, so the failing pair shows in
// both the failure and the ordering check.
std::strong_ordering order(const char* a, const char* b) {
    auto va = parse_semver(a);
    auto vb = parse_semver(b);
    EXPECT_TRUE(va.ok() && vb.ok()) << a << " " << b;
    return va.ok() && vb.ok() ? compare_semver(*va, *vb) : std::strong_ordering::equal;
}

TEST(SemVer, OrdersAscending) {
    // Each version is lower than the next.
    const char* ascending[] = {
        "0.1.0",         "0.1.1-alpha",
        "0.1.1-alpha.1", "0.1.1-alpha.beta",
        "0.1.1-beta",    "0.1.1-beta.2",
        "0.1.1-beta.11", "0.1.1-rc.1",
        "0.1.1",         "0.1.1+1",
        "0.1.1+2",       "0.1.1+10",
        "0.1.1+a",       "0.1.1+a.1",
        "0.1.2",         "0.2.0",
        "0.10.0",        "1.0.0-0",
        "1.0.0-9",       "1.0.0-10",
        "1.0.0-A",       "1.0.0-a",
        "1.0.0",         "2.0.0",
        "10.0.0",        "18446744073709551615.0.0",
    };
    // Each adjacent pair is checked in both directions. Numeric identifiers compare by value (2 <
    // 11) and sort below alphanumeric ones, uppercase sorts before lowercase, a pre-release sorts
    // below its release, and a build list sorts above the plain release, with "a" below "a.1".
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(order(ascending[i], ascending[i + 1]), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(order(ascending[i + 1], ascending[i]), std::strong_ordering::greater)
            << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(SemVer, EqualOnlyWhenEveryPartIsEqual) {
    EXPECT_EQ(order("0.1.1", "0.1.1"), std::strong_ordering::equal);
    EXPECT_EQ(order("0.1.1-rc.1+b.2", "0.1.1-rc.1+b.2"), std::strong_ordering::equal);
    // Leading zeros are kept in build metadata and break the tie last.
    EXPECT_EQ(order("0.1.1+1", "0.1.1+01"), std::strong_ordering::less);
}

}  // namespace
}  // namespace quillmark::app::config
