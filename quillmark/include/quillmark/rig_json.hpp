#pragma once

// The rig file's JSON form, all of it: the rig's own keys around the project and the output
// settings. The rig store reads and writes the file in this form.

#include "quillmark/base/result.hpp"
#include "quillmark/rig.hpp"
#include "varnel/json/codec.hpp"
#include "varnel/json/json.hpp"
#include "varnel/json/value.hpp"
#include "varnel/model/ipv4_json.hpp"

namespace varnel::json {

// "sacn", "priority", "artnet", "artnet_to" (dotted IPv4 text or null), "artnet_from_one";
// each key may be absent and takes its own default.
template <>
struct Codec<quillmark::OutputSettings> {
    static constexpr auto spec = record<quillmark::OutputSettings>(
        "struct OutputSettings", with_default<&quillmark::OutputSettings::sacn>("sacn"),
        with_default<&quillmark::OutputSettings::priority>("priority"),
        with_default<&quillmark::OutputSettings::artnet>("artnet"),
        with_default<&quillmark::OutputSettings::artnet_to,
                     OptionalCodec<varnel::model::Ipv4Address, varnel::model::Ipv4Codec>>(
            "artnet_to"),
        with_default<&quillmark::OutputSettings::artnet_from_one>("artnet_from_one"));

    static bool read(Reader& reader, quillmark::OutputSettings& out) {
        return read_record(reader, spec, out);
    }
    static void write(Writer& writer, const quillmark::OutputSettings& settings) {
        write_record(writer, spec, settings);
    }
};

}  // namespace varnel::json

namespace quillmark {

// "project" in the form `ProjectCodec` gives (the program's is the model's whole project form;
// tests give a smaller one), then "speed" and "output", which may be absent.
template <class ProjectCodec>
struct RigCodec {
    static constexpr auto spec = varnel::json::record<Rig>(
        "struct Rig", varnel::json::required<&Rig::project, ProjectCodec>("project"),
        varnel::json::with_default<&Rig::speed>("speed"),
        varnel::json::with_default<&Rig::output>("output"));

    static bool read(varnel::json::Reader& reader, Rig& out) {
        return varnel::json::read_record(reader, spec, out);
    }
    static void write(varnel::json::Writer& writer, const Rig& rig) {
        varnel::json::write_record(writer, spec, rig);
    }
};

// The "output" member of the rig file or the `output` argument of a command, already parsed.
inline base::Result<OutputSettings> read_output_settings(const varnel::json::Value& value) {
    return varnel::json::read_argument<OutputSettings>(value);
}

}  // namespace quillmark
