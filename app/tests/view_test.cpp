/*
 * Tests the JSON the state command answers and the poll commands output_status and preview. Views
 * are compared byte for byte, covering the project, the patch report, speed, output settings, test
 * source, check, held levels, keypad universe and problem text. The output tests publish a
 * PublishedTick into the shared status as the output thread would, then read it back through the
 * commands. Two tests hold a lock while an exception leaves its scope and expect the empty answer
 * afterwards.
 */
#include <gtest/gtest.h>

#include "core_fixture.hpp"
#include "quillmark/app/view.hpp"
#include "quillmark/app/view_json.hpp"
#include "quillmark/chase.hpp"
#include "quillmark/check.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/output_loop.hpp"
#include "quillmark/rig_test_state.hpp"

namespace quillmark::app {
namespace {

namespace model = varnel::model;
using testing::Core;

TEST(View, EmptyRigHasEveryKey) {
    Core core(std::nullopt);
    // With the core built from std::nullopt, problem carries the text about having no folder to
    // save in; every other key shows its empty or default value.
    EXPECT_EQ(
        core.view("state"),
        R"({"project":{"format_version":1,"name":"Quillmark","controllers":[],"fixtures":[],)"
        R"("groups":[],"layers":[],"timelines":[],"triggers":[],"media":[],)"
        R"("canvas":{"grid":0.5,"snap":true,"pixel_size":0.6,"background":null}},)"
        R"("universes":{"universes":[],"overlaps":[],"errors":[],"unpatched":[]},)"
        R"("speed":1.0,)"
        R"("output":{"sacn":true,"priority":100,"artnet":false,"artnet_to":null,"artnet_from_one":false},)"
        R"("source":{"type":"off"},)"
        R"("check":{"mode":"pixel","color":"all","level":100.0,"pixel":0,"universe":1,"address":1},)"
        R"("held":[],"keypad_universe":1,)"
        R"("problem":"Can't find a folder to save the rig in"})");
}

TEST(View, SmallRigByteForByte) {
    Core core(std::nullopt);
    core.view("fixture_add", R"({"dimmer":false,"count":2})");
    core.view("fixture_add", R"({"dimmer":true})");
    core.view("fixture_add", R"({"dimmer":true})");
    core.view("fixtures_patch",
              R"({"ids":["00000000-0000-4000-8000-000000000001"],"universe":1,"address":1})");
    core.view("fixtures_patch",
              R"({"ids":["00000000-0000-4000-8000-000000000003"],"universe":1,"address":8})");
    // Sets fields that no command here reaches directly, including held levels given out of order.
    core.edit([](LiveState& live) {
        live.rig.speed = 2.5f;
        live.rig.output.artnet_to = model::Ipv4Address{{192, 168, 1, 20}};
        live.test.source = SourceChase{ChaseKind::rgbw};
        live.test.check.level = 12.5f;
        live.test.held.set({2, 1}, 255);
        live.test.held.set({1, 5}, 10);
        live.test.held.set({1, 3}, 0);
        live.test.keypad_universe = 7;
    });
    *core.app().problem.lock() = "a \"quoted\"\nline";
    const std::string strip =
        R"({"id":"00000000-0000-4000-8000-000000000001","name":"Strip 1","def_id":"quillmark/strip",)"
        R"("body":{"type":"pixels","shape":{"shape":"strip","count":2,"pitch":1.0},"color_order":"rgbw"},)"
        R"("origin":{"x":0.0,"y":0.0,"z":0.0},"rotation":0.0,)"
        R"("patch":{"controller":null,"universe":1,"address":1}})";
    const std::string dimmer2 =
        R"({"id":"00000000-0000-4000-8000-000000000002","name":"Dimmer 1","def_id":"quillmark/dimmer",)"
        R"("body":{"type":"dmx","mode":{"name":"Dimmer","channels":[{"name":"Dimmer","attribute":"intensity","fine":false,"default":0,"head":0}],"heads":[]}},)"
        R"("origin":{"x":0.0,"y":0.0,"z":0.0},"rotation":0.0,"patch":null})";
    const std::string dimmer3 =
        R"({"id":"00000000-0000-4000-8000-000000000003","name":"Dimmer 2","def_id":"quillmark/dimmer",)"
        R"("body":{"type":"dmx","mode":{"name":"Dimmer","channels":[{"name":"Dimmer","attribute":"intensity","fine":false,"default":0,"head":0}],"heads":[]}},)"
        R"("origin":{"x":0.0,"y":0.0,"z":0.0},"rotation":0.0,)"
        R"("patch":{"controller":null,"universe":1,"address":8}})";
    // The RGBW strip of two pixels takes addresses 1 to 8, so the dimmer at 8 shows as an 8 to 8
    // overlap, and the unpatched dimmer is listed. Held levels come out sorted by universe then
    // address, with a level of 0 still listed.
    EXPECT_EQ(
        core.view("state"),
        R"({"project":{"format_version":1,"name":"Quillmark","controllers":[],"fixtures":[)" +
            strip + "," + dimmer2 + "," + dimmer3 +
            R"(],"groups":[],"layers":[],"timelines":[],"triggers":[],"media":[],)"
            R"("canvas":{"grid":0.5,"snap":true,"pixel_size":0.6,"background":null}},)"
            R"("universes":{"universes":[{"target":{"type":"multicast"},"universe":1,"uses":[)"
            R"({"fixture":"00000000-0000-4000-8000-000000000001","start":1,"end":8},)"
            R"({"fixture":"00000000-0000-4000-8000-000000000003","start":8,"end":8}],"last_address":8}],)"
            R"("overlaps":[{"target":{"type":"multicast"},"universe":1,)"
            R"("a":"00000000-0000-4000-8000-000000000001","b":"00000000-0000-4000-8000-000000000003","start":8,"end":8}],)"
            R"("errors":[],"unpatched":["00000000-0000-4000-8000-000000000002"]},)"
            R"("speed":2.5,)"
            R"("output":{"sacn":true,"priority":100,"artnet":false,"artnet_to":"192.168.1.20","artnet_from_one":false},)"
            R"("source":{"type":"chase","chase":"rgbw"},)"
            R"("check":{"mode":"pixel","color":"all","level":12.5,"pixel":0,"universe":1,"address":1},)"
            R"("held":[[1,3,0],[1,5,10],[2,1,255]],"keypad_universe":7,)"
            R"("problem":"a \"quoted\"\nline"})");
}

// Control characters and non-ASCII text come out as in the bridge's error answers.
TEST(View, AProblemTextIsEscapedLikeEveryOtherString) {
    Core core(std::nullopt);
    *core.app().problem.lock() =
        "a\bb\fc\x01"
        "d\xc3\xa9";
    const std::string view = core.view("state");
    EXPECT_TRUE(view.ends_with(R"(,"problem":"a\bb\fc\u0001dé"})")) << view;
}

TEST(View, PatchErrorsAndUnicastTargets) {
    model::PatchReport report;
    // A unicast universe with no uses, so last_address is 0 and the target prints its address.
    report.universes.push_back({model::UnicastTarget{{{10, 0, 0, 2}}}, 3, {}, 0});
    const model::Id id{};
    report.errors = {{id, model::InvalidStart{0, 5}},
                     {id, model::DoesNotFit{1, 510, 4}},
                     {id, model::PastLastUniverse{}},
                     {id, model::TooWide{600}}};
    // write_patch_report is called directly, to cover each error variant's type name and fields.
    varnel::json::Writer writer(varnel::json::Layout::Compact);
    write_patch_report(writer, report);
    const std::string zero = "\"00000000-0000-0000-0000-000000000000\"";
    EXPECT_EQ(
        writer.text(),
        R"({"universes":[{"target":{"type":"unicast","address":"10.0.0.2"},"universe":3,"uses":[],"last_address":0}],)"
        R"("overlaps":[],"errors":[)"
        R"({"fixture":)" +
            zero +
            R"(,"error":{"type":"invalid_start","universe":0,"address":5}},)"
            R"({"fixture":)" +
            zero +
            R"(,"error":{"type":"does_not_fit","universe":1,"address":510,"footprint":4}},)"
            R"({"fixture":)" +
            zero +
            R"(,"error":{"type":"past_last_universe"}},)"
            R"({"fixture":)" +
            zero + R"(,"error":{"type":"too_wide","footprint":600}}],"unpatched":[]})");
}

TEST(View, AMarkedProblemMutexShowsNoProblem) {
    Core core(std::nullopt);
    // The lock is held while the exception leaves its scope, which marks the mutex; the view must
    // then show no problem rather than fail.
    try {
        auto problem = core.app().problem.lock();
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(build_view(core.app()).problem, std::nullopt);
}

// What the output thread does once a tick.
void publish(Core& core, PublishedTick tick) {
    auto status = core.app().output.shared()->status.lock();
    apply_published_tick(*status, std::move(tick));
}

TEST(OutputStatusCommand, AnswersTheLastPublishedStatus) {
    Core core(std::nullopt);
    // Before any tick is published, status reads as empty and preview as zero bytes.
    EXPECT_EQ(core.send("output_status"),
              (Answer{Answer::Kind::json, R"({"universes":[],"error":null,"check":null})"}));
    EXPECT_EQ(core.send("preview"), (Answer{Answer::Kind::bytes, ""}));
    PublishedTick tick;
    tick.universes = {1, 7};
    // replace_error true lets this tick set the error text.
    tick.replace_error = true;
    tick.error = "Can't open the network for sACN: \"no\"";
    tick.check = CheckStep{"Strip 1 pixel 3", 1, 7, CheckPixel{3, 60}};
    tick.preview = {1, 2, 3, 0, 255, 0};
    publish(core, tick);
    EXPECT_EQ(
        core.send("output_status"),
        (Answer{
            Answer::Kind::json,
            R"({"universes":[1,7],"error":"Can't open the network for sACN: \"no\"",)"
            R"("check":{"label":"Strip 1 pixel 3","universe":1,"address":7,"pixel":[3,60]}})"}));
    EXPECT_EQ(core.send("preview"),
              (Answer{Answer::Kind::bytes, std::string("\x01\x02\x03\x00\xff\x00", 6)}));
    // With replace_error false the earlier error stays, while the check is replaced and a missing
    // pixel prints as null.
    tick.replace_error = false;
    tick.check = CheckStep{"1/9", 1, 9, std::nullopt};
    publish(core, tick);
    EXPECT_EQ(core.send("output_status")->body,
              R"({"universes":[1,7],"error":"Can't open the network for sACN: \"no\"",)"
              R"("check":{"label":"1/9","universe":1,"address":9,"pixel":null}})");
}

TEST(PreviewCommand, AnswersThePixelsOfTheFrameTheTickSent) {
    Core core(std::nullopt);
    core.view("fixture_add", R"({"dimmer":false,"count":2})");
    core.view("fixture_add", R"({"dimmer":true})");
    core.view("fixtures_patch",
              R"({"ids":["00000000-0000-4000-8000-000000000001"],"universe":1,"address":1})");
    core.view("fixtures_patch",
              R"({"ids":["00000000-0000-4000-8000-000000000002"],"universe":2,"address":3})");
    // The strip is RGBW, four channels a pixel; the dimmer is one grey pixel.
    auto frame = std::make_shared<Frame>();
    frame->universes[1].fill(0);
    frame->universes[1][0] = 9;
    frame->universes[1][5] = 200;
    frame->universes[2].fill(0);
    frame->universes[2][2] = 77;
    PublishedTick tick;
    tick.preview_source = PreviewSource{frame, std::make_shared<const PreviewLayout>(
                                                   build_preview_layout(core.live().rig.project))};
    publish(core, tick);
    EXPECT_EQ(core.send("preview"),
              (Answer{Answer::Kind::bytes, std::string("\x09\0\0\0\xc8\0\x4d\x4d\x4d", 9)}));
}

TEST(PollCommands, AMarkedStatusMutexAnswersTheEmptyStatus) {
    Core core(std::nullopt);
    PublishedTick tick;
    tick.universes = {3};
    tick.preview = {1, 2, 3};
    publish(core, tick);
    // Marks the status mutex the same way, after a tick was published, so the answers below cannot
    // come from that tick.
    try {
        auto status = core.app().output.shared()->status.lock();
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(core.send("output_status"),
              (Answer{Answer::Kind::json, R"({"universes":[],"error":null,"check":null})"}));
    EXPECT_EQ(core.send("preview"), (Answer{Answer::Kind::bytes, ""}));
}

}  // namespace
}  // namespace quillmark::app
