/*
 * Pins the parser's exact error text and the values it builds. Each bad input maps to one message
 * ending in a line and a column, while good inputs are inspected through the parsed value's items,
 * text and number fields. Messages come from parse_value through parse_error, or from
 * json_test::read_error when a typed read is needed, as for over-range numbers and keys skipped by
 * example::Patch. The cases fix message wording, byte-based column counting, the nesting limit and
 * which Number kind each literal gets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_example_records.hpp"
#include "varnel/json/testing/json_test_support.hpp"
#include "varnel/json/value.hpp"

namespace {

namespace json = varnel::json;

// One input text and the exact message expected for it; "ok" stands for a successful parse in
// parse_error's output.
struct SyntaxCase {
    std::string text;
    std::string error;
};

// Collapses a parse into one comparable string, the literal "ok" on success or else the failure's
// message, so valid and failing texts are checked with the same EXPECT_EQ.
std::string parse_error(const std::string& text) {
    const auto value = json::parse_value(text);
    return value ? std::string("ok") : value.message();
}

// The column is the number of bytes read when the fault is seen, so "" gives column 0 and "[1 2]"
// gives column 4, the offending 2; an early end points at the last byte, as column 2 for "[1".
TEST(JsonSyntax, EveryReaderMessageWithItsPosition) {
    const SyntaxCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {"nulx", "expected ident at line 1 column 4"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"x", "expected value at line 1 column 1"},
        {"[,1]", "expected value at line 1 column 2"},
        {R"({"a":})", "expected value at line 1 column 6"},
        {R"("\x")", "invalid escape at line 1 column 3"},
        {R"("\u12G4")", "invalid escape at line 1 column 6"},
        {"-a", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc3\x28\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 3"},
        {"\"a\x01\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 3"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {R"("\uDFFF")", "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
        {R"("\uD800\x")", "unexpected end of hex escape at line 1 column 9"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"("1" 2)", "trailing characters at line 1 column 5"},
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
        {"[\n1,\n\n  x]", "expected value at line 4 column 3"},
        // Columns count bytes: the two-byte character counts twice.
        {"[\"\xc3\xa9\", x]", "expected value at line 1 column 8"},
    };
    // Streaming the input after a failure shows which case broke.
    for (const SyntaxCase& c : cases) {
        EXPECT_EQ(parse_error(c.text), c.error) << c.text;
    }
}

// Well-formed, so gathered like any value; only reading it as a number fails.
TEST(JsonSyntax, ANumberBeyondTheDoubleRangeFailsWhereItIsReadAsANumber) {
    // parse_value keeps these numbers unconverted and succeeds; only the conversion to a double in
    // a float read fails.
    const SyntaxCase cases[] = {
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e309", "number out of range at line 1 column 6"},
        {"[1e400]", "number out of range at line 1 column 6"},
    };
    for (const SyntaxCase& c : cases) {
        EXPECT_EQ(parse_error(c.text), "ok") << c.text;
        // A float read needs a list, so bare numbers are wrapped in brackets, which shifts the
        // failing column by one.
        const std::string as_list = c.text.front() == '[' ? c.text : "[" + c.text + "]";
        // For a wrapped case the last character of the message is dropped and the text length plus
        // one appended: "1e400" has length 5, giving column 6, as in "[1e400]". Dropping one
        // character is enough because both bare columns are single digits.
        const std::string error = c.text.front() == '[' ? c.error
                                                        : c.error.substr(0, c.error.size() - 1) +
                                                              std::to_string(c.text.size() + 1);
        EXPECT_EQ(json_test::read_error<std::vector<float>>(as_list), error) << c.text;
    }
}

// The limit is 127 levels: 127 alternating levels parse, while 128 brackets fail at column 128,
// the 128th opening bracket.
TEST(JsonSyntax, NestingLimit) {
    const auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) {
            // Even depths open a list and odd depths a one-key object, so the closing loop must
            // use the same parity.
            text += i % 2 == 0 ? "[" : "{\"k\":";
        }
        // i-- > 0 counts from depth - 1 down to 0, closing in reverse order of opening.
        for (std::size_t i = depth; i-- > 0;) {
            text += i % 2 == 0 ? "]" : "}";
        }
        return text;
    };
    EXPECT_EQ(parse_error(nested(127)), "ok");
    EXPECT_EQ(parse_error(std::string(128, '[') + std::string(128, ']')),
              "recursion limit exceeded at line 1 column 128");
    // A skipped unknown key counts its nesting too.
    const std::string deep_unknown =
        R"({"universe":1,"address":1,"x":)" + std::string(127, '[') + std::string(127, ']') + "}";
    // The enclosing object is one level, so the 127th bracket, at column 30 + 127 = 157, is level
    // 128 and trips the limit even though Patch skips key x.
    EXPECT_EQ(json_test::read_error<example::Patch>(deep_unknown),
              "recursion limit exceeded at line 1 column 157");
}

TEST(JsonSyntax, StringsAndEscapes) {
    const auto value =
        json::parse_value(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u20ac\ud83d\ude00", "é"])");
    ASSERT_TRUE(value) << value.message();
    EXPECT_EQ(value->items[0].text, "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(value->items[1].text, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(value->items[2].text, "\xc3\xa9");
}

// The kind follows the literal's form. Integers up to UINT64_MAX are Unsigned, negative integers
// Negative, and anything with a fraction or exponent, as well as -0, is Float. An integer past
// UINT64_MAX stays BigInteger with its digits kept. 1e-400 underflows to 0.0 instead of failing,
// unlike the over-range literals.
TEST(JsonSyntax, NumbersKeepTheirKind) {
    const auto value = json::parse_value(
        "[0, 18446744073709551615, -9223372036854775808, -0, 1.5, "
        "1e2, 18446744073709551616, 1e-400]");
    ASSERT_TRUE(value) << value.message();
    using K = json::Number::Kind;
    const K kinds[] = {K::Unsigned, K::Unsigned, K::Negative,   K::Float,
                       K::Float,    K::Float,    K::BigInteger, K::Float};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(value->items[i].number.kind, kinds[i]) << i;
    }
    EXPECT_EQ(value->items[1].number.unsigned_value, UINT64_MAX);
    EXPECT_EQ(value->items[2].number.negative_value, INT64_MIN);
    EXPECT_EQ(value->items[6].number.digits, "18446744073709551616");
    EXPECT_EQ(value->items[7].number.float_value, 0.0);
}

}  // namespace
