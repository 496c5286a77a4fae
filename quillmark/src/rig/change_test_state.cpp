#include "quillmark/change_test_state.hpp"

#include <utility>

#include "quillmark/chase.hpp"

namespace quillmark {
namespace {

// How many builds with no lock held rig edits may overtake; after that the cache is built once
// under the lock, so the change never lands without it.
constexpr int kBuildsOutsideTheLock = 3;

}  // namespace

std::optional<std::string> change_test_state(MarkedMutex<LiveState>& state,
                                             const TestChange& change,
                                             const std::function<void()>& after_build) {
    // The cache built here, and afterwards the one it replaced: freed with the lock let go.
    std::optional<RenderCache> built;
    for (int builds = 0;; ++builds) {
        varnel::model::Project inputs;
        RenderCacheParts parts;
        {
            auto live = state.lock();
            const varnel::model::Project& project = live->rig.project;
            if (built && built->is_current_for(project) && !live->cache.is_current_for(project)) {
                std::swap(live->cache, *built);
            }
            // Still cold after a build: a rig edit landed during it, and the build goes again.
            const bool cold = !live->cache.is_current_for(project);
            std::optional<RigTestState> before;
            if (cold) {
                before = live->test;
            }
            if (auto failure = change(live->rig, live->test)) {
                return failure;
            }
            if (!cold || !renders_a_frame(*live)) {
                return std::nullopt;
            }
            if (builds == kBuildsOutsideTheLock) {
                live->cache.for_project(project);
                return std::nullopt;
            }
            // Undone until its cache is in: the output renders the state as it was, which
            // rendered no frame (one would have warmed the cache).
            live->test = std::move(*before);
            inputs = output_inputs(project);
            parts = live->cache.reusable_parts();
        }
        built = RenderCache::built_for(inputs, parts);
        if (after_build) {
            after_build();
        }
    }
}

}  // namespace quillmark
