/*
 * JSON codecs for `Color` and optional `Color`. Both first require a JSON string through
 * `read_color_text` and then hand it to the model parsers. A parse failure goes to `reader.fail`
 * with the parser's message, and writing emits the text form as a JSON string.
 */
#include "varnel/model/color_json.hpp"

namespace varnel::json {
namespace {

bool read_color_text(Reader& reader, std::string_view& text) {
    const Kind kind = reader.peek();
    // If `peek` already reports Failed, this returns false without a second error. Any other
    // non-string kind is reported as unexpected.
    if (kind != Kind::String) {
        return kind == Kind::Failed ? false : reader.fail_unexpected("a string");
    }
    return reader.read_string(text);
}

}  // namespace

bool Codec<model::Color>::read(Reader& reader, model::Color& out) {
    std::string_view text;
    if (!read_color_text(reader, text)) {
        return false;
    }
    auto color = model::read_color(text);
    if (!color) {
        return reader.fail(color.message());
    }
    out = *color;
    return true;
}

void Codec<model::Color>::write(Writer& writer, const model::Color& color) {
    writer.string(write_color(color));
}

bool OptionalColorCodec::read(Reader& reader, std::optional<model::Color>& out) {
    std::string_view text;
    if (!read_color_text(reader, text)) {
        return false;
    }
    auto color = model::read_optional_color(text);
    if (!color) {
        return reader.fail(color.message());
    }
    // An empty optional here means the text was "transparent".
    out = *color;
    return true;
}

void OptionalColorCodec::write(Writer& writer, const std::optional<model::Color>& color) {
    writer.string(write_optional_color(color));
}

}  // namespace varnel::json
