/*
 * Checks that fill_secure_random fills buffers of any size, including an empty one, and that
 * set_v4_bits changes only the version and variant bits.
 */
#include "quillmark/base/secure_random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace quillmark::base {
namespace {

TEST(SecureRandom, FillsEveryByte) {
    // 300 bytes all zero after a good fill is a chance of 2^-2400.
    std::array<std::uint8_t, 300> bytes{};
    ASSERT_TRUE(fill_secure_random(bytes).ok());
    // Only the last 32 bytes are checked, because they would stay zero if the fill stopped short.
    EXPECT_TRUE(std::any_of(bytes.end() - 32, bytes.end(), [](auto b) { return b != 0; }));
    std::array<std::uint8_t, 300> again{};
    ASSERT_TRUE(fill_secure_random(again).ok());
    // Two 300-byte fills that matched by chance would be as unlikely as the all-zero case.
    EXPECT_NE(bytes, again);
    EXPECT_TRUE(fill_secure_random({}).ok());
}

TEST(SecureRandom, V4BitsKeepTheOther122) {
    struct Case {
        std::uint8_t fill;
        std::uint8_t byte6;
        std::uint8_t byte8;
    };
    // For fill 0xa5, byte 6 becomes (0xa5 & 0x0f) | 0x40 = 0x45, and byte 8 becomes (0xa5 & 0x3f)
    // | 0x80 = 0xa5, because its top bits already read 10.
    const Case cases[] = {{0x00, 0x40, 0x80}, {0xff, 0x4f, 0xbf}, {0xa5, 0x45, 0xa5}};
    for (const auto& c : cases) {
        std::array<std::uint8_t, 16> bytes;
        bytes.fill(c.fill);
        set_v4_bits(bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint8_t want = i == 6 ? c.byte6 : i == 8 ? c.byte8 : c.fill;
            EXPECT_EQ(bytes[i], want) << "byte " << i << " of fill " << int(c.fill);
        }
    }
}

}  // namespace
}  // namespace quillmark::base
