#include "varnel/model/canvas_json.hpp"

#include "varnel/model/json/base64.hpp"
#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/record.hpp"

namespace varnel::model {
namespace json {

constexpr auto kBackgroundSpec = record<Background>(
    expect::kBackground, required<&Background::id>("id"), required<&Background::name>("name"),
    required<&Background::mime>("mime"), required<&Background::data, Base64Codec>("data"),
    required<&Background::x>("x"), required<&Background::y>("y"),
    required<&Background::width>("width"), required<&Background::opacity>("opacity"));

bool Codec<Background>::read(Reader& reader, Background& out) {
    return read_record(reader, kBackgroundSpec, out);
}
void Codec<Background>::write(Writer& writer, const Background& background) {
    write_record(writer, kBackgroundSpec, background);
}

constexpr auto kCanvasSettingsSpec =
    record<CanvasSettings>(expect::kCanvasSettings, with_default<&CanvasSettings::grid>("grid"),
                           with_default<&CanvasSettings::snap>("snap"),
                           with_default<&CanvasSettings::pixel_size>("pixel_size"),
                           with_default<&CanvasSettings::background>("background"));

bool Codec<CanvasSettings>::read(Reader& reader, CanvasSettings& out) {
    return read_record(reader, kCanvasSettingsSpec, out);
}
void Codec<CanvasSettings>::write(Writer& writer, const CanvasSettings& canvas) {
    write_record(writer, kCanvasSettingsSpec, canvas);
}

}  // namespace json

void write_canvas_pretty(json::Writer& writer, const CanvasSettings& canvas) {
    writer.key("canvas");
    json::Codec<CanvasSettings>::write(writer, canvas);
}

}  // namespace varnel::model
