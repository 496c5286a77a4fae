/*
 * Hooks the layer types into the JSON codecs: PixelOrder and BlendMode map through the name tables
 * below into EnumCodec, while TargetItem, Target, Layer and LayerFile have their own Codec
 * specializations. The free functions in varnel::model forward each call to the matching Codec,
 * the generic vector and optional ones included, so callers name no templates; each read returns
 * false when the Codec's read does.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "varnel/json/codec.hpp"
#include "varnel/json/enumeration.hpp"
#include "varnel/model/id_json.hpp"
#include "varnel/model/layer.hpp"

namespace varnel::json {

// Names in the order PixelOrder declares its enumerators, members first; five names for five
// enumerators.
inline constexpr std::array<std::string_view, 5> kPixelOrderNames{
    "members", "left_to_right", "right_to_left", "top_to_bottom", "bottom_to_top"};
// Likewise in BlendMode's order, normal through subtract, six names for six enumerators.
inline constexpr std::array<std::string_view, 6> kBlendModeNames{"normal",   "add",    "max",
                                                                 "multiply", "screen", "subtract"};
template <>
struct Codec<model::PixelOrder> : EnumCodec<model::PixelOrder, kPixelOrderNames> {};
template <>
struct Codec<model::BlendMode> : EnumCodec<model::BlendMode, kBlendModeNames> {};

// Tagged by "type": all, group, fixture, kind, pixels.
template <>
struct Codec<model::TargetItem> {
    static bool read(Reader& reader, model::TargetItem& out);
    static void write(Writer& writer, const model::TargetItem& item);
};

template <>
struct Codec<model::Target> {
    static bool read(Reader& reader, model::Target& out);
    static void write(Writer& writer, const model::Target& target);
};

// Read in the file form (a target, or an older group id, or neither) and kept with the target
// chosen by layer_from_file; written with its eight keys and no group.
template <>
struct Codec<model::Layer> {
    static bool read(Reader& reader, model::Layer& out);
    static void write(Writer& writer, const model::Layer& layer);
};

// No write is declared: Codec<Layer>::write emits the Layer fields, with no group key.
template <>
struct Codec<model::LayerFile> {
    static bool read(Reader& reader, model::LayerFile& out);
};

}  // namespace varnel::json

namespace varnel::model {

inline bool read_layer(json::Reader& reader, Layer& out) {
    return json::Codec<Layer>::read(reader, out);
}
inline bool read_layers(json::Reader& reader, std::vector<Layer>& out) {
    return json::Codec<std::vector<Layer>>::read(reader, out);
}
inline void write_layer(json::Writer& writer, const Layer& layer) {
    json::Codec<Layer>::write(writer, layer);
}
inline bool read_target(json::Reader& reader, Target& out) {
    return json::Codec<Target>::read(reader, out);
}
// Reads through Codec<std::optional<Target>>, for places where a target may be absent, as
// LayerFile::target may be.
inline bool read_optional_target(json::Reader& reader, std::optional<Target>& out) {
    return json::Codec<std::optional<Target>>::read(reader, out);
}
inline bool read_target_items(json::Reader& reader, std::vector<TargetItem>& out) {
    return json::Codec<std::vector<TargetItem>>::read(reader, out);
}
inline bool read_target_item(json::Reader& reader, TargetItem& out) {
    return json::Codec<TargetItem>::read(reader, out);
}
inline bool read_pixel_order(json::Reader& reader, PixelOrder& out) {
    return json::Codec<PixelOrder>::read(reader, out);
}
inline bool read_blend_mode(json::Reader& reader, BlendMode& out) {
    return json::Codec<BlendMode>::read(reader, out);
}
inline void write_target(json::Writer& writer, const Target& target) {
    json::Codec<Target>::write(writer, target);
}
inline void write_pixel_order(json::Writer& writer, PixelOrder order) {
    json::Codec<PixelOrder>::write(writer, order);
}
inline void write_blend_mode(json::Writer& writer, BlendMode blend) {
    json::Codec<BlendMode>::write(writer, blend);
}

}  // namespace varnel::model
