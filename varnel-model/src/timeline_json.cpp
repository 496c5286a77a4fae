#include "varnel/model/timeline_json.hpp"

#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/record.hpp"
#include "varnel/model/layer_json.hpp"

namespace varnel::model {
namespace json {

constexpr auto kClipSpec =
    record<Clip>(expect::kClip, required<&Clip::layer>("layer"), required<&Clip::start>("start"),
                 required<&Clip::duration>("duration"), with_default<&Clip::fade_in>("fade_in"),
                 with_default<&Clip::fade_out>("fade_out"), with_default<&Clip::track>("track"),
                 with_default<&Clip::follow_timeline>("follow_timeline"));

bool Codec<Clip>::read(Reader& reader, Clip& out) {
    return read_record(reader, kClipSpec, out);
}
void Codec<Clip>::write(Writer& writer, const Clip& clip) {
    write_record(writer, kClipSpec, clip);
}

constexpr auto kTimelineSpec = record<Timeline>(
    expect::kTimeline, required<&Timeline::id>("id"), required<&Timeline::name>("name"),
    required<&Timeline::length>("length"), with_default<&Timeline::end>("end"),
    with_default<&Timeline::clips>("clips"), with_default<&Timeline::target>("target"),
    with_default<&Timeline::priority>("priority"));

bool Codec<Timeline>::read(Reader& reader, Timeline& out) {
    return read_record(reader, kTimelineSpec, out);
}
void Codec<Timeline>::write(Writer& writer, const Timeline& timeline) {
    write_record(writer, kTimelineSpec, timeline);
}

}  // namespace json

void write_timelines_pretty(json::Writer& writer, const std::vector<Timeline>& timelines) {
    writer.key("timelines");
    json::Codec<std::vector<Timeline>>::write(writer, timelines);
}

}  // namespace varnel::model
