/*
 * Declares the JSON codecs for triggers: the two tagged unions TriggerWhen and TriggerAction, the
 * seven day flags of WhenDaily, and the Trigger record. The model functions forward to them, so
 * callers name no templates.
 */
#pragma once

#include <array>
#include <vector>

#include "varnel/json/codec.hpp"
#include "varnel/model/id_json.hpp"
#include "varnel/model/trigger.hpp"

namespace varnel::json {

// Tagged by "type": startup, daily.
template <>
struct Codec<model::TriggerWhen> {
    static bool read(Reader& reader, model::TriggerWhen& out);
    static void write(Writer& writer, const model::TriggerWhen& when);
};

// Tagged by "type": start, stop, stop_all.
template <>
struct Codec<model::TriggerAction> {
    // The start and stop tags carry a timeline id; stop_all carries nothing.
    static bool read(Reader& reader, model::TriggerAction& out);
    static void write(Writer& writer, const model::TriggerAction& action);
};

// Exactly seven booleans.
struct TriggerDaysCodec {
    // This is not a Codec specialization, so a std::array<bool, 7> is read this way only where
    // this codec is named, as read_trigger_days does.
    static bool read(Reader& reader, std::array<bool, 7>& out);
    static void write(Writer& writer, const std::array<bool, 7>& days);
};

template <>
struct Codec<model::Trigger> {
    static bool read(Reader& reader, model::Trigger& out);
    static void write(Writer& writer, const model::Trigger& trigger);
};

}  // namespace varnel::json

namespace varnel::model {

inline bool read_triggers(json::Reader& reader, std::vector<Trigger>& out) {
    return json::Codec<std::vector<Trigger>>::read(reader, out);
}
inline bool read_trigger_when(json::Reader& reader, TriggerWhen& out) {
    return json::Codec<TriggerWhen>::read(reader, out);
}
inline bool read_trigger_action(json::Reader& reader, TriggerAction& out) {
    return json::Codec<TriggerAction>::read(reader, out);
}
inline bool read_trigger_days(json::Reader& reader, std::array<bool, 7>& out) {
    return json::TriggerDaysCodec::read(reader, out);
}

// The "triggers" entry of the project object: its key and the array.
void write_triggers_pretty(json::Writer& writer, const std::vector<Trigger>& triggers);

}  // namespace varnel::model
