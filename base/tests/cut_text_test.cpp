/*
 * Checks cut_text against a table of texts and expected results; the cases put the limit at 64
 * characters.
 */
#include "quillmark/base/cut_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark::base {
namespace {

TEST(CutText, ShortTextStaysAndLongTextIsCutOnACharacter) {
    const std::string sixty_four(64, 'a');
    // A two-byte character, so 70 of them take 140 bytes and the cut after 64 keeps 128 bytes.
    const std::string e_acute = "\xC3\xA9";
    std::string accented;
    for (int i = 0; i < 70; ++i) {
        accented += e_acute;
    }
    std::string accented_cut;
    for (int i = 0; i < 64; ++i) {
        accented_cut += e_acute;
    }
    struct Case {
        std::string text;
        std::string cut;
    };
    const Case cases[] = {
        {"", ""},
        {"0.2.0", "0.2.0"},
        {sixty_four, sixty_four},
        {sixty_four + "b", sixty_four + "\xE2\x80\xA6"},
        {std::string(5000, '9'), std::string(64, '9') + "\xE2\x80\xA6"},
        {accented, accented_cut + "\xE2\x80\xA6"},
        // A stray continuation byte is not a character of its own.
        {std::string(64, 'a') + "\x80", std::string(64, 'a') + "\x80"},
    };
    for (const Case& c : cases) {
        // The streamed size identifies the failing case.
        EXPECT_EQ(cut_text(c.text), c.cut) << c.text.size();
    }
}

}  // namespace
}  // namespace quillmark::base
