// What a poll costs the thread that receives it: `output_status` and `preview` answered by the
// core's arrival hook on the fake host, as the bridge's server thread or the window's GTK thread
// answers them, while the rainbow chase runs on 500 and 4,000 universes (one 170-pixel RGB strip
// each). The status is published by the real output loop over recording sockets, outside the
// timed part. A preview poll is timed on a tick no poll has asked for yet and on one that was
// asked for already (the page's polls and other clients' of the same tick). Pin it to one core:
// taskset -c 1 build/release/bench/bench_poll_answer
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "output_bench_rig.hpp"
#include "quillmark/app/app_state.hpp"
#include "quillmark/app/command_arrival.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/output_loop.hpp"
#include "quillmark/rig_lock.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/shared_output_exchange.hpp"
#include "quillmark/testing/fake_host.hpp"
#include "sacn/sender.hpp"
#include "udp/testing/recording_udp_socket.hpp"

namespace {

using namespace quillmark;
using namespace quillmark::bench;

// Senders on recording sockets, so the loop publishes what it would on the wire.
class RecordingOpener final : public SenderOpener {
  public:
    std::shared_ptr<udp::testing::DatagramLog> log = std::make_shared<udp::testing::DatagramLog>();

    base::Result<sacn::SacnSender> open_sacn(sacn::SacnConfig config) override {
        return sacn::SacnSender(std::move(config),
                                std::make_unique<udp::testing::RecordingUdpSocket>(log));
    }
    base::Result<artnet::ArtnetSender> open_artnet(std::optional<udp::Ipv4Address> artnet_to,
                                                   bool artnet_from_one) override {
        return artnet::ArtnetSender(std::make_unique<udp::testing::RecordingUdpSocket>(log),
                                    artnet_to, artnet_from_one);
    }
};

// The core over a running chase with the output loop stepped by hand.
class PolledOutput {
  public:
    explicit PolledOutput(std::int64_t universes)
        : shared_(std::make_shared<SharedOutput>(strips(universes, ChaseKind::rainbow))),
          exchange_(*shared_),
          loop_(clock_, opener_, exchange_) {
        host_.states().emplace<app::App>(std::nullopt, RigLock{},
                                         OutputHandle(shared_, std::thread()), std::nullopt);
        loop_.start(cid_);
        tick();  // opens the sender and builds the cache
    }

    void tick() {
        clock_.time += kTickPeriod;
        loop_.tick();
        opener_.log->datagrams.clear();
    }

    // The poll as it arrives; the size of its answer.
    std::size_t poll(const char* name) {
        std::size_t bytes = 0;
        app::Request request{name, app::Args{"{}"}, app::Responder([&bytes](app::Answer answer) {
                                 bytes = answer.text().size();
                                 benchmark::DoNotOptimize(answer.text().data());
                             })};
        if (!app::on_command_arrival(host_, request, settings_)) {
            return 0;
        }
        return bytes;
    }

  private:
    testing::FakeHost host_;
    app::CoreSettings settings_;
    std::shared_ptr<SharedOutput> shared_;
    SteppedClock clock_;
    RecordingOpener opener_;
    CidSource cid_;
    SharedOutputExchange exchange_;
    OutputLoop loop_;
};

void BM_StatusPoll(benchmark::State& state) {
    PolledOutput output(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = output.poll("output_status");
    }
    if (bytes == 0) {
        state.SkipWithError("output_status was not answered");
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

// range(1): 1 when every poll comes on a fresh tick, 0 when the tick was polled before.
void BM_PreviewPoll(benchmark::State& state) {
    PolledOutput output(state.range(0));
    const bool fresh = state.range(1) != 0;
    std::size_t bytes = output.poll("preview");
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            output.tick();
            state.ResumeTiming();
        }
        bytes = output.poll("preview");
    }
    if (bytes == 0) {
        state.SkipWithError("preview was not answered");
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_StatusPoll)
    ->Arg(500)
    ->Arg(4000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PreviewPoll)
    ->ArgsProduct({{500, 4000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
