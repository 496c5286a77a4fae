#pragma once

#include <memory>
#include <vector>

#include "varnel/model/project.hpp"

namespace quillmark {

struct RenderCacheData;
struct PreviewLayout;
struct Frame;

// The rainbow's time offset for each pixel of patch order.
struct RainbowOffsets {
    std::vector<float> offsets;
};

// The parts of a built cache that never change afterwards; a cache built for an edited project
// shares those that come out the same.
struct RenderCacheParts {
    std::shared_ptr<const Frame> blank;
    std::shared_ptr<const RainbowOffsets> rainbow_offsets;
};

// What render_frame can reuse from one tick to the next while the project stays the same for
// the output (the chase map, the blank frame, the rainbow offsets, the preview layout). Holding
// one for the life of the rig gives exactly the frames of fresh ones, only faster. Move-only.
class RenderCache {
  public:
    RenderCache();
    ~RenderCache();
    RenderCache(RenderCache&&) noexcept;
    RenderCache& operator=(RenderCache&&) noexcept;

    // A cache already up to date with the project, built from a copy of it: it can be built
    // with no lock held and swapped in later, once is_current_for says it still fits. It shares
    // those of `reuse` that it would build the same.
    static RenderCache built_for(const varnel::model::Project& project,
                                 const RenderCacheParts& reuse = {});
    // What a cache built for an edit of this project may share; taken under the same lock as
    // the project it was built for.
    RenderCacheParts reusable_parts() const;

    // Whether for_project would keep what it holds: nothing the output reads has changed.
    bool is_current_for(const varnel::model::Project& project) const;
    // Brought up to date with the project (rebuilt when the output it gives differs).
    RenderCacheData& for_project(const varnel::model::Project& project);
    // Where the preview of the project last brought up to date (by the last render_frame that
    // gave a frame) reads the frame; none before.
    std::shared_ptr<const PreviewLayout> preview_layout() const;

  private:
    void rebuild(const varnel::model::Project& project, const RenderCacheParts& reuse);

    std::unique_ptr<RenderCacheData> data_;
};

}  // namespace quillmark
