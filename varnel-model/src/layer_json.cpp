#include "varnel/model/layer_json.hpp"

#include <utility>

#include "varnel/model/effect_json.hpp"
#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/record.hpp"
#include "varnel/model/json/tagged_union.hpp"
#include "varnel/model/modifiers_json.hpp"

namespace varnel::model::json {

constexpr auto kTargetGroupSpec =
    record<TargetGroup>(expect::kTargetItemGroup, required<&TargetGroup::group>("group"));
template <>
struct Codec<TargetGroup> : RecordCodec<TargetGroup, kTargetGroupSpec> {};

constexpr auto kTargetFixtureSpec =
    record<TargetFixture>(expect::kTargetItemFixture, required<&TargetFixture::fixture>("fixture"));
template <>
struct Codec<TargetFixture> : RecordCodec<TargetFixture, kTargetFixtureSpec> {};

constexpr auto kTargetKindSpec =
    record<TargetKind>(expect::kTargetItemKind, required<&TargetKind::kind>("kind"));
template <>
struct Codec<TargetKind> : RecordCodec<TargetKind, kTargetKindSpec> {};

constexpr auto kTargetPixelsSpec =
    record<TargetPixels>(expect::kTargetItemPixels, required<&TargetPixels::fixture>("fixture"),
                         required<&TargetPixels::pixels>("pixels"));
template <>
struct Codec<TargetPixels> : RecordCodec<TargetPixels, kTargetPixelsSpec> {};

constexpr auto kTargetItemSpec = tagged_union<TargetItem>(
    expect::kTargetItemUnion, "type", unit_variant<TargetItem, TargetAll>("all"),
    variant<TargetItem, TargetGroup>("group"), variant<TargetItem, TargetFixture>("fixture"),
    variant<TargetItem, TargetKind>("kind"), variant<TargetItem, TargetPixels>("pixels"));

bool Codec<TargetItem>::read(Reader& reader, TargetItem& out) {
    return read_union(reader, kTargetItemSpec, out);
}
void Codec<TargetItem>::write(Writer& writer, const TargetItem& item) {
    write_union(writer, kTargetItemSpec, item);
}

constexpr auto kTargetSpec = record<Target>(expect::kTarget, required<&Target::items>("items"),
                                            with_default<&Target::order>("order"));

bool Codec<Target>::read(Reader& reader, Target& out) {
    return read_record(reader, kTargetSpec, out);
}
void Codec<Target>::write(Writer& writer, const Target& target) {
    write_record(writer, kTargetSpec, target);
}

constexpr auto kLayerFileSpec = record<LayerFile>(
    expect::kLayerFile, required<&LayerFile::id>("id"), required<&LayerFile::name>("name"),
    with_default<&LayerFile::enabled>("enabled"), with_default<&LayerFile::target>("target"),
    with_default<&LayerFile::group>("group"), required<&LayerFile::effect>("effect"),
    with_default<&LayerFile::modifiers>("modifiers"), with_default<&LayerFile::blend>("blend"),
    with_default<&LayerFile::opacity>("opacity"));

bool Codec<LayerFile>::read(Reader& reader, LayerFile& out) {
    return read_record(reader, kLayerFileSpec, out);
}

// Only written, so every key counts as present.
constexpr auto kLayerSpec =
    record<Layer>("struct Layer", required<&Layer::id>("id"), required<&Layer::name>("name"),
                  required<&Layer::enabled>("enabled"), required<&Layer::target>("target"),
                  required<&Layer::effect>("effect"), required<&Layer::modifiers>("modifiers"),
                  required<&Layer::blend>("blend"), required<&Layer::opacity>("opacity"));

bool Codec<Layer>::read(Reader& reader, Layer& out) {
    LayerFile file;
    if (!Codec<LayerFile>::read(reader, file)) {
        return false;
    }
    out = layer_from_file(std::move(file));
    return true;
}
void Codec<Layer>::write(Writer& writer, const Layer& layer) {
    write_record(writer, kLayerSpec, layer);
}

}  // namespace varnel::model::json
