/*
 * Tests the status JSON and the preview bytes the output hands to polls. apply_published_tick
 * folds a PublishedTick into an OutputStatus, replacing status_json only when the text would
 * change. SteppedOutput runs the real exchange and OutputLoop over fake clock, sockets and random,
 * one tick per call. The read_*_answer calls return shared pointers, and the tests compare those
 * pointers to show when an answer is reused. After the status mutex is marked, polls answer the
 * empty status.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output_fakes.hpp"
#include "quillmark/chase.hpp"
#include "quillmark/output_loop.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/shared_output_exchange.hpp"

namespace quillmark::testing {
namespace {

namespace model = varnel::model;

// The status with no universes, no error and no check.
constexpr char kEmptyStatus[] = R"({"universes":[],"error":null,"check":null})";

// The guard is held while the exception unwinds and the exception is swallowed. The tests below
// expect polls to answer the empty status after this.
void mark(auto& mutex) {
    try {
        auto guard = mutex.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
}

// Unlike the driver_rigs strip, this one gets no id or name, and its patch may be empty.
model::Fixture strip(std::uint32_t count, std::optional<model::Patch> patch) {
    model::Fixture fixture;
    fixture.def_id = "quillmark/strip";
    fixture.body = model::PixelBody{model::StripShape{count, 1.0f}, model::ColorOrder::rgb};
    fixture.patch = patch;
    return fixture;
}

PublishedTick tick_of(std::vector<std::uint16_t> universes, std::optional<CheckStep> check,
                      bool replace_error, std::optional<std::string> error) {
    PublishedTick tick;
    tick.universes = std::move(universes);
    tick.check = std::move(check);
    tick.replace_error = replace_error;
    tick.error = std::move(error);
    return tick;
}

// "Rewritten" is read from pointer identity: a tick that changes nothing keeps the same
// status_json pointer. With replace_error false the tick's error is ignored and the old one stays.
// A new check still rewrites the JSON. The check is written with its pixel as [index, total].
TEST(EncodedStatus, TheJsonIsWrittenAgainOnlyWhenWhatItShowsChanged) {
    const CheckStep step{"Strip 1 pixel 2", 1, 4, CheckPixel{2, 2}};
    struct Step {
        PublishedTick tick;
        bool rewritten;
        std::string json;
    };
    Step steps[] = {
        {tick_of({1, 2}, std::nullopt, true, std::nullopt), true,
         R"({"universes":[1,2],"error":null,"check":null})"},
        {tick_of({1, 2}, std::nullopt, true, std::nullopt), false,
         R"({"universes":[1,2],"error":null,"check":null})"},
        // The error is kept when the tick does not replace it.
        {tick_of({1, 2}, std::nullopt, false, "ignored"), false,
         R"({"universes":[1,2],"error":null,"check":null})"},
        {tick_of({1, 2}, std::nullopt, true, "Sending failed: \"x\""), true,
         R"({"universes":[1,2],"error":"Sending failed: \"x\"","check":null})"},
        {tick_of({1, 2}, step, false, std::nullopt), true,
         R"({"universes":[1,2],"error":"Sending failed: \"x\"",)"
         R"("check":{"label":"Strip 1 pixel 2","universe":1,"address":4,"pixel":[2,2]}})"},
        {tick_of({1, 2}, step, true, "Sending failed: \"x\""), false,
         R"({"universes":[1,2],"error":"Sending failed: \"x\"",)"
         R"("check":{"label":"Strip 1 pixel 2","universe":1,"address":4,"pixel":[2,2]}})"},
        {tick_of({2}, step, true, "Sending failed: \"x\""), true,
         R"({"universes":[2],"error":"Sending failed: \"x\"",)"
         R"("check":{"label":"Strip 1 pixel 2","universe":1,"address":4,"pixel":[2,2]}})"},
        {tick_of({}, std::nullopt, true, std::nullopt), true, kEmptyStatus},
    };
    OutputStatus status;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const std::shared_ptr<const std::string> before = status.status_json;
        apply_published_tick(status, std::move(steps[i].tick));
        ASSERT_TRUE(status.status_json) << i;
        EXPECT_EQ(status.status_json != before, steps[i].rewritten) << i;
        EXPECT_EQ(*status.status_json, steps[i].json) << i;
    }
}

// The real exchange driven tick by tick over recording sockets.
struct SteppedOutput {
    // The handle gets an empty std::thread, so no output thread runs; tick() drives the loop by
    // hand.
    explicit SteppedOutput(LiveState live)
        : shared(std::make_shared<SharedOutput>(std::move(live))),
          handle(shared, std::thread()),
          exchange(*shared),
          loop(clock, opener, exchange) {
        loop.start(random);
    }
    void tick() {
        // The clock moves one tick period before each loop tick.
        clock.time += kTickPeriod;
        loop.tick();
    }

    // Members are built in declaration order, so loop comes last, after the clock, opener and
    // exchange it is built from.
    std::shared_ptr<SharedOutput> shared;
    OutputHandle handle;
    FakeClock clock;
    FakeOpener opener;
    FixedRandom random;
    SharedOutputExchange exchange;
    OutputLoop loop;
};

// The 2-pixel strip gives a 6-byte preview, one byte per RGB channel. The held level 10 on address
// 1 is the first byte, and level 20 on address 5 is the fifth.
TEST(EncodedStatus, ThePreviewOfATickIsBuiltOnceForAllItsPolls) {
    LiveState live;
    live.rig.project.fixtures.push_back(strip(2, model::Patch{std::nullopt, 1, 1}));
    live.test.held.set(ChannelAddress{1, 1}, 10);
    SteppedOutput output(std::move(live));
    output.tick();

    const auto first = read_preview_answer(output.handle);
    EXPECT_EQ(*first, std::string("\x0a\0\0\0\0\0", 6));
    // The same pointer, so the second poll reused the first answer.
    EXPECT_EQ(read_preview_answer(output.handle), first);  // the same bytes, not built again
    EXPECT_EQ(*read_status_answer(output.handle), R"({"universes":[1],"error":null,"check":null})");

    (*output.shared->state.lock()).test.held.set(ChannelAddress{1, 5}, 20);
    output.tick();
    const auto second = read_preview_answer(output.handle);
    EXPECT_NE(second, first);
    EXPECT_EQ(*second, std::string("\x0a\0\0\0\x14\0", 6));
    // A new tick gives a new answer and leaves the earlier one's bytes as they were.
    EXPECT_EQ(*first, std::string("\x0a\0\0\0\0\0", 6));  // a poll's answer never changes
    EXPECT_EQ(std::vector<std::uint8_t>(second->begin(), second->end()),
              read_output_status(output.handle).preview);
}

// An unpatched strip gives no frame, so the preview is all zeros, 3 bytes per pixel. The same
// pointer serves every such tick until the pixel count changes.
TEST(EncodedStatus, FramelessTicksShareOneBlankAnswer) {
    LiveState live;
    live.rig.project.fixtures.push_back(strip(2, std::nullopt));
    SteppedOutput output(std::move(live));
    output.tick();
    const auto blank = read_preview_answer(output.handle);
    EXPECT_EQ(*blank, std::string(6, '\0'));
    output.tick();
    EXPECT_EQ(read_preview_answer(output.handle), blank);

    // Another pixel count, another blank.
    (*output.shared->state.lock()).rig.project.fixtures.push_back(strip(1, std::nullopt));
    output.tick();
    // 2 + 1 pixels give 9 zero bytes.
    EXPECT_EQ(*read_preview_answer(output.handle), std::string(9, '\0'));
}

// Before any tick the status is empty and the preview has no bytes. Once the mutex is marked,
// polls fall back to those answers even after a later tick.
TEST(EncodedStatus, BeforeTheFirstTickAndUnderAMarkedMutexThePollsAnswerTheEmptyStatus) {
    LiveState live;
    live.rig.project.fixtures.push_back(strip(2, model::Patch{std::nullopt, 1, 1}));
    live.test.held.set(ChannelAddress{1, 1}, 10);
    SteppedOutput output(std::move(live));
    EXPECT_EQ(*read_status_answer(output.handle), kEmptyStatus);
    EXPECT_EQ(*read_preview_answer(output.handle), "");

    output.tick();
    ASSERT_NE(*read_status_answer(output.handle), kEmptyStatus);
    mark(output.shared->status);
    EXPECT_EQ(*read_status_answer(output.handle), kEmptyStatus);
    EXPECT_EQ(*read_preview_answer(output.handle), "");
    output.tick();
    EXPECT_EQ(*read_status_answer(output.handle), kEmptyStatus);
}

}  // namespace
}  // namespace quillmark::testing
