#include "varnel/model/trigger_json.hpp"

#include <string>

#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/record.hpp"
#include "varnel/model/json/tagged_union.hpp"

namespace varnel::model {
namespace json {

constexpr std::string_view kDaysExpected = "an array of length 7";

bool TriggerDaysCodec::read(Reader& reader, std::array<bool, 7>& out) {
    const Kind kind = reader.peek();
    if (kind != Kind::Array) {
        return kind == Kind::Failed ? false : reader.fail_unexpected(kDaysExpected);
    }
    if (!reader.begin_array()) {
        return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Step step = reader.next_element();
        if (step == Step::Failed) {
            return false;
        }
        if (step == Step::End) {
            return reader.fail("invalid length " + std::to_string(i) + ", expected " +
                               std::string(kDaysExpected));
        }
        if (!read_boolean(reader, out[i])) {
            return false;
        }
    }
    // The message names the whole length, so pass over the rest to count it.
    std::size_t length = out.size();
    for (;;) {
        const Step step = reader.next_element();
        if (step == Step::Failed) {
            return false;
        }
        if (step == Step::End) {
            break;
        }
        if (!reader.skip_value()) {
            return false;
        }
        ++length;
    }
    if (length == out.size()) {
        return true;
    }
    return reader.fail("invalid length " + std::to_string(length) + ", expected 7 elements in " +
                       "sequence");
}

void TriggerDaysCodec::write(Writer& writer, const std::array<bool, 7>& days) {
    writer.begin_array();
    for (const bool day : days) {
        writer.boolean(day);
    }
    writer.end_array();
}

constexpr auto kWhenDailySpec =
    record<WhenDaily>(expect::kTriggerWhenDaily, required<&WhenDaily::minute>("minute"),
                      required<&WhenDaily::days, TriggerDaysCodec>("days"));
template <>
struct Codec<WhenDaily> : RecordCodec<WhenDaily, kWhenDailySpec> {};

constexpr auto kTriggerWhenSpec = tagged_union<TriggerWhen>(
    expect::kTriggerWhenUnion, "type", unit_variant<TriggerWhen, WhenStartup>("startup"),
    variant<TriggerWhen, WhenDaily>("daily"));

bool Codec<TriggerWhen>::read(Reader& reader, TriggerWhen& out) {
    return read_union(reader, kTriggerWhenSpec, out);
}
void Codec<TriggerWhen>::write(Writer& writer, const TriggerWhen& when) {
    write_union(writer, kTriggerWhenSpec, when);
}

constexpr auto kStartTimelineSpec = record<StartTimeline>(
    expect::kTriggerActionStart, required<&StartTimeline::timeline>("timeline"));
template <>
struct Codec<StartTimeline> : RecordCodec<StartTimeline, kStartTimelineSpec> {};

constexpr auto kStopTimelineSpec =
    record<StopTimeline>(expect::kTriggerActionStop, required<&StopTimeline::timeline>("timeline"));
template <>
struct Codec<StopTimeline> : RecordCodec<StopTimeline, kStopTimelineSpec> {};

constexpr auto kTriggerActionSpec = tagged_union<TriggerAction>(
    expect::kTriggerActionUnion, "type", variant<TriggerAction, StartTimeline>("start"),
    variant<TriggerAction, StopTimeline>("stop"),
    unit_variant<TriggerAction, StopAllTimelines>("stop_all"));

bool Codec<TriggerAction>::read(Reader& reader, TriggerAction& out) {
    return read_union(reader, kTriggerActionSpec, out);
}
void Codec<TriggerAction>::write(Writer& writer, const TriggerAction& action) {
    write_union(writer, kTriggerActionSpec, action);
}

constexpr auto kTriggerSpec =
    record<Trigger>(expect::kTrigger, required<&Trigger::id>("id"),
                    required<&Trigger::name>("name"), with_default<&Trigger::enabled>("enabled"),
                    required<&Trigger::when>("when"), required<&Trigger::action>("action"));

bool Codec<Trigger>::read(Reader& reader, Trigger& out) {
    return read_record(reader, kTriggerSpec, out);
}
void Codec<Trigger>::write(Writer& writer, const Trigger& trigger) {
    write_record(writer, kTriggerSpec, trigger);
}

}  // namespace json

void write_triggers_pretty(json::Writer& writer, const std::vector<Trigger>& triggers) {
    writer.key("triggers");
    json::Codec<std::vector<Trigger>>::write(writer, triggers);
}

}  // namespace varnel::model
