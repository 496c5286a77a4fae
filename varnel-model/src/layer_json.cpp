/*
 * Declares JSON codecs for layer targets and layers as record and tagged-union specs, which the
 * generic read_record, read_union and write functions walk. A target item is an object whose
 * "type" field picks its alternative, and a Target holds an items list and an order. Layers are
 * read in their file form and converted with layer_from_file, but written straight from the Layer.
 * So a file that names only a "group" is written back with an explicit "target" holding one group
 * item and no "group" key.
 */
#include "varnel/model/layer_json.hpp"

#include <utility>

#include "varnel/json/record.hpp"
#include "varnel/json/tagged_union.hpp"
#include "varnel/model/effect_json.hpp"
#include "varnel/model/json_expectations.hpp"
#include "varnel/model/modifiers_json.hpp"

namespace varnel::json {

constexpr auto kTargetGroupSpec = record<model::TargetGroup>(
    model::expect::kTargetItemGroup, required<&model::TargetGroup::group>("group"));
template <>
struct Codec<model::TargetGroup> : RecordCodec<model::TargetGroup, kTargetGroupSpec> {};

constexpr auto kTargetFixtureSpec = record<model::TargetFixture>(
    model::expect::kTargetItemFixture, required<&model::TargetFixture::fixture>("fixture"));
template <>
struct Codec<model::TargetFixture> : RecordCodec<model::TargetFixture, kTargetFixtureSpec> {};

constexpr auto kTargetKindSpec = record<model::TargetKind>(
    model::expect::kTargetItemKind, required<&model::TargetKind::kind>("kind"));
template <>
struct Codec<model::TargetKind> : RecordCodec<model::TargetKind, kTargetKindSpec> {};

constexpr auto kTargetPixelsSpec = record<model::TargetPixels>(
    model::expect::kTargetItemPixels, required<&model::TargetPixels::fixture>("fixture"),
    required<&model::TargetPixels::pixels>("pixels"));
template <>
struct Codec<model::TargetPixels> : RecordCodec<model::TargetPixels, kTargetPixelsSpec> {};

// The "type" string picks the alternative: "all" has no other fields, and each other tag decodes
// its own record. Read and write share this spec, so renaming a tag changes the file format in
// both directions.
constexpr auto kTargetItemSpec =
    tagged_union<model::TargetItem>(model::expect::kTargetItemUnion, "type",
                                    unit_variant<model::TargetItem, model::TargetAll>("all"),
                                    variant<model::TargetItem, model::TargetGroup>("group"),
                                    variant<model::TargetItem, model::TargetFixture>("fixture"),
                                    variant<model::TargetItem, model::TargetKind>("kind"),
                                    variant<model::TargetItem, model::TargetPixels>("pixels"));

bool Codec<model::TargetItem>::read(Reader& reader, model::TargetItem& out) {
    return read_union(reader, kTargetItemSpec, out);
}
void Codec<model::TargetItem>::write(Writer& writer, const model::TargetItem& item) {
    write_union(writer, kTargetItemSpec, item);
}

constexpr auto kTargetSpec =
    record<model::Target>(model::expect::kTarget, required<&model::Target::items>("items"),
                          with_default<&model::Target::order>("order"));

bool Codec<model::Target>::read(Reader& reader, model::Target& out) {
    return read_record(reader, kTargetSpec, out);
}
void Codec<model::Target>::write(Writer& writer, const model::Target& target) {
    write_record(writer, kTargetSpec, target);
}

// Both target and group are declared with_default here; when both are present, layer_from_file
// lets the explicit target win.
constexpr auto kLayerFileSpec = record<model::LayerFile>(
    model::expect::kLayerFile, required<&model::LayerFile::id>("id"),
    required<&model::LayerFile::name>("name"), with_default<&model::LayerFile::enabled>("enabled"),
    with_default<&model::LayerFile::target>("target"),
    with_default<&model::LayerFile::group>("group"), required<&model::LayerFile::effect>("effect"),
    with_default<&model::LayerFile::modifiers>("modifiers"),
    with_default<&model::LayerFile::blend>("blend"),
    with_default<&model::LayerFile::opacity>("opacity"));

bool Codec<model::LayerFile>::read(Reader& reader, model::LayerFile& out) {
    return read_record(reader, kLayerFileSpec, out);
}

// Only written, so every key counts as present.
constexpr auto kLayerSpec = record<model::Layer>(
    "struct Layer", required<&model::Layer::id>("id"), required<&model::Layer::name>("name"),
    required<&model::Layer::enabled>("enabled"), required<&model::Layer::target>("target"),
    required<&model::Layer::effect>("effect"), required<&model::Layer::modifiers>("modifiers"),
    required<&model::Layer::blend>("blend"), required<&model::Layer::opacity>("opacity"));

// Reading goes through LayerFile so the target fallback in layer_from_file applies. On a failed
// read, out is left untouched because the conversion runs only after success.
bool Codec<model::Layer>::read(Reader& reader, model::Layer& out) {
    model::LayerFile file;
    if (!Codec<model::LayerFile>::read(reader, file)) {
        return false;
    }
    out = layer_from_file(std::move(file));
    return true;
}
// Writes from kLayerSpec rather than kLayerFileSpec, so the output carries no "group" key and
// re-reading it takes the explicit-target path.
void Codec<model::Layer>::write(Writer& writer, const model::Layer& layer) {
    write_record(writer, kLayerSpec, layer);
}

}  // namespace varnel::json
