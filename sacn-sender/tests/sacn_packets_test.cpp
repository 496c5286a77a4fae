/*
 * Checks the packet writers against hand-built byte sequences and against length and field rules.
 * Expected packets are assembled from root_layer and name_field plus literal bytes for the other
 * layers, while build_data wraps build_sacn_data_packet and returns only the bytes that would be
 * sent. Source name cases cover cuts at UTF-8 character boundaries.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sacn/packets.hpp"

namespace sacn {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Cid kCid = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                  0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};

// The 38-byte root layer for a packet of `length` bytes; only the low byte of the 32-bit vector is
// set, enough for the vectors tested.
Bytes root_layer(std::uint16_t length, std::uint8_t vector) {
    Bytes bytes = {0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    std::uint16_t flags_length = 0x7000 | (length - 16);
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(flags_length >> 8),
                               static_cast<std::uint8_t>(flags_length), 0, 0, 0, vector});
    bytes.insert(bytes.end(), kCid.begin(), kCid.end());
    return bytes;
}

// A 64-byte zero-padded field; the names passed here are shorter than 64 bytes.
Bytes name_field(const std::string& name) {
    Bytes bytes(64, 0);
    std::copy(name.begin(), name.end(), bytes.begin());
    return bytes;
}

void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

Bytes build_data(std::uint16_t universe, std::uint8_t sequence, bool terminated,
                 const Bytes& channels, std::uint8_t priority = 100) {
    std::array<std::uint8_t, data_layout::kFullSize> packet{};
    std::size_t length = build_sacn_data_packet(packet, kCid, "Quillmark", priority, universe,
                                                sequence, terminated, channels);
    // The returned length cuts off the unused tail of the full-size array.
    return Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST(SacnDataPacket, MatchesTheLayoutByteForByte) {
    // Three channels make the datagram 126 + 3 = 129 bytes; universe 300 is 0x012C, written high
    // byte first.
    Bytes expected = root_layer(129, 0x04);
    append(expected, {0x70, 91, 0, 0, 0, 0x02});  // framing: 0x7000 | (3 + 88), vector 2
    append(expected, name_field("Quillmark"));
    append(expected, {100, 0, 0, 7, 0x00, 0x01, 0x2c});  // priority, sync, seq, options, 300
    append(expected, {0x70, 14, 0x02, 0xa1, 0, 0, 0, 1, 0, 4, 0x00});  // DMP, 4 values, START
    append(expected, {0xff, 0x80, 0x01});
    EXPECT_EQ(build_data(300, 7, false, {0xff, 0x80, 0x01}), expected);
}

TEST(SacnDataPacket, TerminatedWithoutChannelsIsTheBareHeader) {
    Bytes packet = build_data(1, 255, true, {});
    // With no channels only the 126-byte header is sent, 0x40 in options is the terminated mark,
    // and sequence 255 shows the full byte is kept.
    ASSERT_EQ(packet.size(), 126u);
    EXPECT_EQ(packet[data_layout::kOptions], 0x40);
    EXPECT_EQ(packet[data_layout::kSequence], 255);
    EXPECT_EQ(packet[data_layout::kPropertyValueCount], 0);
    EXPECT_EQ(packet[data_layout::kPropertyValueCount + 1], 1);
    EXPECT_EQ(packet[data_layout::kStartCode], 0);
}

TEST(SacnDataPacket, LengthsFollowTheChannelCount) {
    struct Case {
        std::size_t channels;
        std::size_t length;
    };
    // 600 channels are capped at 512, so that case has the same 638-byte length as 512.
    for (Case c : {Case{0, 126}, Case{10, 136}, Case{512, 638}, Case{600, 638}}) {
        SCOPED_TRACE(c.channels);
        Bytes channels(c.channels);
        for (std::size_t i = 0; i < channels.size(); ++i) {
            channels[i] = static_cast<std::uint8_t>(i * 7);
        }
        Bytes packet = build_data(2, 0, false, channels);
        ASSERT_EQ(packet.size(), c.length);
        // n is the number of channels actually carried, the length past the 126-byte header.
        std::size_t n = c.length - 126;
        auto get16 = [&](std::size_t at) { return (packet[at] << 8) | packet[at + 1]; };
        EXPECT_EQ(get16(16), 0x7000 | (c.length - 16));
        EXPECT_EQ(get16(data_layout::kFramingFlagsLength), 0x7000 | (n + 88));
        EXPECT_EQ(get16(data_layout::kDmpFlagsLength), 0x7000 | (n + 11));
        EXPECT_EQ(get16(data_layout::kPropertyValueCount), n + 1);
        // Compares only the n carried bytes against the start of the given channels.
        EXPECT_TRUE(std::equal(packet.begin() + 126, packet.end(), channels.begin()));
    }
}

TEST(SacnDataPacket, PriorityIsCappedAt200) {
    // Priorities up to 200 pass unchanged; anything above is clamped to 200.
    for (auto [given, sent] : {std::pair{0, 0}, {100, 100}, {200, 200}, {201, 200}, {255, 200}}) {
        SCOPED_TRACE(given);
        Bytes packet = build_data(1, 0, false, {}, static_cast<std::uint8_t>(given));
        EXPECT_EQ(packet[data_layout::kPriority], sent);
    }
}

TEST(SacnSourceName, IsCutOnACharacterBoundaryBelow64Bytes) {
    struct Case {
        std::string name;
        std::string sent;
    };
    std::string a61(61, 'a'), a62(62, 'a'), a63(63, 'a');
    // Each name is compared with the zero-padded field the writer should leave; the last case is
    // 80 one-byte characters cut to the first 63.
    const Case cases[] = {
        {"Quillmark", "Quillmark"},
        {a63, a63},                             // fits with its closing zero
        {a63 + "b", a63},                       // 64 bytes lose the last
        {a62 + "\xc3\xa9", a62},                // é across bytes 63 and 64
        {a61 + "\xe2\x82\xac", a61},            // € across bytes 62 to 64
        {a61 + "\xc3\xa9", a61 + "\xc3\xa9"},   // 63 bytes ending in é stay whole
        {a62 + "\xc3\xa9" + "more text", a62},  // longer still
        {std::string(40, 'x') + std::string(40, 'y'), std::string(40, 'x') + std::string(23, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 64> field;
        // Pre-filling with 0xee shows that every byte of the field is rewritten, padding included.
        field.fill(0xee);
        write_sacn_source_name(field, c.name);
        EXPECT_EQ(Bytes(field.begin(), field.end()), name_field(c.sent));
    }
}

TEST(SacnDiscoveryPacket, MatchesTheLayoutByteForByte) {
    std::array<std::uint8_t, discovery_layout::kFullSize> packet{};
    const std::uint16_t universes[] = {1, 300};
    // Two universes on page 0 of 0 make a 120 + 2 * 2 = 124-byte packet.
    std::size_t length = build_sacn_discovery_packet(packet, kCid, "Quillmark", 0, 0, universes);

    Bytes expected = root_layer(124, 0x08);
    append(expected, {0x70, 86, 0, 0, 0, 0x02});  // framing: 0x7000 | (4 + 82), vector 2
    append(expected, name_field("Quillmark"));
    append(expected, {0, 0, 0, 0});                     // reserved
    append(expected, {0x70, 12, 0, 0, 0, 0x01, 0, 0});  // discovery layer, page 0 of 0
    // Universes 1 and 300 as big-endian pairs.
    append(expected, {0x00, 0x01, 0x01, 0x2c});
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length)),
              expected);
}

}  // namespace
}  // namespace sacn
