// Runs the output thread on a small rig (two strips under a white chase and one held channel)
// and prints its status as JSON lines, for the end-to-end output test. Only ever run inside a
// private network namespace: Art-Net goes to 127.0.0.1, sACN to multicast on lo.
//
//   output_probe --seconds S   prints the first published status, runs S seconds, stops and
//                              prints the status left after the stop
//   output_probe --first       prints the first published status and stops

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
    if (mode == "--seconds") {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    stop_output(handle);
    print_status("stopped", read_output_status(handle));
    return 0;
}
