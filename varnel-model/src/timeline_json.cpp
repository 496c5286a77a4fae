/*
 * Defines record codecs for clips and timelines. A clip's layer is read through the layer codec,
 * so it gets the same target fallback as a top-level layer. write_timelines_pretty writes the
 * "timelines" key and then the array, so it must be called while an object is open.
 */
#include "varnel/model/timeline_json.hpp"

#include "varnel/json/record.hpp"
#include "varnel/model/json_expectations.hpp"
#include "varnel/model/layer_json.hpp"

namespace varnel::json {

// Only layer, start and duration are required; the fades, track and follow_timeline are declared
// with_default.
constexpr auto kClipSpec = record<model::Clip>(
    model::expect::kClip, required<&model::Clip::layer>("layer"),
    required<&model::Clip::start>("start"), required<&model::Clip::duration>("duration"),
    with_default<&model::Clip::fade_in>("fade_in"),
    with_default<&model::Clip::fade_out>("fade_out"), with_default<&model::Clip::track>("track"),
    with_default<&model::Clip::follow_timeline>("follow_timeline"));

bool Codec<model::Clip>::read(Reader& reader, model::Clip& out) {
    return read_record(reader, kClipSpec, out);
}
void Codec<model::Clip>::write(Writer& writer, const model::Clip& clip) {
    write_record(writer, kClipSpec, clip);
}

// id, name and length are required; end, clips, target and priority are declared with_default.
constexpr auto kTimelineSpec = record<model::Timeline>(
    model::expect::kTimeline, required<&model::Timeline::id>("id"),
    required<&model::Timeline::name>("name"), required<&model::Timeline::length>("length"),
    with_default<&model::Timeline::end>("end"), with_default<&model::Timeline::clips>("clips"),
    with_default<&model::Timeline::target>("target"),
    with_default<&model::Timeline::priority>("priority"));

bool Codec<model::Timeline>::read(Reader& reader, model::Timeline& out) {
    return read_record(reader, kTimelineSpec, out);
}
void Codec<model::Timeline>::write(Writer& writer, const model::Timeline& timeline) {
    write_record(writer, kTimelineSpec, timeline);
}

}  // namespace varnel::json

namespace varnel::model {

void write_timelines_pretty(json::Writer& writer, const std::vector<Timeline>& timelines) {
    writer.key("timelines");
    json::Codec<std::vector<Timeline>>::write(writer, timelines);
}

}  // namespace varnel::model
