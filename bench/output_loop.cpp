// The whole output loop on real sockets: 600 universes (600 strips of 170 pixels) by sACN and
// Art-Net at 40 frames a second for 10 s. Reports the CPU the output thread used per second of run,
// and the gaps between universe 1's frames as the kernel stamped them on arrival (median and 99th
// percentile). It sends packets, so it runs only inside tools/in-netns (a private namespace holding
// only lo); Art-Net goes to 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmark/live_state.hpp"
#include "quillmark/shared_output.hpp"

namespace {

using namespace quillmark;

constexpr std::uint16_t kUniverses = 600;
constexpr std::chrono::seconds kRunTime{10};

// Arg 0: the white chase over every strip. Arg 1: the strips unlit and one held channel per
// universe, so the figures show the loop and the sockets without the chase renderer.
LiveState big_rig(bool held_only) {
    LiveState live;
    for (std::uint16_t universe = 1; universe <= kUniverses; ++universe) {
        varnel::model::Fixture fixture;
        fixture.def_id = "quillmark/strip";
        fixture.body = varnel::model::PixelBody{varnel::model::StripShape{170, 1.0f},
                                                varnel::model::ColorOrder::rgb};
        fixture.patch = varnel::model::Patch{std::nullopt, universe, 1};
        live.rig.project.fixtures.push_back(fixture);
    }
    live.rig.output.artnet = true;
    live.rig.output.artnet_to = varnel::model::Ipv4Address{{127, 0, 0, 1}};
    if (held_only) {
        for (std::uint16_t universe = 1; universe <= kUniverses; ++universe) {
            live.test.held.set(ChannelAddress{universe, 1}, 255);
        }
    } else {
        live.test.source = SourceChase{ChaseKind::white};
    }
    return live;
}

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Listens for universe 1 (239.255.0.1:5568) and keeps the kernel's arrival stamp of each data
// packet.
struct Universe1Listener {
    int fd = -1;
    std::vector<double> arrivals;
    double cpu = 0;

    bool open() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        int off = 0;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
        timeval timeout{0, 100000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(5568);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            return false;
        }
        ip_mreq group{};
        group.imr_multiaddr.s_addr = inet_addr("239.255.0.1");
        group.imr_interface.s_addr = inet_addr("127.0.0.1");
        return setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    }

    void run(const std::atomic<bool>& stop) {
        double cpu_start = thread_cpu_seconds();
        std::vector<std::uint8_t> buffer(2048);
        alignas(cmsghdr) char control[256];
        while (!stop.load()) {
            iovec io{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            ssize_t got = recvmsg(fd, &message, 0);
            // Data packets of universe 1 only: not discovery, not a stream end.
            if (got < 126 || buffer[21] != 4 || (buffer[112] & 0x40) != 0 || buffer[113] != 0 ||
                buffer[114] != 1) {
                continue;
            }
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    arrivals.push_back(double(stamp.tv_sec) + double(stamp.tv_nsec) / 1e9);
                }
            }
        }
        cpu = thread_cpu_seconds() - cpu_start;
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[index];
}

void BM_OutputLoop600Universes(benchmark::State& state) {
    if (std::getenv("QM_IN_NETNS") == nullptr) {
        state.SkipWithError("sends packets: run it inside tools/in-netns");
        return;
    }
    for (auto _ : state) {
        Universe1Listener listener;
        if (!listener.open()) {
            state.SkipWithError("cannot listen on universe 1");
            return;
        }
        std::atomic<bool> stop_listening{false};
        std::thread listening([&] { listener.run(stop_listening); });

        LiveState live = big_rig(state.range(0) == 1);
        double cpu_before = cpu_seconds(RUSAGE_SELF);
        double main_before = thread_cpu_seconds();
        auto started = start_output(std::move(live));
        if (!started) {
            state.SkipWithError(started.message().c_str());
            stop_listening = true;
            listening.join();
            return;
        }
        std::this_thread::sleep_for(kRunTime);
        stop_output(started.value());
        double main_cpu = thread_cpu_seconds() - main_before;
        stop_listening = true;
        listening.join();
        double output_cpu = cpu_seconds(RUSAGE_SELF) - cpu_before - listener.cpu - main_cpu;
        close(listener.fd);

        std::vector<double> gaps;
        for (std::size_t i = 1; i < listener.arrivals.size(); ++i) {
            gaps.push_back((listener.arrivals[i] - listener.arrivals[i - 1]) * 1000.0);
        }
        state.counters["cpu_pct_one_core"] =
            100.0 * output_cpu / std::chrono::duration<double>(kRunTime).count();
        state.counters["gap_median_ms"] = percentile(gaps, 0.5);
        state.counters["gap_p99_ms"] = percentile(gaps, 0.99);
        state.counters["frames_universe_1"] = double(listener.arrivals.size());
    }
}

}  // namespace

BENCHMARK(BM_OutputLoop600Universes)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
