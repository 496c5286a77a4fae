// Runs the output thread on a small rig (two strips under a white chase and one held channel)
// and prints its status as JSON lines, for the end-to-end output test. Only ever run inside a
// private network namespace: Art-Net goes to 127.0.0.1, sACN to multicast on lo.
//
//   output_probe --seconds S   prints the first published status, runs S seconds, stops and
//                              prints the status left after the stop, then what a plain loop
//                              paced like the output thread got from the machine meanwhile
//   output_probe --first       prints the first published status and stops

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "quillmark/live_state.hpp"
#include "quillmark/shared_output.hpp"

namespace {

using namespace quillmark;

varnel::model::Fixture strip(std::uint16_t universe) {
    varnel::model::Fixture fixture;
    fixture.name = "Strip " + std::to_string(universe);
    fixture.def_id = "quillmark/strip";
    fixture.body = varnel::model::PixelBody{varnel::model::StripShape{170, 1.0f},
                                            varnel::model::ColorOrder::rgb};
    fixture.patch = varnel::model::Patch{std::nullopt, universe, 1};
    return fixture;
}

LiveState probe_rig() {
    LiveState live;
    live.rig.project.fixtures = {strip(1), strip(2)};
    live.rig.output.artnet = true;
    live.rig.output.artnet_to = varnel::model::Ipv4Address{{127, 0, 0, 1}};
    live.test.source = SourceChase{ChaseKind::white};
    live.test.held.set(ChannelAddress{3, 1}, 255);
    return live;
}

void print_status(const char* when, const OutputStatus& status) {
    std::string universes;
    for (std::uint16_t universe : status.universes) {
        universes += (universes.empty() ? "" : ",") + std::to_string(universe);
    }
    // The texts this prints are the program's own and hold no quote or backslash.
    std::string error = status.error ? "\"" + *status.error + "\"" : "null";
    std::printf("{\"when\":\"%s\",\"universes\":[%s],\"error\":%s}\n", when, universes.c_str(),
                error.c_str());
    std::fflush(stdout);
}

OutputStatus wait_for_first_tick(const OutputHandle& handle) {
    for (;;) {
        OutputStatus status = read_output_status(handle);
        if (!status.preview.empty()) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A loop paced as the output thread paces its ticks, doing nothing else: how many ticks the
// machine gives such a loop is the control the packet rate is judged against.
class ControlLoop {
  public:
    ControlLoop() : thread_([this] { run(); }) {}
    ~ControlLoop() { stop(); }

    void stop() {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void print() const {
        std::printf("{\"when\":\"control\",\"ticks\":%ld,\"seconds\":%.6f}\n", ticks_,
                    std::chrono::duration<double>(ended_ - started_).count());
        std::fflush(stdout);
    }

  private:
    void run() {
        using clock = std::chrono::steady_clock;
        started_ = clock::now();
        auto deadline = started_;
        while (!stop_.load()) {
            ++ticks_;
            deadline += std::chrono::milliseconds(25);
            auto now = clock::now();
            if (deadline > now) {
                std::this_thread::sleep_until(deadline);
            } else {
                deadline = now;
            }
        }
        ended_ = clock::now();
    }

    std::atomic<bool> stop_{false};
    long ticks_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point ended_;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QM_IN_NETNS") == nullptr) {
        std::fprintf(stderr, "output_probe sends packets: run it inside tools/in-netns\n");
        return 2;
    }
    std::string mode = argc > 1 ? argv[1] : "";
    double seconds = argc > 2 ? std::atof(argv[2]) : 0.0;
    if (mode != "--first" && !(mode == "--seconds" && seconds > 0)) {
        std::fprintf(stderr, "usage: output_probe --seconds S | --first\n");
        return 2;
    }

    auto started = start_output(probe_rig());
    if (!started) {
        std::fprintf(stderr, "%s\n", started.message().c_str());
        return 101;
    }
    OutputHandle& handle = started.value();
    print_status("first", wait_for_first_tick(handle));
    if (mode == "--first") {
        stop_output(handle);
        print_status("stopped", read_output_status(handle));
        return 0;
    }
    ControlLoop control;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    control.stop();
    stop_output(handle);
    print_status("stopped", read_output_status(handle));
    control.print();
    return 0;
}
