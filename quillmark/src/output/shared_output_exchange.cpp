#include "quillmark/shared_output_exchange.hpp"

#include <atomic>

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

std::shared_ptr<RenderedFrame> SharedOutputExchange::free_frame() {
    for (std::shared_ptr<RenderedFrame>& frame : frames_) {
        if (!frame) {
            frame = std::make_shared<RenderedFrame>();
            return frame;
        }
        if (frame.use_count() == 1) {
            // The last reader let go on another thread: its reads come before our writes.
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    }
    // Both still held (the status keeps the last tick's, a preview is being read from the
    // other): a fresh one takes the place of one of them, which lives on with its holders.
    replace_next_ = (replace_next_ + 1) % frames_.size();
    frames_[replace_next_] = std::make_shared<RenderedFrame>();
    return frames_[replace_next_];
}

RenderedTick SharedOutputExchange::render_tick(double seconds_since_last) {
    RenderedTick tick;
    std::shared_ptr<RenderedFrame> rendered = free_frame();
    auto live = shared_.state.lock();
    if (render_frame_into(*live, seconds_since_last, cache_, *rendered)) {
        tick.check = rendered->check;
        tick.frame = TickFrame(std::shared_ptr<const Frame>(rendered, &rendered->frame));
        tick.preview_layout = cache_.preview_layout();  // the project was compared just now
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
