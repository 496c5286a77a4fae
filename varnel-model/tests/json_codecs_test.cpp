/*
 * Tests the media base64 codec and the IPv4 address codec, first as plain functions and then
 * through the JSON reader and writer. Through JSON, a decode error gets the position of the
 * offending string appended. The base64 decoder is lenient about spacing, padding and short tails,
 * while the IPv4 parser accepts only plain dotted decimal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varnel/json/testing/json_test_support.hpp"
#include "varnel/model/base64_json.hpp"
#include "varnel/model/ipv4_json.hpp"

namespace {

namespace json = varnel::json;
using varnel::model::decode_media_base64;
using varnel::model::encode_media_base64;

// Copies the characters of `text` into a byte vector, so expected bytes can be written as string
// literals.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, DecodesLeniently) {
    // "=" inside the text does not end a block: the bit stream runs on through it.
    struct Case {
        std::string text;
        std::string decoded;
    };
    // Spaces and CR LF are skipped and padding may be left out. A lone trailing character carries
    // too few bits for a byte, so "Q" decodes to nothing. "+/8=" checks the two alphabet
    // characters beyond letters and digits.
    const Case cases[] = {
        {"QUJD", "ABC"},      {"QU JD", "ABC"}, {"QUJD\r\n", "ABC"}, {"QQ==", "A"},
        {"QQ", "A"},          {"", ""},         {"Q", ""},           {"QQ==QUI", "A\x04\x14"},
        {"+/8=", "\xfb\xff"},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_media_base64(c.text);
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(*decoded, bytes(c.decoded)) << c.text;
    }
    // A tab and the URL-safe characters '-' and '_' are rejected, each with the same fixed
    // message.
    for (const char* bad : {"QUJD\t", "QU-D", "QU_D"}) {
        const auto decoded = decode_media_base64(bad);
        ASSERT_FALSE(decoded) << bad;
        EXPECT_EQ(decoded.message(), "media data isn't valid base64");
    }
}

// Output is padded to a multiple of four characters: one byte gives two '=' and two bytes give
// one.
TEST(Base64, EncodesWithPadding) {
    EXPECT_EQ(encode_media_base64(bytes("")), "");
    EXPECT_EQ(encode_media_base64(bytes("A")), "QQ==");
    EXPECT_EQ(encode_media_base64(bytes("AB")), "QUI=");
    EXPECT_EQ(encode_media_base64(bytes("ABC")), "QUJD");
    EXPECT_EQ(encode_media_base64(bytes("\xfb\xff")), "+/8=");
}

TEST(Base64, AsAJsonValue) {
    using Codec = varnel::model::Base64Codec;
    const auto read = json::read_json<std::vector<std::uint8_t>, Codec>(R"("QUJD")");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes("ABC"));
    // The column is that of the closing quote: in ` "QU-D"` the leading space puts it at 7.
    EXPECT_EQ((json::read_json<std::vector<std::uint8_t>, Codec>(R"( "QU-D")").message()),
              "media data isn't valid base64 at line 1 column 7");
    EXPECT_EQ((json::write_json_compact<std::vector<std::uint8_t>, Codec>(bytes("A"))),
              R"("QQ==")");
}

TEST(Ipv4, StrictDottedDecimal) {
    EXPECT_EQ(varnel::model::parse_ipv4("10.0.0.5"), (varnel::model::Ipv4Address{{10, 0, 0, 5}}));
    EXPECT_EQ(varnel::model::parse_ipv4("255.255.255.255"),
              (varnel::model::Ipv4Address{{255, 255, 255, 255}}));
    EXPECT_EQ(varnel::model::parse_ipv4("0.0.0.0"), (varnel::model::Ipv4Address{{0, 0, 0, 0}}));
    // Octets above 255, leading zeros, hex, signs, missing, extra or empty parts, and surrounding
    // spaces are each rejected.
    for (const char* bad :
         {"10.0.0.256", "010.0.0.1", "0x1.0.0.1", "1.2.3", "1.2.3.4.5", "1.2.3.4 ", " 1.2.3.4", "",
          "1..2.3", "1.2.3.", "1234.1.1.1", "+1.2.3.4", "1.2.3.-4"}) {
        EXPECT_FALSE(varnel::model::parse_ipv4(bad).has_value()) << bad;
    }
    EXPECT_EQ(varnel::model::format_ipv4(varnel::model::Ipv4Address{{192, 168, 1, 20}}),
              "192.168.1.20");
}

TEST(Ipv4, AsAnOptionalJsonValue) {
    using Codec = json::OptionalCodec<varnel::model::Ipv4Address, varnel::model::Ipv4Codec>;
    using Address = std::optional<varnel::model::Ipv4Address>;
    // OptionalCodec maps JSON null to an empty optional and hands any other value to Ipv4Codec.
    EXPECT_FALSE((json::read_json<Address, Codec>("null"))->has_value());
    EXPECT_EQ((**json::read_json<Address, Codec>(R"("10.0.0.50")")),
              (varnel::model::Ipv4Address{{10, 0, 0, 50}}));
    // As with base64, a syntax error points at the closing quote of the string, here column 12,
    // while a wrong JSON type points at the value itself.
    EXPECT_EQ((json::read_json<Address, Codec>(R"("10.0.0.256")").message()),
              "invalid IPv4 address syntax at line 1 column 12");
    EXPECT_EQ((json::read_json<Address, Codec>("5").message()),
              "invalid type: integer `5`, expected IPv4 address at line 1 column 1");
    EXPECT_EQ((json::write_json_compact<Address, Codec>(varnel::model::Ipv4Address{{1, 2, 3, 4}})),
              R"("1.2.3.4")");
    EXPECT_EQ((json::write_json_compact<Address, Codec>(std::nullopt)), "null");
}

}  // namespace
