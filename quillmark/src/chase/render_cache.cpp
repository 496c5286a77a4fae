#include "render_cache.hpp"

#include <algorithm>
#include <cmath>

namespace quillmark {
namespace {

std::vector<bool> dmx_pixels(const varnel::model::Project& project) {
    std::vector<bool> dmx;
    for (const varnel::model::Fixture& fixture : project.fixtures) {
        dmx.insert(dmx.end(), varnel::model::pixel_count(fixture),
                   std::holds_alternative<varnel::model::DmxBody>(fixture.body));
    }
    return dmx;
}

}  // namespace

RenderCache::RenderCache() : data_(std::make_unique<RenderCacheData>()) {}
RenderCache::~RenderCache() = default;
RenderCache::RenderCache(RenderCache&&) noexcept = default;
RenderCache& RenderCache::operator=(RenderCache&&) noexcept = default;

RenderCache RenderCache::built_for(const varnel::model::Project& project) {
    RenderCache cache;
    cache.for_project(project);
    return cache;
}

bool RenderCache::is_current_for(const varnel::model::Project& project) const {
    return data_ && data_->built && same_output_inputs(data_->project, project);
}

RenderCacheData& RenderCache::for_project(const varnel::model::Project& project) {
    if (!data_) {
        data_ = std::make_unique<RenderCacheData>();
    }
    RenderCacheData& data = *data_;
    if (is_current_for(project)) {
        return data;
    }
    data.built = false;  // until every part below matches the copy
    data.project = output_inputs(project);
    data.patched = list_patched_pixels(project);
    data.dmx = dmx_pixels(project);
    data.blank = make_blank_frame(project);
    data.plan = varnel::engine::build_output_plan(project);
    data.chase_map = build_chase_map(data.plan, data.blank, data.patched);
    data.rainbow_offsets = chase_offsets(chase_modifiers(ChaseKind::rainbow), data.patched.size());
    data.rainbow_direct = data.chase_map.usable &&
                          std::none_of(data.rainbow_offsets.begin(), data.rainbow_offsets.end(),
                                       [](float offset) { return std::isnan(offset); });
    data.preview = std::make_shared<const PreviewLayout>(build_preview_layout(project));
    data.built = true;
    return data;
}

std::shared_ptr<const PreviewLayout> RenderCache::preview_layout() const {
    return data_ ? data_->preview : nullptr;
}

}  // namespace quillmark
