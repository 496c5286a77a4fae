/*
 * Hooks TimelineEnd and TimelinePriority into EnumCodec through name tables and declares the Clip
 * and Timeline codecs; a Clip's layer is a whole Layer. The model functions forward to the
 * matching Codec, vector forms included, so callers name no templates.
 */
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "varnel/json/codec.hpp"
#include "varnel/json/enumeration.hpp"
#include "varnel/model/id_json.hpp"
#include "varnel/model/timeline.hpp"

namespace varnel::json {

// Both tables follow the enumerators' declaration order: loop, hold, release, and low through
// critical.
inline constexpr std::array<std::string_view, 3> kTimelineEndNames{"loop", "hold", "release"};
inline constexpr std::array<std::string_view, 4> kTimelinePriorityNames{"low", "normal", "high",
                                                                        "critical"};
template <>
struct Codec<model::TimelineEnd> : EnumCodec<model::TimelineEnd, kTimelineEndNames> {};
template <>
struct Codec<model::TimelinePriority> : EnumCodec<model::TimelinePriority, kTimelinePriorityNames> {
};

// Clip and Timeline have Codec specializations with a read and a write each, unlike the enums,
// which inherit EnumCodec.
template <>
struct Codec<model::Clip> {
    static bool read(Reader& reader, model::Clip& out);
    static void write(Writer& writer, const model::Clip& clip);
};

template <>
struct Codec<model::Timeline> {
    static bool read(Reader& reader, model::Timeline& out);
    static void write(Writer& writer, const model::Timeline& timeline);
};

}  // namespace varnel::json

namespace varnel::model {

// Each read here returns whatever the Codec's read returns, which is false on a failed read.
inline bool read_timelines(json::Reader& reader, std::vector<Timeline>& out) {
    return json::Codec<std::vector<Timeline>>::read(reader, out);
}
inline bool read_clips(json::Reader& reader, std::vector<Clip>& out) {
    return json::Codec<std::vector<Clip>>::read(reader, out);
}
inline bool read_timeline_end(json::Reader& reader, TimelineEnd& out) {
    return json::Codec<TimelineEnd>::read(reader, out);
}
inline bool read_timeline_priority(json::Reader& reader, TimelinePriority& out) {
    return json::Codec<TimelinePriority>::read(reader, out);
}

// The "timelines" entry of the project object: its key and the array.
void write_timelines_pretty(json::Writer& writer, const std::vector<Timeline>& timelines);

}  // namespace varnel::model
