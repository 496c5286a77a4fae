/*
 * Defines the JSON codecs for the canvas background and the canvas settings as record specs; each
 * read and write goes through one spec, so both directions share the same keys.
 * write_canvas_pretty writes the project object's "canvas" key followed by the settings.
 */
#include "varnel/model/canvas_json.hpp"

#include "varnel/json/record.hpp"
#include "varnel/model/base64_json.hpp"
#include "varnel/model/json_expectations.hpp"

namespace varnel::json {

// Every key is required; data goes through Base64Codec, so it is a single base64 string.
constexpr auto kBackgroundSpec = record<model::Background>(
    model::expect::kBackground, required<&model::Background::id>("id"),
    required<&model::Background::name>("name"), required<&model::Background::mime>("mime"),
    required<&model::Background::data, varnel::model::Base64Codec>("data"),
    required<&model::Background::x>("x"), required<&model::Background::y>("y"),
    required<&model::Background::width>("width"), required<&model::Background::opacity>("opacity"));

bool Codec<model::Background>::read(Reader& reader, model::Background& out) {
    return read_record(reader, kBackgroundSpec, out);
}
void Codec<model::Background>::write(Writer& writer, const model::Background& background) {
    write_record(writer, kBackgroundSpec, background);
}

// Every key has a default, so a missing key keeps the CanvasSettings default.
constexpr auto kCanvasSettingsSpec = record<model::CanvasSettings>(
    model::expect::kCanvasSettings, with_default<&model::CanvasSettings::grid>("grid"),
    with_default<&model::CanvasSettings::snap>("snap"),
    with_default<&model::CanvasSettings::pixel_size>("pixel_size"),
    with_default<&model::CanvasSettings::background>("background"));

bool Codec<model::CanvasSettings>::read(Reader& reader, model::CanvasSettings& out) {
    return read_record(reader, kCanvasSettingsSpec, out);
}
void Codec<model::CanvasSettings>::write(Writer& writer, const model::CanvasSettings& canvas) {
    write_record(writer, kCanvasSettingsSpec, canvas);
}

}  // namespace varnel::json

namespace varnel::model {

// The writer must stand where a key may go in an object, since the key is written before the
// value.
void write_canvas_pretty(json::Writer& writer, const CanvasSettings& canvas) {
    writer.key("canvas");
    json::Codec<CanvasSettings>::write(writer, canvas);
}

}  // namespace varnel::model
