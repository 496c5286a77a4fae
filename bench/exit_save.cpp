// The end of a way out against the number of rig edits queued when it comes: each edit is
// `fixture_update` (a rename) through the core's dispatch_command on the fake host, on a rig of
// 500 strips of 170 RGB pixels (5,000 in one case) saved to a real folder (fsync included). At a
// way out the edits go into the live rig without a save each and one save lands them all
// (BM_ExitEnd: flat in the number of edits); BM_SavePerEdit is the same edits outside a way out, a
// save each, for comparison. What is timed is the edits, the save(s) and the answers; no output
// thread runs.
//   taskset -c 1 build/release/bench/bench_exit_save
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "quillmark/app/app_state.hpp"
#include "quillmark/app/dispatcher.hpp"
#include "quillmark/app/exit_step.hpp"
#include "quillmark/fixture_editing.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig_lock.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/testing/fake_host.hpp"
#include "quillmark/testing/temp_dir.hpp"
#include "varnel/json/json.hpp"
#include "varnel/model/fixture_json.hpp"
#include "view_rigs.hpp"

namespace {

using namespace quillmark;

LiveState strip_rig(std::size_t strips) {
    LiveState live;
    live.rig = default_rig();
    const IdSource ids = bench::counting_ids();
    for (std::size_t i = 0; i < strips; ++i) {
        (void)add_fixture(live.rig.project, false, 170, ids);
    }
    return live;
}

void end_with_queued(benchmark::State& state, bool way_out) {
    const auto edits = static_cast<std::size_t>(state.range(0));
    const auto strips = static_cast<std::size_t>(state.range(1));
    const LiveState rig = strip_rig(strips);
    testing::TempDir folder;
    const app::CoreSettings settings;
    std::size_t answered = 0;
    std::unique_ptr<testing::FakeHost> fresh;
    for (auto _ : state) {
        state.PauseTiming();
        fresh.reset();  // the last run's core goes untimed
        fresh = std::make_unique<testing::FakeHost>();
        testing::FakeHost& host = *fresh;
        host.states().emplace<app::App>(
            folder.path() / "rig.json", RigLock{},
            OutputHandle(std::make_shared<SharedOutput>(rig), std::thread()), std::nullopt);
        varnel::model::Fixture fixture = rig.rig.project.fixtures[strips / 2];
        if (way_out) {
            app::on_exit_request(host);
        }
        state.ResumeTiming();
        for (std::size_t n = 0; n < edits; ++n) {
            fixture.name = "Renamed " + std::to_string(n);
            app::Request request{
                "fixture_update",
                app::Args{"{\"fixture\":" + varnel::json::write_json_compact(fixture) + "}"},
                app::Responder([&](app::Answer answer) {
                    if (answer.kind != app::Answer::Kind::json) {
                        state.SkipWithError(answer.body.c_str());
                    }
                    ++answered;
                })};
            app::dispatch_command(host, request, settings);
        }
        if (auto saved = app::save_at_exit(host); !saved) {
            state.SkipWithError(saved.message().c_str());
        }
    }
    state.counters["answered"] =
        benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kAvgIterations);
}

void BM_ExitEnd(benchmark::State& state) {
    end_with_queued(state, true);
}
void BM_SavePerEdit(benchmark::State& state) {
    end_with_queued(state, false);
}

// Args: the edits queued, the strips.
BENCHMARK(BM_ExitEnd)
    ->ArgsProduct({{1, 20, 200}, {500}})
    ->Args({50, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SavePerEdit)
    ->ArgsProduct({{1, 20, 200}, {500}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
