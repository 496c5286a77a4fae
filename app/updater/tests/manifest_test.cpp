/*
 * Tests read_manifest on a full manifest, on optional notes, on malformed text and on deep
 * nesting, and tests the JSON that write_update_answer produces. Errors are matched by a substring
 * of the parser's message, and every error must also begin with the fixed prefix "The update
 * manifest is not valid: ".
 */
#include "manifest_json.hpp"

#include <gtest/gtest.h>

#include "quillmark/app/updater.hpp"

namespace quillmark::app {
namespace {

TEST(Manifest, ReadsVersionNotesAndDownloads) {
    auto m = read_manifest(R"({
        "version": "0.2.0",
        "pub_date": "2026-12-01T00:00:00Z",
        "notes": "Fixes \"chases\"\n\u00e9\ud83d\ude00 \/",
        "extra": [1, -2.5e+3, true, false, null, {"a": [[]]}],
        "platforms": {
            "linux-x86_64": {"url": "https://example.test/q", "signature": "sig\ntext", "size": 3},
            "windows-x86_64": {"signature": "s", "url": "https://example.test/q.exe"}
        }
    })");
    ASSERT_TRUE(m.ok()) << m.message();
    EXPECT_EQ(m->version, "0.2.0");
    EXPECT_EQ(m->notes, "Fixes \"chases\"\n\xc3\xa9\xf0\x9f\x98\x80 /");
    ASSERT_EQ(m->platforms.size(), 2u);
    EXPECT_EQ(m->platforms["linux-x86_64"].url, "https://example.test/q");
    EXPECT_EQ(m->platforms["linux-x86_64"].signature, "sig\ntext");
    EXPECT_EQ(m->platforms["windows-x86_64"].url, "https://example.test/q.exe");
}

// A missing "notes" field and an explicit null both give an empty optional, not an empty string.
TEST(Manifest, NotesAreOptional) {
    for (const char* text : {R"({"version":"1.0.0","platforms":{}})",
                             R"({"version":"1.0.0","notes":null,"platforms":{}})"}) {
        auto m = read_manifest(text);
        ASSERT_TRUE(m.ok()) << m.message();
        EXPECT_FALSE(m->notes.has_value()) << text;
    }
}

TEST(Manifest, RefusesMalformedManifests) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Beyond missing fields and bad types, the parser must refuse duplicate keys, trailing text,
    // raw control characters in strings, a lone high surrogate, unknown escapes, numbers with a
    // leading zero or no digits, and misspelled literals.
    const Case cases[] = {
        {"", "EOF while parsing a value"},
        {"[]", "invalid type: sequence, expected struct Manifest"},
        {R"({"platforms":{}})", "missing field `version`"},
        {R"({"version":"1.0.0"})", "missing field `platforms`"},
        {R"({"version":1,"platforms":{}})",
         "invalid type: integer `1`, expected a string at line 1 column 12"},
        {R"({"version":"1.0.0","version":"2.0.0","platforms":{}})", "duplicate field `version`"},
        {R"({"version":"1.0.0","platforms":{"x":{"url":"u"}}})", "missing field `signature`"},
        {R"({"version":"1.0.0","platforms":{"x":{"signature":"s"}}})", "missing field `url`"},
        {R"({"version":"1.0.0","platforms":{}} x)", "trailing characters"},
        {R"({"version":"1.0.0","platforms":{})", "EOF while parsing an object"},
        {R"({"version":"1.0.0)", "EOF while parsing a string"},
        {"{\"version\":\"a\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string"},
        {R"({"version":"\ud800","platforms":{}})", "unexpected end of hex escape"},
        {R"({"version":"\q","platforms":{}})", "invalid escape"},
        {R"({"x":01,"version":"1.0.0","platforms":{}})", "invalid number"},
        {R"({"x":-,"version":"1.0.0","platforms":{}})", "invalid number"},
        {R"({"x":tru,"version":"1.0.0","platforms":{}})", "expected ident"},
    };
    for (const Case& c : cases) {
        auto m = read_manifest(c.text);
        ASSERT_FALSE(m.ok()) << c.text;
        EXPECT_NE(m.message().find(c.error), std::string::npos) << c.text << ": " << m.message();
        // rfind with a start of 0 can only match at position 0, so this checks that the message
        // begins with the prefix.
        EXPECT_EQ(m.message().rfind("The update manifest is not valid: ", 0), 0u);
    }
}

// 100000 nested brackets: the parser has to stop at a depth limit and report it instead of
// recursing that deep.
TEST(Manifest, DeepNestingIsRefusedNotOverflowed) {
    std::string text = R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') +
                       R"(,"version":"1.0.0","platforms":{}})";
    auto m = read_manifest(text);
    ASSERT_FALSE(m.ok());
    EXPECT_NE(m.message().find("recursion limit exceeded"), std::string::npos);
}

TEST(UpdateAnswer, WritesNullOrVersionAndNotes) {
    EXPECT_EQ(write_update_answer(std::nullopt), "null");
    EXPECT_EQ(write_update_answer(UpdateInfo{"0.2.0", std::nullopt}),
              R"({"version":"0.2.0","notes":null})");
    EXPECT_EQ(write_update_answer(UpdateInfo{"0.2.0", "a \"b\"\\\n\t\x01 é"}),
              "{\"version\":\"0.2.0\",\"notes\":\"a \\\"b\\\"\\\\\\n\\t\\u0001 é\"}");
}

}  // namespace
}  // namespace quillmark::app
