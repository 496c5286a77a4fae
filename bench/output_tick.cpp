// One whole output tick, as the output thread runs it: render the chase (1,000 to 8,000
// universes, one 170-pixel RGB strip each), map it to DMX, build the preview on the ticks the
// page asks for it (15 of every 40), and send every universe by sACN on lo. Next to it, a plain
// sendmmsg loop (batches of 64) of the same datagrams, so the cost per packet can be set against
// the floor the kernel leaves. Reports CPU per tick and per 1,000 packets.
// Sends real datagrams: run it only inside tools/in-netns (it refuses to send otherwise).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "output_bench_rig.hpp"
#include "quillmark/chase.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/output_loop.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/shared_output_exchange.hpp"
#include "sacn/packets.hpp"
#include "udp/testing/only_loopback.hpp"

namespace {

using namespace quillmark;
using namespace quillmark::bench;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void report(benchmark::State& state, double cpu, std::int64_t ticks) {
    const double packets = double(ticks) * double(state.range(0));
    state.counters["cpu_ms_per_tick"] = 1e3 * cpu / double(ticks);
    state.counters["cpu_ms_per_1000_packets"] = 1e6 * cpu / packets;
}

void whole_tick(benchmark::State& state, ChaseKind kind) {
    if (!only_loopback_here()) {
        state.SkipWithError("run inside tools/in-netns: this sends multicast");
        return;
    }
    SharedOutput shared(strips(state.range(0), kind));
    SharedOutputExchange exchange(shared);
    SteppedClock clock;
    NetworkSenderOpener opener;
    CidSource cid;
    OutputLoop loop(clock, opener, exchange);
    loop.start(cid);
    loop.tick();  // opens the sender, builds what the rig allows to keep
    std::int64_t ticks = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = thread_cpu_seconds();
        clock.time += kTickPeriod;
        loop.tick();
        // The page asks for the preview about 15 times a second; its first poll of a tick
        // builds it.
        if (ticks % 8 < 3) {
            std::shared_ptr<const PreviewAnswer> answer = shared.status.lock()->preview_answer;
            benchmark::DoNotOptimize(answer->bytes()->data());
        }
        cpu += thread_cpu_seconds() - before;
        ++ticks;
    }
    if (!loop.links().sacn_sender) {
        state.SkipWithError("the sACN sender did not open");
        return;
    }
    report(state, cpu, ticks);
}

void BM_TickWhite(benchmark::State& state) {
    whole_tick(state, ChaseKind::white);
}
void BM_TickRgbw(benchmark::State& state) {
    whole_tick(state, ChaseKind::rgbw);
}
void BM_TickRainbow(benchmark::State& state) {
    whole_tick(state, ChaseKind::rainbow);
}

// The tick's work under the state mutex alone, without the sockets: where the user-space time
// of the ticks above goes.
void BM_RenderOnly(benchmark::State& state) {
    LiveState live = strips(state.range(0), static_cast<ChaseKind>(state.range(1)));
    RenderCache cache;
    RenderedFrame rendered;
    render_frame_into(live, 0.025, cache, rendered);  // builds what the rig allows to keep
    for (auto _ : state) {
        benchmark::DoNotOptimize(render_frame_into(live, 0.025, cache, rendered));
    }
    state.counters["cpu_ms_per_1000_universes"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same datagrams the rainbow tick sends, built once, sent by sendmmsg 64 at a time from a
// socket set up as the sender's (multicast TTL 1, loopback on, and with the second argument 1
// "don't fragment" as the sender's socket sets it; 0 leaves the kernel's default).
void BM_PlainSendmmsg(benchmark::State& state) {
    if (!only_loopback_here()) {
        state.SkipWithError("run inside tools/in-netns: this sends multicast");
        return;
    }
    LiveState live = strips(state.range(0), ChaseKind::rainbow);
    const auto rendered = render_frame(live, 0.1);
    const sacn::Cid cid{0x42};
    std::vector<std::array<std::uint8_t, sacn::data_layout::kFullSize>> packets;
    std::vector<std::size_t> lengths;
    std::vector<sockaddr_in> to;
    for (const auto& [universe, bytes] : rendered->frame.universes) {
        packets.emplace_back();
        lengths.push_back(sacn::build_sacn_data_packet(packets.back(), cid, "Quillmark", 100,
                                                       universe, 0, false, bytes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(5568);
        const std::uint32_t group = (239u << 24) | (255u << 16) | universe;
        address.sin_addr.s_addr = htonl(group);
        to.push_back(address);
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int ttl = 1, loop = 1;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    if (state.range(1) != 0) {
        const int probe = IP_PMTUDISC_PROBE;
        setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &probe, sizeof probe);
    }
    std::vector<iovec> io(packets.size());
    std::vector<mmsghdr> messages(packets.size());
    for (std::size_t i = 0; i < packets.size(); ++i) {
        io[i] = {packets[i].data(), lengths[i]};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &to[i];
        messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        messages[i].msg_hdr.msg_iov = &io[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    std::int64_t ticks = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = thread_cpu_seconds();
        for (std::size_t next = 0; next < messages.size();) {
            const unsigned count =
                static_cast<unsigned>(std::min<std::size_t>(64, messages.size() - next));
            const int sent = sendmmsg(fd, messages.data() + next, count, 0);
            next += sent > 0 ? static_cast<std::size_t>(sent) : 1;
        }
        cpu += thread_cpu_seconds() - before;
        ++ticks;
    }
    close(fd);
    report(state, cpu, ticks);
}

}  // namespace

BENCHMARK(BM_TickWhite)->Arg(1000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickRgbw)->Arg(1000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickRainbow)->Arg(1000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderOnly)
    ->ArgsProduct({{1000, 4000, 8000},
                   {int(ChaseKind::white), int(ChaseKind::rgbw), int(ChaseKind::rainbow)}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSendmmsg)
    ->ArgsProduct({{1000, 4000, 8000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
