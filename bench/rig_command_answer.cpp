// A rig command's answer on a big rig, as the page gets it: `fixture_update` through the core's
// dispatch_command on the fake host, 5,000 strips of 170 RGB pixels, one universe each. A rename
// of one strip against a repatch of one strip (its start moves between addresses 1 and 2), with
// the source off (a cache kept warm from a chase before) and with the rainbow chase on. Nothing
// is saved and no output thread runs: what is timed is the command's own work, the answer's view
// included. Pin it to one core (taskset -c 1); --benchmark_enable_random_interleaving=true
// interleaves the repetitions, so a busy moment of the machine falls on both edits alike.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "quillmark/app/app_state.hpp"
#include "quillmark/app/dispatcher.hpp"
#include "quillmark/fixture_editing.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig_lock.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/testing/fake_host.hpp"
#include "varnel/json/json.hpp"
#include "varnel/model/fixture_json.hpp"
#include "view_rigs.hpp"

namespace {

using namespace quillmark;
namespace model = varnel::model;

enum class Edit { rename, repatch };

LiveState strip_rig(std::size_t strips, bool chase) {
    LiveState live;
    live.rig = default_rig();
    const IdSource ids = bench::counting_ids();
    for (std::size_t i = 0; i < strips; ++i) {
        (void)add_fixture(live.rig.project, false, 170, ids);
        live.rig.project.fixtures.back().patch =
            model::Patch{std::nullopt, static_cast<std::uint16_t>(i + 1), 1};
    }
    // Warm, as the output leaves it once a chase has run.
    live.cache = RenderCache::built_for(live.rig.project);
    live.test.source = chase ? Source(SourceChase{ChaseKind::rainbow}) : Source(SourceOff{});
    return live;
}

void answer_after(benchmark::State& state, Edit edit) {
    testing::FakeHost host;
    auto shared = std::make_shared<SharedOutput>(
        strip_rig(static_cast<std::size_t>(state.range(0)), state.range(1) != 0));
    host.states().emplace<app::App>(std::nullopt, RigLock{}, OutputHandle(shared, std::thread()),
                                    std::nullopt);
    const app::CoreSettings settings;
    model::Fixture fixture = (*shared->state.lock()).rig.project.fixtures[state.range(0) / 2];
    std::size_t bytes = 0;
    std::int64_t made = 0;
    for (auto _ : state) {
        if (edit == Edit::rename) {
            fixture.name = made % 2 ? "Strip" : "Renamed strip";
        } else {
            fixture.patch->address = fixture.patch->address == 1 ? 2 : 1;
        }
        ++made;
        app::Request request{
            "fixture_update",
            app::Args{"{\"fixture\":" + varnel::json::write_json_compact(fixture) + "}"},
            app::Responder([&](app::Answer answer) {
                if (answer.kind != app::Answer::Kind::json) {
                    state.SkipWithError(answer.body.c_str());
                }
                bytes = answer.body.size();
            })};
        app::dispatch_command(host, request, settings);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_RenameAnswer(benchmark::State& state) {
    answer_after(state, Edit::rename);
}
void BM_RepatchAnswer(benchmark::State& state) {
    answer_after(state, Edit::repatch);
}

// Args: strips, chase (0 off, 1 on).
BENCHMARK(BM_RenameAnswer)
    ->ArgsProduct({{5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RepatchAnswer)
    ->ArgsProduct({{5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
