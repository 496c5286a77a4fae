/*
 * Writes the project and the patch report as JSON through a `json::Writer`. `write_project_json`
 * hands the whole project to the model's codec. `write_patch_report` writes an object with four
 * arrays, filling each entry through the helpers in the anonymous namespace. Every helper opens
 * and closes its own object, so a helper can be called right after a `key` call and the output
 * stays nested. Ids are always written in their text form, as JSON strings.
 */
#include "quillmark/app/view_json.hpp"

#include <type_traits>

#include "varnel/model/ipv4_json.hpp"
#include "varnel/model/project_json.hpp"

namespace quillmark::app {

namespace model = varnel::model;
namespace json = varnel::json;

namespace {

// The string is built from the text buffer's data pointer and size, so exactly `size()` characters
// are written and no terminator is relied on.
void write_id(json::Writer& writer, const model::Id& id) {
    const model::IdText text = model::id_text(id);
    writer.string(std::string_view(text.data(), text.size()));
}

// The object always has "type". Only the unicast alternative adds "address", written in dotted
// form by `format_ipv4`. Every other alternative of the variant becomes "multicast" with no
// further keys.
void write_target(json::Writer& writer, const model::UniverseTarget& target) {
    writer.begin_object();
    writer.key("type");
    if (const auto* unicast = std::get_if<model::UnicastTarget>(&target)) {
        writer.string("unicast");
        writer.key("address");
        writer.string(varnel::model::format_ipv4(unicast->address));
    } else {
        writer.string("multicast");
    }
    writer.end_object();
}

void write_patch_error(json::Writer& writer, const model::PatchError& error) {
    writer.begin_object();
    writer.key("type");
    // `if constexpr` picks a branch from the held alternative's type at compile time. The final
    // branch takes every alternative not named above and reads `footprint`, so an alternative
    // without that member would not compile here.
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, model::InvalidStart>) {
                writer.string("invalid_start");
                writer.key("universe");
                writer.unsigned_integer(e.universe);
                writer.key("address");
                writer.unsigned_integer(e.address);
            } else if constexpr (std::is_same_v<E, model::DoesNotFit>) {
                // Adds the footprint to the start position so a client can see the overrun, for
                // example {"type":"does_not_fit","universe":1,"address":510,"footprint":6}.
                writer.string("does_not_fit");
                writer.key("universe");
                writer.unsigned_integer(e.universe);
                writer.key("address");
                writer.unsigned_integer(e.address);
                writer.key("footprint");
                writer.unsigned_integer(e.footprint);
            } else if constexpr (std::is_same_v<E, model::PastLastUniverse>) {
                // This alternative carries no fields, so the object holds only its type.
                writer.string("past_last_universe");
            } else {
                writer.string("too_wide");
                writer.key("footprint");
                writer.unsigned_integer(e.footprint);
            }
        },
        error);
    writer.end_object();
}

// Keys keep a fixed order: target, universe, uses, last_address. Each channel use becomes
// {"fixture","start","end"}, and an empty `uses` gives an empty array.
void write_universe_use(json::Writer& writer, const model::UniverseUse& use) {
    writer.begin_object();
    writer.key("target");
    write_target(writer, use.target);
    writer.key("universe");
    writer.unsigned_integer(use.universe);
    writer.key("uses");
    writer.begin_array();
    for (const model::ChannelUse& channel : use.uses) {
        writer.begin_object();
        writer.key("fixture");
        write_id(writer, channel.fixture);
        writer.key("start");
        writer.unsigned_integer(channel.start);
        writer.key("end");
        writer.unsigned_integer(channel.end);
        writer.end_object();
    }
    writer.end_array();
    writer.key("last_address");
    writer.unsigned_integer(use.last_address);
    writer.end_object();
}

// Names both fixtures, "a" and "b", and the channel range from start to end that they share within
// one universe of one target.
void write_overlap(json::Writer& writer, const model::Overlap& overlap) {
    writer.begin_object();
    writer.key("target");
    write_target(writer, overlap.target);
    writer.key("universe");
    writer.unsigned_integer(overlap.universe);
    writer.key("a");
    write_id(writer, overlap.a);
    writer.key("b");
    write_id(writer, overlap.b);
    writer.key("start");
    writer.unsigned_integer(overlap.start);
    writer.key("end");
    writer.unsigned_integer(overlap.end);
    writer.end_object();
}

}  // namespace

void write_project_json(json::Writer& writer, const model::Project& project) {
    json::Codec<model::Project>::write(writer, project);
}

// All four arrays are always written, even when empty, in the order universes, overlaps, errors,
// unpatched. Each error pairs a fixture id with a nested error object. Unpatched fixtures appear
// only as bare id strings.
void write_patch_report(json::Writer& writer, const model::PatchReport& report) {
    writer.begin_object();
    writer.key("universes");
    writer.begin_array();
    for (const model::UniverseUse& use : report.universes) {
        write_universe_use(writer, use);
    }
    writer.end_array();
    writer.key("overlaps");
    writer.begin_array();
    for (const model::Overlap& overlap : report.overlaps) {
        write_overlap(writer, overlap);
    }
    writer.end_array();
    writer.key("errors");
    writer.begin_array();
    for (const model::FixturePatchError& error : report.errors) {
        writer.begin_object();
        writer.key("fixture");
        write_id(writer, error.fixture);
        writer.key("error");
        write_patch_error(writer, error.error);
        writer.end_object();
    }
    writer.end_array();
    writer.key("unpatched");
    writer.begin_array();
    for (const model::Id& id : report.unpatched) {
        write_id(writer, id);
    }
    writer.end_array();
    writer.end_object();
}

}  // namespace quillmark::app
