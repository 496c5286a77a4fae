/*
 * Tests PageOrderGate, which holds a command carrying a page order until every command before it
 * by sequence number from the same page has arrived or its wait has run out. It also drops a late
 * command whose effects a safety action sent after it has already ended. Scripted steps drive the
 * gate with arrivals at set times, expiries and a release, and record what each call hands on or
 * drops. The last test drives PageOrder, which ends a wait without any later call and posts what
 * is due through a callback.
 */
#include "quillmark/shell/page_order.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace quillmark::shell {
namespace {

using namespace std::chrono_literals;
using Clock = PageOrderGate::Clock;

// As the core marks them: what a command does, and what a safety action ends.
constexpr std::uint32_t lights = 1;
// Bit flags, so one command may carry both, as Blackout's voids of lights | holds do.
constexpr std::uint32_t holds = 2;

// One scripted action on the gate; `effects` is what the command does, `voids` the effects it ends
// for commands sent before it.
struct Step {
    enum Op { arrive, expire, release } op;
    const char* label = "";  // the command's name, or the names `release` hands on
    const char* page = "p";  // none: a command without a page order
    // The command's place in its page's order; the cases start each page at 1.
    std::uint64_t seq = 0;
    std::uint32_t effects = 0;
    std::uint32_t voids = 0;
    // Offset from the fixed start at which the step happens.
    int at_ms = 0;
};

Step arrive(const char* label, std::uint64_t seq, int at_ms = 0, std::uint32_t effects = 0,
            std::uint32_t voids = 0, const char* page = "p") {
    return {Step::arrive, label, page, seq, effects, voids, at_ms};
}
// Only the time matters to an expiry.
Step expire(int at_ms) {
    return {Step::expire, "", "p", 0, 0, 0, at_ms};
}
// All other fields keep their defaults and go unused.
Step release() {
    return {Step::release};
}

struct Case {
    const char* what;
    std::vector<Step> steps;
    // What was handed on ("name") and what was dropped ("-name"), in that order.
    std::vector<std::string> out;
};

// Builds the routed request from the main window; its responder writes "label: body" into
// `answers`, which must outlive the request. A null page leaves the request with no order, so it
// passes the gate at once.
RoutedCommand command(const Step& step, std::vector<std::string>& answers) {
    app::Request request{
        step.label, app::Args{"{}", false},
        app::Responder([&answers, label = std::string(step.label)](app::Answer answer) {
            answers.push_back(label + ": " + answer.body);
        })};
    if (step.page != nullptr) {
        request.order = app::PageOrder{step.page, step.seq, step.effects, step.voids};
    }
    return {"main", std::move(request)};
}

TEST(PageOrderGate, KeepsEachPagesOrder) {
    const int wait_ms = 1000;
    // Worked example, the bounded wait: b (seq 2) arrives at 0, so its deadline is 0 + 1000; the
    // expiry at 999 hands nothing on and the one at 1000 hands on b, seq 1 counting as failed.
    // Then c (seq 3) at 1001 passes at once. In the Blackout case, keypad (holds) comes after
    // Blackout (seq 3) has run and is dropped. Line (seq 4) runs because Stop ends only lights,
    // and step (seq 2, lights) is dropped.
    const Case cases[] = {
        {"in order, each at once",
         {arrive("a", 1), arrive("b", 2), arrive("c", 3)},
         {"a", "b", "c"}},
        {"one that overtook waits for the one before it",
         {arrive("b", 2), arrive("c", 3), arrive("a", 1, 300)},
         {"a", "b", "c"}},
        {"the wait is bounded: the missing one is taken as failed",
         {arrive("b", 2, 0), expire(wait_ms - 1), expire(wait_ms), arrive("c", 3, wait_ms + 1)},
         {"b", "c"}},
        {"each gap waits from the arrival of the one behind it",
         {arrive("c", 3, 0), arrive("e", 5, 600), expire(wait_ms), expire(600 + wait_ms - 1),
          expire(600 + wait_ms)},
         {"c", "e"}},
        {"the missing ones may come in any order",
         {arrive("c", 3, 0), arrive("a", 1, 10), arrive("b", 2, 20)},
         {"a", "b", "c"}},
        {"once its wait is over, a missing one still coming runs out of its place",
         {arrive("c", 3, 0), arrive("a", 1, 10), expire(wait_ms), arrive("b", 2, wait_ms + 1)},
         {"a", "c", "b"}},
        {"a chase that comes after the Blackout sent after it has run is dropped",
         {arrive("blackout", 2, 0, 0, lights | holds), expire(wait_ms),
          arrive("chase", 1, wait_ms + 5, lights)},
         {"blackout", "-chase"}},
        {"a chase that comes while the Blackout waits runs before it",
         {arrive("blackout", 2, 0, 0, lights | holds), arrive("chase", 1, 200, lights)},
         {"chase", "blackout"}},
        {"a rig edit that comes after the Blackout still runs",
         {arrive("blackout", 2, 0, 0, lights | holds), expire(wait_ms),
          arrive("edit", 1, wait_ms + 5)},
         {"blackout", "edit"}},
        {"Blackout drops a late keypad line; Stop does not",
         {arrive("blackout", 3, 0, 0, lights | holds), expire(wait_ms),
          arrive("keypad", 1, wait_ms, holds), arrive("stop", 5, wait_ms, lights, lights),
          expire(2 * wait_ms), arrive("line", 4, 2 * wait_ms, holds),
          arrive("step", 2, 2 * wait_ms, lights)},
         {"blackout", "-keypad", "stop", "line", "-step"}},
        {"a safety action sent before the late one drops nothing",
         {arrive("stop", 1, 0, lights, lights), arrive("edit", 3, 0), expire(wait_ms),
          arrive("chase", 2, wait_ms, lights)},
         {"stop", "edit", "chase"}},
        {"a command after the late one that ends nothing drops nothing",
         {arrive("speed", 2, 0), expire(wait_ms), arrive("chase", 1, wait_ms, lights)},
         {"speed", "chase"}},
        {"a safety action that comes late itself still ends what was sent before it",
         {arrive("edit", 3, 0), expire(wait_ms), arrive("blackout", 2, wait_ms, 0, lights | holds),
          arrive("chase", 1, wait_ms, lights)},
         {"edit", "blackout", "-chase"}},
        {"pages are apart",
         {arrive("q2", 2, 0, 0, 0, "q"), arrive("p1", 1), arrive("q1", 1, 5, 0, 0, "q")},
         {"p1", "q1", "q2"}},
        {"a command without a page order passes at once",
         {arrive("b", 2), arrive("poll", 0, 0, 0, 0, nullptr), arrive("a", 1)},
         {"poll", "a", "b"}},
        {"at the exit everything held goes, in order, and later ones pass",
         {arrive("d", 4), arrive("b", 2), arrive("z", 3, 0, 0, 0, "q"), release(), arrive("f", 6)},
         {"b", "d", "z", "f"}},
    };
    // Each case gets a fresh gate with a one-second wait and its own answers.
    for (const Case& c : cases) {
        std::vector<std::string> answers;  // none asserted: what is handed on goes unanswered
        PageOrderGate gate{std::chrono::milliseconds(wait_ms)};
        // A default time point; every step's time is an offset from it.
        const Clock::time_point start{};
        std::vector<std::string> out;
        // Within one call, what ran is listed before what was dropped.
        auto note = [&](PageOrderGate::Due due) {
            for (auto& ran : due.run) {
                out.push_back(ran.request.name);
            }
            for (auto& dropped : due.dropped) {
                out.push_back("-" + dropped.request.name);
            }
        };
        for (const Step& step : c.steps) {
            const auto at = start + std::chrono::milliseconds(step.at_ms);
            switch (step.op) {
                case Step::arrive:
                    note(gate.take(command(step, answers), at));
                    break;
                case Step::expire:
                    note(gate.expire(at));
                    break;
                case Step::release:
                    // What release_all hands back is listed as run, in the order the gate returns
                    // it.
                    for (auto& held : gate.release_all()) {
                        out.push_back(held.request.name);
                    }
                    break;
            }
        }
        EXPECT_EQ(out, c.out) << c.what;
        // Every script must end with nothing held, so each gap is filled by an arrival or closed
        // by an expiry.
        EXPECT_FALSE(gate.next_deadline().has_value()) << c.what << ": something still waits";
    }
}

// q3 at 200 waits on q1 and q2 until 1200, and p2 at 500 waits on p1 until 1500. The earlier one
// is reported first; once its expiry hands on q3, the deadline moves to 1500.
TEST(PageOrderGate, TheNextDeadlineIsTheEarliestWait) {
    std::vector<std::string> answers;  // outlives the gate, which answers what it still holds
    PageOrderGate gate(1000ms);
    const Clock::time_point start{};
    EXPECT_FALSE(gate.next_deadline().has_value());
    (void)gate.take(command(arrive("q3", 3, 0, 0, 0, "q"), answers), start + 200ms);
    (void)gate.take(command(arrive("p2", 2), answers), start + 500ms);
    EXPECT_EQ(gate.next_deadline(), start + 1200ms);
    EXPECT_EQ(gate.expire(start + 1200ms).run.size(), 1u);
    EXPECT_EQ(gate.next_deadline(), start + 1500ms);
}

// The gate on real threads: a held command goes when its wait_ms ends, with no command after it to
// wake the gate; a dropped one answers as dropped.
TEST(PageOrder, EndsTheWaitOnItsOwnAndAnswersTheDropped) {
    // Declared before `order`, so it is destroyed after it.
    std::vector<std::string> answers;
    std::promise<RoutedCommand> posted;
    // The callback fulfils a single promise, so the test relies on only the Blackout being posted;
    // a second set_value would throw.
    PageOrder order(20ms, [&](RoutedCommand command) { posted.set_value(std::move(command)); });
    order.submit(command(arrive("blackout", 2, 0, 0, lights), answers));
    auto first = posted.get_future();
    // The bound keeps the test from hanging if the 20 ms wait never ends by itself.
    ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
    RoutedCommand blackout = first.get();
    EXPECT_EQ(blackout.request.name, "blackout");
    // Chase (seq 1, lights) comes after the Blackout (seq 2) that ends lights has already run, so
    // it is dropped and answered before submit returns.
    order.submit(command(arrive("chase", 1, 0, lights), answers));
    EXPECT_EQ(answers, std::vector<std::string>{"chase: " + std::string(app::unanswered_text)});
}

}  // namespace
}  // namespace quillmark::shell
