/*
 * Defines JSON codecs for triggers: when one fires, at startup or daily at a minute on chosen
 * days, and what it does, which is to start or stop one timeline or stop all of them. Both parts
 * are tagged unions keyed by "type". The days field uses a hand-written codec that demands exactly
 * 7 booleans and reports the actual length when it is wrong. write_triggers_pretty emits the
 * "triggers" key and array inside an open object.
 */
#include "varnel/model/trigger_json.hpp"

#include <string>

#include "varnel/json/record.hpp"
#include "varnel/json/tagged_union.hpp"
#include "varnel/model/json_expectations.hpp"

namespace varnel::json {

constexpr std::string_view kDaysExpected = "an array of length 7";

bool TriggerDaysCodec::read(Reader& reader, std::array<bool, 7>& out) {
    const Kind kind = reader.peek();
    // If the reader has already failed, return false without a second message; any other non-array
    // gets an expected-type error.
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
        // A short array fails at the first missing slot, so 5 elements give "invalid length 5,
        // expected an array of length 7".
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
    // For example, 9 elements mean two are skipped here and the error reads "invalid length 9,
    // expected 7 elements in sequence".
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
    // Exactly 7 elements arrive here when the first step after the loop is already the end.
    if (length == out.size()) {
        return true;
    }
    return reader.fail("invalid length " + std::to_string(length) + ", expected 7 elements in " +
                       "sequence");
}

void TriggerDaysCodec::write(Writer& writer, const std::array<bool, 7>& days) {
    writer.begin_array();
    // Always writes all 7 entries, matching the length read demands.
    for (const bool day : days) {
        writer.boolean(day);
    }
    writer.end_array();
}

// days is decoded by TriggerDaysCodec rather than the generic codec for its type.
constexpr auto kWhenDailySpec = record<model::WhenDaily>(
    model::expect::kTriggerWhenDaily, required<&model::WhenDaily::minute>("minute"),
    required<&model::WhenDaily::days, TriggerDaysCodec>("days"));
template <>
struct Codec<model::WhenDaily> : RecordCodec<model::WhenDaily, kWhenDailySpec> {};

// startup carries no fields; daily decodes a WhenDaily record.
constexpr auto kTriggerWhenSpec = tagged_union<model::TriggerWhen>(
    model::expect::kTriggerWhenUnion, "type",
    unit_variant<model::TriggerWhen, model::WhenStartup>("startup"),
    variant<model::TriggerWhen, model::WhenDaily>("daily"));

bool Codec<model::TriggerWhen>::read(Reader& reader, model::TriggerWhen& out) {
    return read_union(reader, kTriggerWhenSpec, out);
}
void Codec<model::TriggerWhen>::write(Writer& writer, const model::TriggerWhen& when) {
    write_union(writer, kTriggerWhenSpec, when);
}

constexpr auto kStartTimelineSpec = record<model::StartTimeline>(
    model::expect::kTriggerActionStart, required<&model::StartTimeline::timeline>("timeline"));
template <>
struct Codec<model::StartTimeline> : RecordCodec<model::StartTimeline, kStartTimelineSpec> {};

constexpr auto kStopTimelineSpec = record<model::StopTimeline>(
    model::expect::kTriggerActionStop, required<&model::StopTimeline::timeline>("timeline"));
template <>
struct Codec<model::StopTimeline> : RecordCodec<model::StopTimeline, kStopTimelineSpec> {};

// stop_all carries no fields, while start and stop each name a timeline.
constexpr auto kTriggerActionSpec = tagged_union<model::TriggerAction>(
    model::expect::kTriggerActionUnion, "type",
    variant<model::TriggerAction, model::StartTimeline>("start"),
    variant<model::TriggerAction, model::StopTimeline>("stop"),
    unit_variant<model::TriggerAction, model::StopAllTimelines>("stop_all"));

bool Codec<model::TriggerAction>::read(Reader& reader, model::TriggerAction& out) {
    return read_union(reader, kTriggerActionSpec, out);
}
void Codec<model::TriggerAction>::write(Writer& writer, const model::TriggerAction& action) {
    write_union(writer, kTriggerActionSpec, action);
}

constexpr auto kTriggerSpec = record<model::Trigger>(
    model::expect::kTrigger, required<&model::Trigger::id>("id"),
    required<&model::Trigger::name>("name"), with_default<&model::Trigger::enabled>("enabled"),
    required<&model::Trigger::when>("when"), required<&model::Trigger::action>("action"));

bool Codec<model::Trigger>::read(Reader& reader, model::Trigger& out) {
    return read_record(reader, kTriggerSpec, out);
}
void Codec<model::Trigger>::write(Writer& writer, const model::Trigger& trigger) {
    write_record(writer, kTriggerSpec, trigger);
}

}  // namespace varnel::json

namespace varnel::model {

void write_triggers_pretty(json::Writer& writer, const std::vector<Trigger>& triggers) {
    writer.key("triggers");
    json::Codec<std::vector<Trigger>>::write(writer, triggers);
}

}  // namespace varnel::model
