#pragma once

#include "quillmark/rig.hpp"
#include "varnel/model/json/codec.hpp"
#include "varnel/model/json/value.hpp"
#include "varnel/model/result.hpp"

namespace varnel::model::json {

// "sacn", "priority", "artnet", "artnet_to" (dotted IPv4 text or null), "artnet_from_one";
// each key may be absent and takes its own default.
template <>
struct Codec<quillmark::OutputSettings> {
    static bool read(Reader& reader, quillmark::OutputSettings& out);
    static void write(Writer& writer, const quillmark::OutputSettings& settings);
};

}  // namespace varnel::model::json

namespace quillmark {

// The "output" member of the rig file or the `output` argument of a command, already parsed.
varnel::model::Result<OutputSettings> read_output_settings(const varnel::model::json::Value& value);

}  // namespace quillmark
