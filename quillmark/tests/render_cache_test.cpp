/*
 * Tests that the render cache and the output-inputs comparison count a project edit as mattering
 * exactly when it changes what rendering reads. One shared table of edits, each applied to a copy
 * of the same rig, records whether that edit should alter output. The first tests check
 * same_output_inputs in both directions and that output_inputs yields a copy without names that
 * still compares equal to its source. The cache tests render once, apply an edit, then compare a
 * render through the kept cache with a fresh uncached render and check whether the preview layout
 * pointer survived. The last test checks which parts a cache built with reusable_parts shares with
 * the cache it came from.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver_rigs.hpp"
#include "quillmark/chase.hpp"

namespace quillmark {
namespace {

using namespace quillmark::test;

// Strips in two colour orders over universe ends, a dimmer, a two-head fixture and an
// unpatched strip.
LiveState rig() {
    // The par starts as a dimmer and gets a mode of two heads and seven named channels; the edits
    // below reach into this channel list by position (1 and 2) and into its heads.
    model::Fixture par = dimmer(5, "Par");
    model::DmxMode& mode = std::get<model::DmxBody>(par.body).mode;
    mode.heads = {model::Position{}, model::Position{}};
    mode.channels = {{"Dim", model::DmxAttribute::intensity, false, 0, 0},
                     {"R1", model::DmxAttribute::red, false, 0, 1},
                     {"G1", model::DmxAttribute::green, false, 0, 1},
                     {"B1", model::DmxAttribute::blue, false, 0, 1},
                     {"R2", model::DmxAttribute::red, false, 0, 2},
                     {"G2", model::DmxAttribute::green, false, 0, 2},
                     {"B2", model::DmxAttribute::blue, false, 0, 2}};
    // The edit table addresses fixtures by their place in this list: 0 is "Long", 1 is "D", 2 is
    // the unpatched "Off", 3 is "W" and 4 is the par, so reordering it breaks every edit.
    return live_with({at(strip(1, "Long", 200), 2, 1), at(dimmer(2, "D"), 1, 5), strip(3, "Off", 7),
                      at(strip(4, "W", 20, model::ColorOrder::rgbw), 2, 31), at(par, 1, 100)});
}

// One project change: a label printed on failure, the change itself, and whether it must count as
// an output change.
struct Edit {
    std::string what;
    std::function<void(model::Project&)> apply;
    bool output_changes;
};

// Built once and shared by every test below. The false entries touch only names, ids, placement,
// rotation, pitch and the reshaping of a strip into a matrix of equal pixel count; the rest change
// what reaches output.
const std::vector<Edit>& edits() {
    static const std::vector<Edit> table = {
        {"rename", [](model::Project& p) { p.fixtures[0].name = "Renamed"; }, false},
        {"new id", [](model::Project& p) { p.fixtures[1].id.bytes[0] = 77; }, false},
        {"move", [](model::Project& p) { p.fixtures[0].origin.x = 3.5f; }, false},
        {"rotate", [](model::Project& p) { p.fixtures[3].rotation = 90.0f; }, false},
        {"pitch",
         [](model::Project& p) {
             // Pitch sets spacing only, so the pixels sent stay the same.
             std::get<model::StripShape>(std::get<model::PixelBody>(p.fixtures[0].body).shape)
                 .pitch = 2.0f;
         },
         false},
        {"mode and channel names",
         [](model::Project& p) {
             model::DmxMode& mode = std::get<model::DmxBody>(p.fixtures[4].body).mode;
             mode.name = "Other";
             mode.channels[0].name = "Master";
         },
         false},
        {"project name", [](model::Project& p) { p.name = "Show"; }, false},
        {"repatch universe", [](model::Project& p) { p.fixtures[0].patch->universe = 4; }, true},
        {"repatch address", [](model::Project& p) { p.fixtures[1].patch->address = 6; }, true},
        {"unpatch", [](model::Project& p) { p.fixtures[3].patch.reset(); }, true},
        {"patch the unpatched",
         [](model::Project& p) {
             // Gives the strip at index 2, which had no patch, a patch.
             p.fixtures[2].patch = model::Patch{std::nullopt, 3, 1};
         },
         true},
        {"colour order",
         [](model::Project& p) {
             std::get<model::PixelBody>(p.fixtures[0].body).color_order = model::ColorOrder::grb;
         },
         true},
        {"pixel count",
         [](model::Project& p) {
             // 171 pixels instead of the 200 the strip was made with.
             std::get<model::StripShape>(std::get<model::PixelBody>(p.fixtures[0].body).shape)
                 .count = 171;
         },
         true},
        {"count of an unpatched strip",
         [](model::Project& p) {
             // Marked as an output change even though this strip has no patch, so the comparison
             // also looks at pixel counts of fixtures that are not patched.
             std::get<model::StripShape>(std::get<model::PixelBody>(p.fixtures[2].body).shape)
                 .count = 8;
         },
         true},
        {"strip to matrix of the same size",
         [](model::Project& p) {
             // 20 by 10 is 200 pixels, the same as the strip's count of 200, which is why this
             // counts as no output change.
             std::get<model::PixelBody>(p.fixtures[0].body).shape = model::MatrixShape{20, 10};
         },
         false},
        {"channel attribute",
         [](model::Project& p) {
             std::get<model::DmxBody>(p.fixtures[4].body).mode.channels[1].attribute =
                 model::DmxAttribute::white;
         },
         true},
        {"fine flag",
         [](model::Project& p) {
             std::get<model::DmxBody>(p.fixtures[4].body).mode.channels[2].fine = true;
         },
         true},
        {"head count",
         [](model::Project& p) {
             // Adds a third head to the par's mode.
             std::get<model::DmxBody>(p.fixtures[4].body).mode.heads.emplace_back();
         },
         true},
        {"dimmer to strip",
         [](model::Project& p) {
             // Turns the dimmer into a one-pixel strip, which changes its body's kind.
             p.fixtures[1].body = model::PixelBody{model::StripShape{1, 1.0f}, {}};
         },
         true},
        {"reorder", [](model::Project& p) { std::swap(p.fixtures[0], p.fixtures[3]); }, true},
        {"remove", [](model::Project& p) { p.fixtures.pop_back(); }, true},
        {"add", [](model::Project& p) { p.fixtures.push_back(at(strip(9, "New", 3), 5, 1)); },
         true},
        {"to a controller",
         [](model::Project& p) {
             // A controller with an address, which the patch of fixture 0 then points at by id.
             model::Controller controller;
             controller.id.bytes[0] = 9;
             controller.name = "Node";
             controller.address = model::Ipv4Address{{127, 0, 0, 1}};
             p.controllers.push_back(controller);
             p.fixtures[0].patch->controller = controller.id;
         },
         true},
    };
    return table;
}

TEST(OutputInputs, OnlyWhatTheOutputReadsCounts) {
    // Each edit starts from an untouched copy of this project.
    const model::Project before = rig().rig.project;
    for (const Edit& edit : edits()) {
        model::Project after = before;
        edit.apply(after);
        // Checked both ways round, so the comparison must not depend on argument order.
        EXPECT_EQ(!same_output_inputs(before, after), edit.output_changes) << edit.what;
        EXPECT_EQ(!same_output_inputs(after, before), edit.output_changes) << edit.what;
        // The copy compares as the project it came from, and keeps no names.
        EXPECT_TRUE(same_output_inputs(output_inputs(after), after)) << edit.what;
        // output_inputs drops every fixture name, whatever the edit did.
        for (const model::Fixture& fixture : output_inputs(after).fixtures) {
            EXPECT_TRUE(fixture.name.empty()) << edit.what;
        }
    }
}

// Adds one controller, then changes only its name and after that only its address.
TEST(OutputInputs, ControllerNamesDoNotCountTheirAddressesDo) {
    model::Project a = rig().rig.project;
    model::Controller controller;
    controller.id.bytes[0] = 9;
    controller.address = model::Ipv4Address{{127, 0, 0, 1}};
    a.controllers.push_back(controller);
    model::Project b = a;
    b.controllers[0].name = "Renamed";
    EXPECT_TRUE(same_output_inputs(a, b));
    // An address present on one side and absent on the other must read as a difference.
    b.controllers[0].address.reset();
    EXPECT_FALSE(same_output_inputs(a, b));
}

// After every edit, a cache kept from before gives exactly the frame and the preview of a
// fresh render, and keeps what it built when the edit changes nothing the output reads.
TEST(RenderCache, EveryEditGivesTheFramesAndPreviewsOfAFreshRender) {
    // Each edit runs under two chase kinds, so the cached parts either kind reads get checked.
    for (ChaseKind kind : {ChaseKind::rgbw, ChaseKind::rainbow}) {
        for (const Edit& edit : edits()) {
            LiveState live = rig();
            live.test.source = SourceChase{kind};
            // A held channel value is set, so both renders compared carry it too.
            live.test.held.set(ChannelAddress{2, 40}, 7);
            RenderCache cache;
            // This first render fills the cache; the layout pointer is kept to tell later whether
            // it was rebuilt.
            ASSERT_TRUE(render_frame(live, 0.3, cache));
            const auto layout = cache.preview_layout();

            // The edit goes to the live project only after the cache was filled from the unedited
            // one.
            edit.apply(live.rig.project);
            EXPECT_EQ(cache.is_current_for(live.rig.project), !edit.output_changes) << edit.what;
            // Copied after the edit, so the uncached render sees the same project and test state
            // as the cached one.
            LiveState fresh = live;
            const auto kept = render_frame(live, 0.3, cache);
            const auto expected = render_frame(fresh, 0.3);
            ASSERT_TRUE(kept && expected);
            EXPECT_EQ(kept->frame, expected->frame) << edit.what;
            // Preview from the cached layout against a preview built straight from the edited
            // project.
            EXPECT_EQ(build_preview(kept->frame, *cache.preview_layout()),
                      build_preview(expected->frame, live.rig.project))
                << edit.what;
            // Pointer identity: the layout must be rebuilt exactly when the edit changes output.
            EXPECT_EQ(cache.preview_layout() == layout, !edit.output_changes) << edit.what;
        }
    }
}

TEST(RenderCache, BuiltForACopyFitsTheProjectItWasCopiedFrom) {
    LiveState live = rig();
    live.test.source = SourceChase{ChaseKind::white};
    // Built from the name-free copy yet current for the named project, because names are not
    // output inputs.
    RenderCache cache = RenderCache::built_for(output_inputs(live.rig.project));
    EXPECT_TRUE(cache.is_current_for(live.rig.project));
    const auto layout = cache.preview_layout();
    ASSERT_NE(layout, nullptr);
    LiveState fresh = live;
    EXPECT_EQ(render_frame(live, 0.1, cache)->frame, render_frame(fresh, 0.1)->frame);
    // The layout built up front is used as it is, so rendering replaces nothing.
    EXPECT_EQ(cache.preview_layout(), layout);  // nothing rebuilt by the render
    // A default-constructed cache is current for no project here.
    EXPECT_FALSE(RenderCache().is_current_for(live.rig.project));
}

// A cache built for an edit keeps the memory of the parts that come out the same, so the tick
// after the edit reads what the ticks before read; what differs is built anew, and the frames
// are those of a fresh render either way.
TEST(RenderCache, BuiltForAnEditSharesThePartsThatComeOutTheSame) {
    // Each case states whether the blank part and the rainbow offsets part should come out shared
    // with the cache built before the edit.
    struct Case {
        std::string what;
        std::function<void(model::Project&)> apply;
        bool same_blank;
        bool same_offsets;
    };
    // Moving an address within universe 2 keeps blank shared; a move to universe 9 does not; one
    // pixel more (201) changes only the offsets.
    const Case cases[] = {
        {"move within its universe", [](model::Project& p) { p.fixtures[0].patch->address = 2; },
         true, true},
        {"move to another universe", [](model::Project& p) { p.fixtures[0].patch->universe = 9; },
         false, true},
        {"more pixels",
         [](model::Project& p) {
             std::get<model::StripShape>(std::get<model::PixelBody>(p.fixtures[0].body).shape)
                 .count = 201;
         },
         true, false},
    };
    for (const Case& c : cases) {
        LiveState live = rig();
        live.test.source = SourceChase{ChaseKind::rainbow};
        // Built without prior parts; its parts are then offered to the cache built after the edit.
        const RenderCache before = RenderCache::built_for(live.rig.project);
        c.apply(live.rig.project);
        RenderCache after = RenderCache::built_for(live.rig.project, before.reusable_parts());
        EXPECT_EQ(after.reusable_parts().blank == before.reusable_parts().blank, c.same_blank)
            << c.what;
        EXPECT_EQ(after.reusable_parts().rainbow_offsets == before.reusable_parts().rainbow_offsets,
                  c.same_offsets)
            << c.what;
        LiveState fresh = live;
        // Whatever got shared, the frame must equal a fresh uncached render.
        EXPECT_EQ(render_frame(live, 0.3, after)->frame, render_frame(fresh, 0.3)->frame) << c.what;
    }
}

}  // namespace
}  // namespace quillmark
