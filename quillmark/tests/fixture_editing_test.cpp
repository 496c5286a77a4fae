/*
 * Tests trim_white_space and make_v4_id from fixture editing.
 */
#include <gtest/gtest.h>

#include "quillmark/fixture_editing.hpp"

namespace quillmark {
namespace {

// Zero-width space is not white space, so it stays. Invalid UTF-8 bytes are kept as they are.
TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  Strip 1  ", "Strip 1"},
        {"\t\n\v\f\r x \x20", "x"},
        {"\u00a0Wall\u3000", "Wall"},
        {"\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205fa b\u2001", "a b"},
        {"  ", ""},
        {"", ""},
        {"\u200bzero width stays\u200b", "\u200bzero width stays\u200b"},
        {"caf\u00e9", "caf\u00e9"},
        {"\xff broken \xe3\x80", "\xff broken \xe3\x80"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(trim_white_space(text), trimmed) << text;
    }
}

// Version 4 puts 4 in the version nibble and sets the variant's top bits to 10. All ones gives 4
// and b, and all zeros gives 4 and 8.
TEST(MakeV4Id, SetsTheVersionAndVariantAndKeepsTheRest) {
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xff);
    const auto id = make_v4_id(ones);
    EXPECT_EQ(varnel::model::format_id(id), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(varnel::model::format_id(make_v4_id({})), "00000000-0000-4000-8000-000000000000");
}

}  // namespace
}  // namespace quillmark
