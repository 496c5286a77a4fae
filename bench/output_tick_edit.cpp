// The output tick right after the rig was edited, against a tick with nothing changed: one
// 170-pixel RGB strip per universe (500 and 4,000 universes), the rainbow chase, the senders on
// sockets that drop every datagram (the kernel's share is the same for all three and is left
// out). Edits go in as the commands make them (edit_live_rig): after a rename nothing is built;
// after a repatch the frame cache is built by the edit, on its own thread before it commits, so
// the tick only renders. Reports real time per tick, the time the tick held the state mutex,
// heap allocations per tick, the builds the output thread made itself (`tick_builds`) and,
// beside them, what the edit itself took on the command thread (`edit_ms`, the build included);
// the idle tick (source off) must allocate nothing. The chase-start cases time a chase started
// (source_set as the command runs it) to the first packet of the tick right after the answer,
// from a cold frame cache (as setup, or rig edits made with nothing on, leave it: the command
// builds it before it answers) and from a warm one, with the command's share (`command_ms`) and
// the builds the output thread made (`tick_builds`, none). Give it two cores (taskset -c 1,2):
// the output thread takes the first, the command thread the second.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "alloc_counter.hpp"
#include "output_bench_rig.hpp"
#include "quillmark/change_test_state.hpp"
#include "quillmark/edit_live_rig.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/output_loop.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/shared_output_exchange.hpp"
#include "udp/udp_socket.hpp"

namespace {

using namespace quillmark;
using namespace quillmark::bench;
using Clock = std::chrono::steady_clock;

// When the first datagram since `at` was reset went out; only the output thread sends.
struct FirstSend {
    std::optional<Clock::time_point> at;
};

class DroppingSocket final : public udp::UdpSocket {
  public:
    explicit DroppingSocket(FirstSend* first) : first_(first) {}
    quillmark::base::Result<void> send_to(const udp::Endpoint&,
                                          std::span<const std::uint8_t>) override {
        note_send();
        return {};
    }
    std::optional<udp::BatchFailure> send_all(std::span<const udp::OutgoingDatagram>) override {
        note_send();
        return std::nullopt;
    }

  private:
    void note_send() {
        if (first_ != nullptr && !first_->at) {
            first_->at = Clock::now();
        }
    }
    FirstSend* first_;
};

class DroppingOpener final : public SenderOpener {
  public:
    explicit DroppingOpener(FirstSend* first = nullptr) : first_(first) {}
    base::Result<sacn::SacnSender> open_sacn(sacn::SacnConfig config) override {
        return sacn::SacnSender(std::move(config), std::make_unique<DroppingSocket>(first_));
    }
    base::Result<artnet::ArtnetSender> open_artnet(std::optional<udp::Ipv4Address> artnet_to,
                                                   bool artnet_from_one) override {
        return artnet::ArtnetSender(std::make_unique<DroppingSocket>(first_), artnet_to,
                                    artnet_from_one);
    }

  private:
    FirstSend* first_;
};

// The exchange with the time it held the state mutex in its last render (measured from
// outside: the render minus any build that ran with the lock let go).
class TimedExchange final : public OutputExchange {
  public:
    explicit TimedExchange(SharedOutput& shared)
        : exchange_(shared, [this] {
              built_at_ = Clock::now();
              ++builds_;
          }) {}
    OutputSettings starting_settings() override { return exchange_.starting_settings(); }
    RenderedTick render_tick(double seconds) override {
        const auto start = Clock::now();
        built_at_.reset();
        RenderedTick tick = exchange_.render_tick(seconds);
        const auto end = Clock::now();
        // With a build, the lock was held before the copy and after the build; the copy's share
        // before the build is small and counted as held.
        locked_ = built_at_ ? end - *built_at_ : end - start;
        return tick;
    }
    void publish_tick(PublishedTick tick) override { exchange_.publish_tick(std::move(tick)); }
    Clock::duration locked() const { return locked_; }
    // Builds the output thread made itself, none while every edit brings its cache.
    int builds() const { return builds_; }

