#include "render_cache.hpp"

#include "blank_frame.hpp"
#include "preview_layout.hpp"

namespace quillmark {

RenderCache::RenderCache() : data_(std::make_unique<RenderCacheData>()) {}
RenderCache::~RenderCache() = default;
RenderCache::RenderCache(RenderCache&&) noexcept = default;
RenderCache& RenderCache::operator=(RenderCache&&) noexcept = default;

RenderCache RenderCache::built_for(const varnel::model::Project& project,
                                   const RenderCacheParts& reuse) {
    RenderCache cache;
    cache.rebuild(project, reuse);
    return cache;
}

RenderCacheParts RenderCache::reusable_parts() const {
    if (!data_ || !data_->built) {
        return {};
    }
    return {data_->blank, data_->rainbow_offsets};
}

bool RenderCache::is_current_for(const varnel::model::Project& project) const {
    return data_ && data_->built && same_output_inputs(data_->project, project);
}

RenderCacheData& RenderCache::for_project(const varnel::model::Project& project) {
    if (!data_) {
        data_ = std::make_unique<RenderCacheData>();
    }
    if (!is_current_for(project)) {
        rebuild(project, reusable_parts());
    }
    return *data_;
}

// Every chase of every rig the program holds is written through the chase map, with no colour
// list: the rig store keeps no controllers, so every patch goes by multicast, and the chases'
// modifiers light every pixel. The tests hold it to the general engine's bytes.
void RenderCache::rebuild(const varnel::model::Project& project, const RenderCacheParts& reuse) {
    RenderCacheData& data = *data_;
    data.built = false;  // until every part below matches the copy
    data.project = output_inputs(project);
    data.patched_count = 0;
    for (const varnel::model::Fixture& fixture : project.fixtures) {
        if (fixture.patch) {
            data.patched_count += varnel::model::pixel_count(fixture);
        }
    }
    // Parts that come out as they were are kept, memory and all: the tick after an edit then
    // reads what the ticks before it read, not fresh memory.
    const ProjectStretches stretches(project);
    const std::vector<std::uint16_t> universes = blank_universes(project, stretches);
    if (reuse.blank && has_universes(*reuse.blank, universes)) {
        data.blank = reuse.blank;  // a blank frame is all zeros: its universes say it all
    } else {
        data.blank = std::make_shared<const Frame>(blank_frame_of(universes));
    }
    data.chase_map = build_chase_map(project, stretches, *data.blank);
    // The offsets follow from the number of patched pixels alone.
    if (reuse.rainbow_offsets && reuse.rainbow_offsets->offsets.size() == data.patched_count) {
        data.rainbow_offsets = reuse.rainbow_offsets;
    } else {
        data.rainbow_offsets = std::make_shared<const RainbowOffsets>(
            RainbowOffsets{chase_offsets(chase_modifiers(ChaseKind::rainbow), data.patched_count)});
    }
    data.preview = std::make_shared<const PreviewLayout>(build_preview_layout(project, stretches));
    data.built = true;
}

std::shared_ptr<const PreviewLayout> RenderCache::preview_layout() const {
    return data_ ? data_->preview : nullptr;
}

}  // namespace quillmark
