#include "quillmark/shared_output_exchange.hpp"

#include "quillmark/chase.hpp"
#include "varnel/model/fixture.hpp"

namespace quillmark {

std::vector<std::uint8_t> blank_preview(const varnel::model::Project& project) {
    std::size_t pixels = 0;
    for (const varnel::model::Fixture& fixture : project.fixtures) {
        pixels += varnel::model::pixel_count(fixture);
    }
    return std::vector<std::uint8_t>(3 * pixels, 0);
}

OutputSettings SharedOutputExchange::starting_settings() {
    auto live = shared_.state.lock();
    if (live.marked()) {
        return OutputSettings{};
    }
    return live->rig.output;
}

RenderedTick SharedOutputExchange::render_tick(double seconds_since_last) {
    RenderedTick tick;
    auto live = shared_.state.lock();
    if (auto rendered = render_frame(*live, seconds_since_last)) {
        tick.preview = build_preview(rendered->frame, live->rig.project);
        tick.frame = std::move(rendered->frame);
        tick.check = std::move(rendered->check);
    } else {
        tick.preview = blank_preview(live->rig.project);
    }
    tick.settings = live->rig.output;
    return tick;
}

void SharedOutputExchange::publish_tick(PublishedTick tick) {
    auto status = shared_.status.lock();
    if (status.marked()) {
        return;
    }
    apply_published_tick(*status, std::move(tick));
}

}  // namespace quillmark
