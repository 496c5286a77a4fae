// Building and sending one frame of many universes by sACN and by Art-Net on loopback; the time
// per frame is to be set against the 25 ms a frame has at forty frames a second.
// Sends real datagrams: run it only inside tools/in-netns (it refuses to send otherwise).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "artnet/sender.hpp"
#include "dmx/universe_data.hpp"
#include "sacn/packets.hpp"
#include "sacn/sender.hpp"
#include "udp/testing/only_loopback.hpp"
#include "udp/udp_socket.hpp"

namespace {

// Accepts every datagram and drops it, so the build benchmarks time the sender's packet work
// without a system call; DoNotOptimize on the bytes keeps the compiler from discarding the work
// that built them.
class DiscardingSocket final : public udp::UdpSocket {
  public:
    quillmark::base::Result<void> send_to(const udp::Endpoint&,
                                          std::span<const std::uint8_t> bytes) override {
        benchmark::DoNotOptimize(bytes.data());
        return {};
    }
};

// One buffer of sacn::kMaxChannels bytes per universe, each filled with its own index cut to 8
// bits, so universe index 300 is filled with 44; a count of zero gives an empty frame.
std::vector<std::vector<std::uint8_t>> make_frame(std::int64_t universes) {
    std::vector<std::vector<std::uint8_t>> frame(static_cast<std::size_t>(universes));
    for (std::size_t u = 0; u < frame.size(); ++u) {
        frame[u].assign(sacn::kMaxChannels, static_cast<std::uint8_t>(u));
    }
    return frame;
}

// One fixed configuration for every sACN benchmark, so the build and send runs differ only in
// their socket.
sacn::SacnConfig config() {
    return sacn::SacnConfig{"Quillmark", sacn::Cid{0x42}, 1, 100};
}

// An item is one datagram, iterations times universes; kIsRate divides that count by the time and
// kInvert turns it into time per datagram, so 10 iterations of 600 universes in 0.06 s give 6000
// datagrams and 10 µs each.
void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["per_datagram"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The UniverseData entries only span the frame's buffers, so `frame` must outlive the view and
// must not be resized; index 0 becomes universe 1.
std::vector<dmx::UniverseData> frame_view(const std::vector<std::vector<std::uint8_t>>& frame) {
    std::vector<dmx::UniverseData> view;
    for (std::size_t u = 0; u < frame.size(); ++u) {
        view.push_back({static_cast<std::uint16_t>(u + 1), frame[u]});
    }
    return view;
}

// The frame is built before the timed loop, so only sending is measured; the first failure skips
// the run and returns before `report`, so a failed run reports no rate.
void sacn_frame(benchmark::State& state, sacn::SacnSender& sender) {
    auto frame = make_frame(state.range(0));
    for (auto _ : state) {
        for (std::size_t u = 0; u < frame.size(); ++u) {
            auto sent = sacn::send_sacn_universe(sender, static_cast<std::uint16_t>(u + 1),
                                                 frame[u], false);
            if (!sent) {
                state.SkipWithError(sent.message().c_str());
                return;
            }
        }
    }
    report(state);
}

void BM_SacnBuildFrame(benchmark::State& state) {
    sacn::SacnSender sender(config(), std::make_unique<DiscardingSocket>());
    sacn_frame(state, sender);
}

// The loopback check comes before the sender is opened, so no datagram is sent outside the
// namespace.
void BM_SacnSendFrame(benchmark::State& state) {
    if (!only_loopback_here()) {
        state.SkipWithError("run inside tools/in-netns: this sends multicast");
        return;
    }
    auto sender = sacn::open_sacn_sender(config());
    if (!sender) {
        state.SkipWithError(sender.message().c_str());
        return;
    }
    sacn_frame(state, *sender);
}

// The same datagrams through send_sacn_universes: one system call per 1,024 datagrams.
void BM_SacnSendFrameBatched(benchmark::State& state) {
    if (!only_loopback_here()) {
        state.SkipWithError("run inside tools/in-netns: this sends multicast");
        return;
    }
    auto sender = sacn::open_sacn_sender(config());
    if (!sender) {
        state.SkipWithError(sender.message().c_str());
        return;
    }
    auto frame = make_frame(state.range(0));
    // The view is built once outside the loop, so every iteration sends the same spans over the
    // same buffers.
    auto view = frame_view(frame);
    for (auto _ : state) {
        if (auto sent = sacn::send_sacn_universes(*sender, view); !sent) {
            state.SkipWithError(sent.message().c_str());
            return;
        }
    }
    report(state);
}

void artnet_frame(benchmark::State& state, artnet::ArtnetSender& sender) {
    auto frame = make_frame(state.range(0));
    for (auto _ : state) {
        for (std::size_t u = 0; u < frame.size(); ++u) {
            auto sent =
                artnet::send_artnet_universe(sender, static_cast<std::uint16_t>(u + 1), frame[u]);
            if (!sent) {
                state.SkipWithError(sent.message().c_str());
                return;
            }
        }
    }
    report(state);
}

void BM_ArtnetBuildFrame(benchmark::State& state) {
    // The same discarding socket as the sACN build benchmark, so both protocols are timed without
    // a system call.
    artnet::ArtnetSender sender(std::make_unique<DiscardingSocket>(), std::nullopt, false);
    artnet_frame(state, sender);
}

void BM_ArtnetSendFrameBatched(benchmark::State& state) {
    if (!only_loopback_here()) {
        state.SkipWithError("run inside tools/in-netns: this sends broadcast");
        return;
    }
    auto sender = artnet::open_artnet_sender(std::nullopt, false);
    if (!sender) {
        state.SkipWithError(sender.message().c_str());
        return;
    }
    auto frame = make_frame(state.range(0));
    auto view = frame_view(frame);
    for (auto _ : state) {
        if (auto sent = artnet::send_artnet_universes(*sender, view); !sent) {
            state.SkipWithError(sent.message().c_str());
            return;
        }
    }
    report(state);
}

void BM_ArtnetSendFrame(benchmark::State& state) {
    if (!only_loopback_here()) {
        state.SkipWithError("run inside tools/in-netns: this sends broadcast");
        return;
    }
    auto sender = artnet::open_artnet_sender(std::nullopt, false);
    if (!sender) {
        state.SkipWithError(sender.message().c_str());
        return;
    }
    artnet_frame(state, *sender);
}

}  // namespace

// Each benchmark runs twice, with frames of 600 and of 3000 universes, and is reported in
// milliseconds per frame.
BENCHMARK(BM_SacnBuildFrame)->Arg(600)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SacnSendFrame)->Arg(600)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SacnSendFrameBatched)->Arg(600)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtnetBuildFrame)->Arg(600)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtnetSendFrame)->Arg(600)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtnetSendFrameBatched)->Arg(600)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
