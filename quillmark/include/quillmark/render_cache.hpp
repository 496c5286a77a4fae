#pragma once

#include <memory>

#include "varnel/model/project.hpp"

namespace quillmark {

struct RenderCacheData;
struct PreviewLayout;

// What render_frame can reuse from one tick to the next while the project stays the same for
// the output (the patch order, the output plan, the blank frame, the preview layout). Holding
// one for the life of the rig gives exactly the frames of fresh ones, only faster. Move-only.
class RenderCache {
  public:
    RenderCache();
    ~RenderCache();
    RenderCache(RenderCache&&) noexcept;
    RenderCache& operator=(RenderCache&&) noexcept;

    // A cache already up to date with the project, built from a copy of it: it can be built
    // with no lock held and swapped in later, once is_current_for says it still fits.
    static RenderCache built_for(const varnel::model::Project& project);

    // Whether for_project would keep what it holds: nothing the output reads has changed.
    bool is_current_for(const varnel::model::Project& project) const;
    // Brought up to date with the project (rebuilt when the output it gives differs).
    RenderCacheData& for_project(const varnel::model::Project& project);
    // Where the preview of the project last brought up to date (by the last render_frame that
    // gave a frame) reads the frame; none before.
    std::shared_ptr<const PreviewLayout> preview_layout() const;

  private:
    std::unique_ptr<RenderCacheData> data_;
};

}  // namespace quillmark
