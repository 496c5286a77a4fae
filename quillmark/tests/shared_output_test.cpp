#include "quillmark/shared_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output_fakes.hpp"
#include "quillmark/shared_output_exchange.hpp"

namespace quillmark::testing {
namespace {

varnel::model::Fixture strip(std::uint32_t count, std::optional<varnel::model::Patch> patch) {
    varnel::model::Fixture fixture;
    fixture.def_id = "quillmark/strip";
    fixture.body = varnel::model::PixelBody{varnel::model::StripShape{count, 1.0f},
                                            varnel::model::ColorOrder::rgb};
    fixture.patch = patch;
    return fixture;
}

// A rig whose only output is one held channel, 1/1 at full.
LiveState held_rig() {
    LiveState live;
    live.rig.project.fixtures.push_back(strip(2, std::nullopt));
    live.test.held.set(ChannelAddress{1, 1}, 255);
    return live;
}

void mark(auto& mutex) {
    try {
        auto guard = mutex.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
}

TEST(SharedOutputExchange, RendersTheLiveStateAndBlanksThePreviewWithoutAFrame) {
    LiveState live;
    live.rig.project.fixtures.push_back(strip(2, std::nullopt));
    live.rig.output.priority = 42;
    SharedOutput shared(std::move(live));
    SharedOutputExchange exchange(shared);

    RenderedTick tick = exchange.render_tick(0.0);
    EXPECT_FALSE(tick.frame);
    EXPECT_EQ(tick.preview, std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(tick.settings.priority, 42);
    EXPECT_EQ(exchange.starting_settings().priority, 42);

    (*shared.state.lock()).test.held.set(ChannelAddress{1, 1}, 255);
    tick = exchange.render_tick(0.025);
    ASSERT_TRUE(tick.frame);
    EXPECT_EQ(tick.frame->universes.at(1)[0], 255);
}

TEST(SharedOutputExchange, MarkedMutexes) {
    LiveState live;
    live.rig.output.priority = 42;
    live.rig.output.artnet = true;
    SharedOutput shared(std::move(live));
    SharedOutputExchange exchange(shared);
    mark(shared.state);
    EXPECT_EQ(exchange.starting_settings(), OutputSettings{});
    EXPECT_EQ(exchange.render_tick(0.0).settings.priority, 42);  // ignored after the start

    mark(shared.status);
    exchange.publish_tick(PublishedTick{{1}, std::nullopt, {}, true, "failure"});
    EXPECT_EQ(*shared.status.lock(), OutputStatus{});
}

TEST(SharedOutputExchange, PreviewIsBuiltWhenAskedFromTheFrameTheTickSent) {
    LiveState live;
    live.rig.project.fixtures.push_back(strip(2, varnel::model::Patch{std::nullopt, 1, 1}));
    live.test.held.set(ChannelAddress{1, 1}, 10);
    SharedOutput shared(std::move(live));
    SharedOutputExchange exchange(shared);

    // Published, then the next tick rendered while the status still holds the first frame.
    auto publish = [&](double seconds) {
        RenderedTick tick = exchange.render_tick(seconds);
        EXPECT_TRUE(tick.preview.empty());  // nothing built on the tick itself
        PublishedTick published;
        published.preview_source = PreviewSource{tick.frame.shared(), tick.preview_layout};
        exchange.publish_tick(std::move(published));
    };
    publish(0.0);
    (*shared.state.lock()).test.held.set(ChannelAddress{1, 5}, 20);
    RenderedTick next = exchange.render_tick(0.025);
    EXPECT_EQ(preview_bytes(*shared.status.lock()), (std::vector<std::uint8_t>{10, 0, 0, 0, 0, 0}));

    // The rig changes after the last tick: the answer stays that tick's preview.
    publish(0.025);
    (*shared.state.lock()).rig.project.fixtures.clear();
    EXPECT_EQ(preview_bytes(*shared.status.lock()),
              (std::vector<std::uint8_t>{10, 0, 0, 0, 20, 0}));
}

// Fake sockets on the real clock; `log` sees every datagram once the thread has ended.
OutputDeps recording_deps(std::shared_ptr<udp::testing::DatagramLog>& log,
                          bool random_works = true) {
    OutputDeps deps;
    auto fake = std::make_unique<FakeOpener>();
    log = fake->log;
    deps.opener = std::move(fake);
    auto random = std::make_unique<FixedRandom>();
    random->works = random_works;
    deps.random = std::move(random);
    return deps;
}

// Waits until the output's universe 1 is on the air.
void wait_on_the_air(const OutputHandle& handle) {
    while (read_output_status(handle).universes.empty()) {
        std::this_thread::yield();
    }
}

// Once the thread is gone its log can be read: however many ticks ran, the stream opened with
// discovery and closed with three terminated packets.
void expect_one_stream_ended(udp::testing::DatagramLog& log) {
    std::vector<Wire> wires = take(log);
    ASSERT_GE(wires.size(), 5u);
    EXPECT_EQ(wires.front(), discovery({1}));
    std::uint8_t ends = static_cast<std::uint8_t>(wires.size() - 4);
    EXPECT_EQ(std::vector<Wire>(wires.end() - 3, wires.end()),
              (std::vector<Wire>{sacn_end(1, ends), sacn_end(1, ends + 1), sacn_end(1, ends + 2)}));
}

TEST(OutputHandle, StopEndsTheStreamsAndKeepsTheLastStatus) {
    std::shared_ptr<udp::testing::DatagramLog> log;
    auto started = start_output(held_rig(), recording_deps(log));
    ASSERT_TRUE(started);
    OutputHandle& handle = started.value();
    wait_on_the_air(handle);

    stop_output(handle);
    stop_output(handle);  // a second call returns at once
    expect_one_stream_ended(*log);

    OutputStatus status = read_output_status(handle);
    EXPECT_EQ(status.universes, std::vector<std::uint16_t>{1});
    EXPECT_EQ(status.preview, std::vector<std::uint8_t>(6, 0));
}

// Asked to stop, the thread ends its streams and lets go of the record by itself, with nobody
// waiting for it; the join after that returns at once.
TEST(OutputHandle, AStopRequestEndsTheStreamsWithoutAWait) {
    std::shared_ptr<udp::testing::DatagramLog> log;
    auto started = start_output(held_rig(), recording_deps(log));
    ASSERT_TRUE(started);
    OutputHandle& handle = started.value();
    wait_on_the_air(handle);

    request_output_stop(handle);
    while (handle.shared().use_count() > 1) {
        std::this_thread::yield();
    }
    stop_output(handle);
    expect_one_stream_ended(*log);
}

// The names of this process's threads, as `ps -L` shows them.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST(OutputHandle, TheThreadGoesByItsName) {
    std::shared_ptr<udp::testing::DatagramLog> log;
    auto started = start_output(held_rig(), recording_deps(log));
    ASSERT_TRUE(started);
    wait_on_the_air(started.value());
    const std::vector<std::string> names = thread_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "quillmark-out"), 1);
    stop_output(started.value());
}

TEST(OutputHandle, WithoutACidTheStatusStaysFresh) {
    std::shared_ptr<udp::testing::DatagramLog> log;
    auto started = start_output(held_rig(), recording_deps(log, false));
    ASSERT_TRUE(started);
    stop_output(started.value());
    EXPECT_EQ(read_output_status(started.value()), OutputStatus{});
    EXPECT_TRUE(log->datagrams.empty());
}

TEST(OutputHandle, MarkedStatusReadsEmpty) {
    std::shared_ptr<udp::testing::DatagramLog> log;
    auto started = start_output(held_rig(), recording_deps(log));
    ASSERT_TRUE(started);
    mark(started->shared()->status);
    EXPECT_EQ(read_output_status(started.value()), OutputStatus{});
}

}  // namespace
}  // namespace quillmark::testing
