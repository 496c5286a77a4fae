#pragma once

#include "quillmark/base/result.hpp"
#include "quillmark/rig.hpp"
#include "varnel/json/codec.hpp"
#include "varnel/json/value.hpp"

namespace varnel::json {

// "sacn", "priority", "artnet", "artnet_to" (dotted IPv4 text or null), "artnet_from_one";
// each key may be absent and takes its own default.
template <>
struct Codec<quillmark::OutputSettings> {
    static bool read(Reader& reader, quillmark::OutputSettings& out);
    static void write(Writer& writer, const quillmark::OutputSettings& settings);
};

}  // namespace varnel::json

namespace quillmark {

// The "output" member of the rig file or the `output` argument of a command, already parsed.
base::Result<OutputSettings> read_output_settings(const varnel::json::Value& value);

}  // namespace quillmark
