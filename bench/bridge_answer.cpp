// What the loopback bridge adds to an answer: `state` for a large rig sent through the real
// bridge (HTTP on loopback, Accept-Encoding as Chromium sends it) next to the view's own
// build and write, and an embedded file served next to its decompression. Run inside
// tools/in-netns.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <thread>

#include "quillmark/app/config/app_context.hpp"
#include "quillmark/app/dispatcher.hpp"
#include "quillmark/app/view.hpp"
#include "quillmark/shell/application.hpp"
#include "quillmark/testing/loopback_http_client.hpp"
#include "view_rigs.hpp"

namespace {

using namespace quillmark;
namespace config = app::config;
using quillmark::testing::Headers;
using quillmark::testing::HttpClient;

constexpr char chromium_encodings[] = "gzip, deflate, br, zstd";

// The program's shell and dispatcher over a rig of the given size, serving the real page,
// with its main loop on a thread of its own.
class RunningBridge {
  public:
    explicit RunningBridge(std::size_t fixtures) {
        app::AppHooks hooks;
        hooks.setup = [state = bench::make_shared_app(bench::rig_of(fixtures))](
                          app::Host& host) -> quillmark::base::Result<void> {
            host.states().manage(state);
            return {};
        };
        hooks.dispatch = [](app::Host& host, app::Request& request) {
            return app::dispatch_command(host, request, app::CoreSettings{});
        };
        auto context = config::make_app_context(config::page_files());
        auto built = shell::Application::build(std::move(hooks), std::move(context.value()), {});
        if (!built) {
            std::cerr << built.message() << '\n';
            std::abort();
        }
        app_ = std::move(built.value());
        const auto address = app_->page_address();
        token_ = address.substr(address.find("#token=") + 7);
        main_ = std::thread([this] { app_->run(errors_); });
    }
    RunningBridge(const RunningBridge&) = delete;
    RunningBridge& operator=(const RunningBridge&) = delete;
    ~RunningBridge() {
        app_->request_exit();
        main_.join();
    }

    std::uint16_t port() const { return app_->port(); }
    Headers command_headers() const {
        return {{"Origin", "http://127.0.0.1:" + std::to_string(port())},
                {"X-Quillmark-Token", token_},
                {"Accept-Encoding", chromium_encodings}};
    }

  private:
    std::unique_ptr<shell::Application> app_;
    std::string token_;
    std::ostringstream errors_;
    std::thread main_;
};

void BM_StateThroughTheBridge(benchmark::State& state) {
    RunningBridge bridge(static_cast<std::size_t>(state.range(0)));
    HttpClient page("127.0.0.1", bridge.port());
    const auto headers = bridge.command_headers();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto res = page.Post("/ipc/state", headers, "{}", "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("state was not answered");
            break;
        }
        bytes = res->body.size();
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateThroughTheBridge)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same answer's own cost, without the bridge.
void BM_StateViewBuildAndWrite(benchmark::State& state) {
    app::App app = bench::make_app(bench::rig_of(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        auto text = app::write_view(app::build_view(app));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_StateViewBuildAndWrite)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

std::string script_path() {
    for (const auto& file : config::list_embedded_files(config::page_files())) {
        if (file.path.ends_with(".js")) {
            return std::string(file.path);
        }
    }
    return "/index.html";
}

void BM_ScriptThroughTheBridge(benchmark::State& state) {
    RunningBridge bridge(0);
    HttpClient page("127.0.0.1", bridge.port());
    const Headers headers{{"Accept-Encoding", chromium_encodings}};
    const auto path = script_path();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto res = page.Get(path, headers);
        if (!res || res->status != 200) {
            state.SkipWithError("the script was not served");
            break;
        }
        bytes = res->body.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScriptThroughTheBridge)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The part of serving a file that is not the bridge's: decompressing it.
void BM_ScriptDecompressed(benchmark::State& state) {
    const auto files = config::page_files();
    const auto path = script_path();
    for (auto _ : state) {
        auto body = config::find_embedded_file(files, path);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_ScriptDecompressed)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
