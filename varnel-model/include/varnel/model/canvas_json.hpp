#pragma once

#include <optional>

#include "varnel/json/codec.hpp"
#include "varnel/model/canvas.hpp"
#include "varnel/model/id_json.hpp"

namespace varnel::json {

template <>
struct Codec<model::Background> {
    static bool read(Reader& reader, model::Background& out);
    static void write(Writer& writer, const model::Background& background);
};

// Every key has a default, so "{}" and "[]" give the default canvas.
template <>
struct Codec<model::CanvasSettings> {
    static bool read(Reader& reader, model::CanvasSettings& out);
    static void write(Writer& writer, const model::CanvasSettings& canvas);
};

}  // namespace varnel::json

namespace varnel::model {

inline bool read_canvas_settings(json::Reader& reader, CanvasSettings& out) {
    return json::Codec<CanvasSettings>::read(reader, out);
}
// null gives no background.
inline bool read_background(json::Reader& reader, std::optional<Background>& out) {
    return json::Codec<std::optional<Background>>::read(reader, out);
}

// The "canvas" entry of the project object: its key and the object.
void write_canvas_pretty(json::Writer& writer, const CanvasSettings& canvas);

}  // namespace varnel::model
