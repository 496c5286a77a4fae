/*
 * Gives OutputSettings its JSON form through one field table, which both reading and writing use,
 * so they stay in step. Every field is declared with_default, and artnet_to goes through an
 * optional IPv4 address codec.
 */
#include "quillmark/rig_json.hpp"
#include "varnel/json/json.hpp"
#include "varnel/model/ipv4_json.hpp"

namespace varnel::json {
namespace {

using quillmark::OutputSettings;

// The quoted names are the JSON keys; renaming one changes what saved files hold and read.
constexpr auto kOutputSettingsSpec = record<OutputSettings>(
    "struct OutputSettings", with_default<&OutputSettings::sacn>("sacn"),
    with_default<&OutputSettings::priority>("priority"),
    with_default<&OutputSettings::artnet>("artnet"),
    with_default<&OutputSettings::artnet_to,
                 OptionalCodec<varnel::model::Ipv4Address, varnel::model::Ipv4Codec>>("artnet_to"),
    with_default<&OutputSettings::artnet_from_one>("artnet_from_one"));

}  // namespace

bool Codec<OutputSettings>::read(Reader& reader, OutputSettings& out) {
    return read_record(reader, kOutputSettingsSpec, out);
}

void Codec<OutputSettings>::write(Writer& writer, const OutputSettings& settings) {
    write_record(writer, kOutputSettingsSpec, settings);
}

}  // namespace varnel::json

namespace quillmark {

base::Result<OutputSettings> read_output_settings(const varnel::json::Value& value) {
    return varnel::json::read_argument<OutputSettings>(value);
}

}  // namespace quillmark
