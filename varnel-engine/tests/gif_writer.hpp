/*
 * Builds a complete GIF89a byte stream from a screen size, a global palette and a list of frames,
 * for tests to feed to the decoder. make_gif writes the header and the global table, then for each
 * frame an optional control extension, an image descriptor, an optional local table and the pixel
 * data, then the trailer. Pixel data passes through interlace when the frame asks for it and then
 * through put_lzw, while palette_bits supplies each table's size field. Frame fields are written
 * exactly as given, with no check that pixels holds width*height indices.
 */
#pragma once

#include <cstdint>
#include <vector>

// Writes small GIFs for tests: every pixel is stored as a literal LZW code, with a clear code
// often enough that the code width never grows.
namespace varnel::engine::test {

using Bytes = std::vector<std::uint8_t>;

struct GifFrame {
    std::uint16_t left = 0, top = 0, width = 1, height = 1;
    Bytes pixels;         // colour indices, rows top down
    Bytes local_palette;  // RGB triples, a power of two of them, or empty
    // In hundredths of a second, written as the control extension's 16-bit delay.
    int delay = 0;
    // Shifted into bits 2 to 4 of the control extension's packed byte.
    int disposal = 0;
    // The palette index treated as transparent; -1 clears the transparency flag and writes index 0
    // in its place.
    int transparent = -1;
    bool interlaced = false;
    bool control = true;  // write a graphic control extension
};

// Little-endian, as every multi-byte GIF field is.
inline void put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Gives the smallest bits for which 2^(bits+1) is at least the colour count: 4 colours give 1, and
// 2 colours or an empty table give 0.
inline unsigned palette_bits(const Bytes& palette) {
    unsigned bits = 0;
    while ((2u << bits) < palette.size() / 3)
        ++bits;
    return bits;  // the table holds 2^(bits + 1) colours
}

inline void put_lzw(Bytes& out, const Bytes& indices) {
    // A minimum code size of 8 puts clear at 256 and end at 257, so every index byte is a literal
    // code and codes start at 9 bits.
    constexpr unsigned kMin = 8, kClear = 256, kEnd = 257, kWidth = 9;
    out.push_back(kMin);
    Bytes data;
    std::uint32_t acc = 0;
    unsigned bits = 0;
    // Packs codes least-significant bit first. bits is below 8 before each add, so acc never holds
    // more than 16 bits.
    auto code = [&](unsigned c) {
        acc |= c << bits;
        bits += kWidth;
        while (bits >= 8) {
            data.push_back(static_cast<std::uint8_t>(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    code(kClear);
    unsigned run = 0;
    for (std::uint8_t index : indices) {
        // Each code after a clear adds a dictionary entry. Adding 200 entries from 258 stays under
        // 512, the point where the width would grow to 10.
        if (run == 200) {
            code(kClear);
            run = 0;
        }
        code(index);
        ++run;
    }
    code(kEnd);
    if (bits > 0)
        data.push_back(static_cast<std::uint8_t>(acc & 0xff));
    // Splits the packed codes into sub-blocks of at most 255 bytes, each led by its length; the
    // zero byte afterwards ends the data.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + at, data.begin() + at + n);
    }
    out.push_back(0);
}

inline Bytes interlace(const GifFrame& f) {
    Bytes out;
    // These are the four GIF interlace passes: every 8th row from 0, every 8th row from 4, every
    // 4th row from 2, then every 2nd row from 1. A height of 10 gives rows 0, 8, 4, 2, 6, 1, 3, 5,
    // 7, 9.
    const unsigned start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (unsigned y = start[pass]; y < f.height; y += step[pass]) {
            out.insert(out.end(), f.pixels.begin() + y * f.width,
                       f.pixels.begin() + (y + 1) * f.width);
        }
    }
    return out;
}

inline Bytes make_gif(std::uint16_t width, std::uint16_t height, const Bytes& global_palette,
                      const std::vector<GifFrame>& frames, bool trailer = true) {
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    put16(out, width);
    put16(out, height);
    // 0x80 marks a global table and 0x70 sets the colour resolution. An empty palette writes a
    // flags byte of 0 and no table.
    out.push_back(global_palette.empty()
                      ? 0x00
                      : static_cast<std::uint8_t>(0x80 | 0x70 | palette_bits(global_palette)));
    out.push_back(0);  // background index
    out.push_back(0);  // aspect
    out.insert(out.end(), global_palette.begin(), global_palette.end());
    for (const GifFrame& f : frames) {
        if (f.control) {
            out.insert(out.end(), {0x21, 0xf9, 4});
            // Bit 0 is the transparency flag.
            out.push_back(static_cast<std::uint8_t>((f.disposal << 2) | (f.transparent >= 0)));
            put16(out, static_cast<unsigned>(f.delay));
            out.push_back(static_cast<std::uint8_t>(f.transparent >= 0 ? f.transparent : 0));
            out.push_back(0);
        }
        out.push_back(0x2c);
        put16(out, f.left);
        put16(out, f.top);
        put16(out, f.width);
        put16(out, f.height);
        std::uint8_t flags = f.interlaced ? 0x40 : 0;
        if (!f.local_palette.empty())
            flags |= 0x80 | palette_bits(f.local_palette);
        out.push_back(flags);
        out.insert(out.end(), f.local_palette.begin(), f.local_palette.end());
        put_lzw(out, f.interlaced ? interlace(f) : f.pixels);
    }
    // Passing trailer false leaves off the final 0x3b byte.
    if (trailer)
        out.push_back(0x3b);
    return out;
}

}  // namespace varnel::engine::test
