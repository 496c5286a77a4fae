/*
 * Connects the effect types to the JSON codec: WaveShape and MediaFit become strings through
 * EnumCodec and their name arrays, and EffectSpec gets its own Codec with read and write only
 * declared here. The read_* and write_* functions in varnel::model forward to these codecs, so
 * model code can read an effect or enum value without naming json::Codec.
 */
#pragma once

#include <array>
#include <string_view>

#include "varnel/json/codec.hpp"
#include "varnel/json/enumeration.hpp"
#include "varnel/model/effect.hpp"
#include "varnel/model/id_json.hpp"

namespace varnel::json {

// Index i is the name of WaveShape value i.
inline constexpr std::array<std::string_view, 3> kWaveShapeNames{"triangle", "sine", "square"};
inline constexpr std::array<std::string_view, 3> kMediaFitNames{"fit", "fill", "stretch"};

template <>
struct Codec<model::WaveShape> : EnumCodec<model::WaveShape, kWaveShapeNames> {};
template <>
struct Codec<model::MediaFit> : EnumCodec<model::MediaFit, kMediaFitNames> {};

// Tagged by "type", in either the object or the array form.
template <>
struct Codec<model::EffectSpec> {
    static bool read(Reader& reader, model::EffectSpec& out);
    static void write(Writer& writer, const model::EffectSpec& effect);
};

}  // namespace varnel::json

namespace varnel::model {

inline bool read_effect_spec(json::Reader& reader, EffectSpec& out) {
    return json::Codec<EffectSpec>::read(reader, out);
}
inline void write_effect_spec(json::Writer& writer, const EffectSpec& effect) {
    json::Codec<EffectSpec>::write(writer, effect);
}
inline bool read_wave_shape(json::Reader& reader, WaveShape& out) {
    return json::Codec<WaveShape>::read(reader, out);
}
inline bool read_media_fit(json::Reader& reader, MediaFit& out) {
    return json::Codec<MediaFit>::read(reader, out);
}

}  // namespace varnel::model