  private:
    SharedOutputExchange exchange_;
    std::optional<Clock::time_point> built_at_;
    Clock::duration locked_{};
    int builds_ = 0;
};

enum class Edit { none, rename, repatch, idle };

// The first two cores the process may run on (taskset): the output thread's and the command's;
// one core for both when only one is given.
struct Cores {
    int output = -1;
    int command = -1;
};

Cores allowed_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    Cores cores;
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return cores;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            if (cores.output < 0) {
                cores.output = cpu;
                cores.command = cpu;
            } else {
                cores.command = cpu;
                break;
            }
        }
    }
    return cores;
}

void pin_to(int cpu) {
    if (cpu < 0) {
        return;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

// The output thread's cores for one run: the first it may run on, and back to all of them
// after, so the next run finds the command thread's core again.
class OutputCore {
  public:
    explicit OutputCore(const Cores& cores) {
        has_before_ = pthread_getaffinity_np(pthread_self(), sizeof(before_), &before_) == 0;
        pin_to(cores.output);
    }
    ~OutputCore() {
        if (has_before_) {
            pthread_setaffinity_np(pthread_self(), sizeof(before_), &before_);
        }
    }
    OutputCore(const OutputCore&) = delete;
    OutputCore& operator=(const OutputCore&) = delete;

  private:
    cpu_set_t before_{};
    bool has_before_ = false;
};

// The command thread: on a core of its own, as a command runs on the main loop beside the
// output; it spins between commands, so asking it for one costs the output thread nothing.
class CommandThread {
  public:
    // `command` is given the number of commands made before it.
    CommandThread(int core, std::function<void(std::int64_t)> command)
        : thread_([this, core, command = std::move(command)] {
              pin_to(core);
              for (std::int64_t made = 0;;) {
                  if (finished_.load(std::memory_order_acquire)) {
                      return;
                  }
                  if (requested_.load(std::memory_order_acquire) == made) {
                      continue;
                  }
                  command(made);
                  done_.store(++made, std::memory_order_release);
              }
          }) {}
    ~CommandThread() {
        finished_.store(true, std::memory_order_release);
        thread_.join();
    }
    // Asks for one command and spins until it is done: the caller's core and caches are not
    // handed to another program as in a wait.
    void run_one() {
        const std::int64_t asked = requested_.fetch_add(1, std::memory_order_release) + 1;
        while (done_.load(std::memory_order_acquire) < asked) {
        }
    }

  private:
    std::atomic<std::int64_t> requested_{0};
    std::atomic<std::int64_t> done_{0};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

void tick_after(benchmark::State& state, Edit edit) {
    const Cores cores = allowed_cores();
    const OutputCore output_core(cores);
    LiveState live = strips(state.range(0), ChaseKind::rainbow);
    live.cache = RenderCache::built_for(live.rig.project);  // as the first chase tick leaves it
    if (edit == Edit::idle) {
        live.test.source = SourceOff{};
    }
    SharedOutput shared(std::move(live));
    TimedExchange exchange(shared);
    SteppedClock clock;
    DroppingOpener opener;
    CidSource cid;
    OutputLoop loop(clock, opener, exchange);
    loop.start(cid);
    loop.tick();  // opens the sender
    loop.tick();
    const int builds_before = exchange.builds();
    std::int64_t ticks = 0;
    double locked_ms = 0;
    double edit_ms = 0;
    long long allocations = 0;
    const bool edits = edit == Edit::rename || edit == Edit::repatch;
    std::optional<CommandThread> command;
    if (edits) {
        command.emplace(cores.command, [&](std::int64_t made) {
            const auto edit_start = Clock::now();
            auto edited = edit_live_rig(shared.state, [&](Rig& rig) -> std::optional<std::string> {
                varnel::model::Fixture& fixture =
                    rig.project
                        .fixtures[static_cast<std::size_t>(made) % rig.project.fixtures.size()];
                if (edit == Edit::rename) {
                    fixture.name = made % 2 ? "Renamed strip" : "Strip";
                } else {
                    fixture.patch->address = fixture.patch->address == 1 ? 2 : 1;
                }
                return std::nullopt;
            });
            benchmark::DoNotOptimize(edited);
            edit_ms += std::chrono::duration<double, std::milli>(Clock::now() - edit_start).count();
        });
    }
    for (auto _ : state) {
        if (command) {
            command->run_one();  // ticks with nothing changed never wait either
        }
        clock.time += kTickPeriod;
        const long long before_allocations = bench_alloc::allocations.load();
        const auto start = Clock::now();
        loop.tick();
        const auto end = Clock::now();
        allocations += bench_alloc::allocations.load() - before_allocations;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        locked_ms += std::chrono::duration<double, std::milli>(exchange.locked()).count();
        ++ticks;
    }
    command.reset();
    state.counters["locked_ms"] = locked_ms / double(ticks);
    state.counters["allocs_per_tick"] = double(allocations) / double(ticks);
    state.counters["edit_ms"] = edit_ms / double(ticks);
    state.counters["tick_builds"] = exchange.builds() - builds_before;
}

// From the start of a chase (source_set, as the command runs it) to the first packet of the
// tick right after the answer; the streams of the chase before were ended by an idle tick.
void first_packet_after_chase_start(benchmark::State& state, bool cold) {
    const Cores cores = allowed_cores();
    const OutputCore output_core(cores);
    LiveState live = strips(state.range(0), ChaseKind::rainbow);
    live.test.source = SourceOff{};
    if (!cold) {
        live.cache = RenderCache::built_for(live.rig.project);  // as an earlier chase leaves it
    }
    SharedOutput shared(std::move(live));
    TimedExchange exchange(shared);
    SteppedClock clock;
    FirstSend first;
    DroppingOpener opener(&first);
    CidSource cid;
    OutputLoop loop(clock, opener, exchange);
    loop.start(cid);
    double command_ms = 0;
    CommandThread command(cores.command, [&](std::int64_t) {
        const auto start = Clock::now();
        auto failure = change_test_state(shared.state, [](const Rig&, RigTestState& test) {
            test.source = SourceChase{ChaseKind::rainbow};
            test.chase_phase = 0.0;
            return std::optional<std::string>();
        });
        benchmark::DoNotOptimize(failure);
        command_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    });
    std::int64_t starts = 0;
    for (auto _ : state) {
        {
            RenderCache dropped;  // freed with the lock let go
            {
                auto guard = shared.state.lock();
                guard->test.source = SourceOff{};
                if (cold) {
                    std::swap(guard->cache, dropped);
                }
            }
        }
        clock.time += kTickPeriod;
        loop.tick();  // ends the streams of the chase before
        first.at.reset();

        const auto start = Clock::now();
        command.run_one();
        clock.time += kTickPeriod;
        loop.tick();
        if (!first.at) {
            state.SkipWithError("the tick sent nothing");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*first.at - start).count());
        ++starts;
    }
    state.counters["command_ms"] = command_ms / double(std::max<std::int64_t>(starts, 1));
    state.counters["tick_builds"] = exchange.builds();
}

void BM_ChaseStartCold(benchmark::State& state) {
    first_packet_after_chase_start(state, true);
}
void BM_ChaseStartWarm(benchmark::State& state) {
    first_packet_after_chase_start(state, false);
}

void BM_TickUnchanged(benchmark::State& state) {
    tick_after(state, Edit::none);
}
void BM_TickAfterRename(benchmark::State& state) {
    tick_after(state, Edit::rename);
}
void BM_TickAfterRepatch(benchmark::State& state) {
    tick_after(state, Edit::repatch);
}
void BM_TickIdle(benchmark::State& state) {
    tick_after(state, Edit::idle);
}

}  // namespace

BENCHMARK(BM_TickUnchanged)->Arg(500)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAfterRename)->Arg(500)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAfterRepatch)->Arg(500)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickIdle)->Arg(500)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChaseStartCold)->Arg(500)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChaseStartWarm)->Arg(500)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
