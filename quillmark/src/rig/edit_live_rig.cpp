#include "quillmark/edit_live_rig.hpp"

#include "quillmark/chase.hpp"

namespace quillmark {

base::Result<Rig> edit_live_rig(MarkedMutex<LiveState>& state, const RigEdit& edit,
                                const std::function<void()>& after_build) {
    for (;;) {
        Rig draft;
        std::uint64_t edits = 0;
        bool cold = false;
        bool read = false;
        RenderCacheParts parts;
        {
            auto live = state.lock();
            draft = live->rig;
            edits = live->rig_edits;
            cold = !live->cache.is_current_for(live->rig.project);
            read = renders_a_frame(*live);
            parts = live->cache.reusable_parts();
        }
        const varnel::model::Project before = output_inputs(draft.project);
        if (auto failure = edit(draft)) {
            return base::make_error(std::move(*failure));
        }
        std::optional<RenderCache> built;
        // A cold cache waits for a source that reads it; a warm one is kept warm.
        if (cold ? read : !same_output_inputs(before, draft.project)) {
            built = RenderCache::built_for(draft.project, parts);
            if (after_build) {
                after_build();
            }
        }
        Rig committed = draft;
        {
            auto live = state.lock();
            if (live->rig_edits != edits) {
                continue;  // built for a rig that is gone: the edit goes again on the new one
            }
            // A frame turned on since the copy, over a cache that will not fit the new rig: the
            // edit goes again and builds the cache this time.
            if (!built && renders_a_frame(*live) && !live->cache.is_current_for(draft.project)) {
                continue;
            }
            std::swap(live->rig, draft);
            ++live->rig_edits;
            if (built) {
                std::swap(live->cache, *built);
            }
        }
        // The rig and the cache they replaced are freed here, with the lock let go.
        return committed;
    }
}

}  // namespace quillmark
