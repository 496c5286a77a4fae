#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/result.hpp"
#include "varnel/json/codec.hpp"

namespace varnel::model {

// Standard alphabet with "=" padding, no line breaks.
std::string encode_media_base64(std::span<const std::uint8_t> bytes);

// Lenient: line feeds, carriage returns, spaces and "=" are skipped anywhere, padding is not
// required, left-over bits are dropped. Fails with "media data isn't valid base64".
quillmark::base::Result<std::vector<std::uint8_t>> decode_media_base64(std::string_view text);

// Bytes as base64 text in a JSON string.
struct Base64Codec {
    static bool read(json::Reader& reader, std::vector<std::uint8_t>& out);
    static void write(json::Writer& writer, const std::vector<std::uint8_t>& bytes);
};

}  // namespace varnel::model
