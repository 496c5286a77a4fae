/*
 * Builds the view the page receives after each command: a snapshot of the live rig and test state
 * plus the unmarked problem text. build_view takes the state lock and, while holding it, the
 * problem lock. write_view then emits everything as compact JSON with a fixed key order.
 */
#include "quillmark/app/view.hpp"

#include "quillmark/app/rig_test_records_json.hpp"
#include "quillmark/app/view_json.hpp"
#include "quillmark/keypad.hpp"
#include "quillmark/rig_json.hpp"
#include "varnel/json/writer.hpp"

namespace quillmark::app {

namespace json = varnel::json;

View snapshot_view(const LiveState& live, std::optional<std::string> problem) {
    View view;
    view.universes = varnel::model::build_patch_report(live.rig.project);
    view.project = live.rig.project;
    view.speed = live.rig.speed;
    view.output = live.rig.output;
    view.source = live.test.source;
    view.check = live.test.check;
    view.held.reserve(live.test.held.size());
    // Held levels are flattened to (universe, channel, level) triples, later written as
    // three-element arrays.
    live.test.held.for_each([&](ChannelAddress channel, std::uint8_t level) {
        view.held.push_back(HeldLevel{channel.universe, channel.channel, level});
    });
    // A keypad universe of 0 is shown as 1; for example 0 gives 1 and 3 stays 3.
    view.keypad_universe = live.test.keypad_universe == 0 ? 1 : live.test.keypad_universe;
    view.problem = std::move(problem);
    return view;
}

View build_view(App& app) {
    auto live = app.output.shared()->state.lock();
    std::optional<std::string> problem;
    {
        auto text = app.problem.lock();
        // A marked problem text is left out, so the view shows null.
        if (!text.marked()) {
            problem = *text;
        }
    }
    return snapshot_view(*live, std::move(problem));
}

base::Result<std::string> write_view(View view) {
    json::Writer writer(json::Layout::Compact);
    // A fixture and its patch take about 400 bytes.
    writer.reserve(4096 + 450 * view.project.fixtures.size());
    writer.begin_object();
    writer.key("project");
    write_project_json(writer, view.project);
    writer.key("universes");
    write_patch_report(writer, view.universes);
    writer.key("speed");
    writer.f32(view.speed);
    writer.key("output");
    json::Codec<OutputSettings>::write(writer, view.output);
    writer.key("source");
    write_source(writer, view.source);
    writer.key("check");
    write_check(writer, view.check);
    writer.key("held");
    writer.begin_array();
    for (const HeldLevel& held : view.held) {
        writer.begin_array();
        writer.unsigned_integer(held.universe);
        writer.unsigned_integer(held.channel);
        writer.unsigned_integer(held.level);
        writer.end_array();
    }
    writer.end_array();
    writer.key("keypad_universe");
    writer.unsigned_integer(view.keypad_universe);
    writer.key("problem");
    // With no problem the key is still written, holding null.
    if (view.problem) {
        writer.string(*view.problem);
    } else {
        writer.null();
    }
    writer.end_object();
    return writer.take();
}

}  // namespace quillmark::app
