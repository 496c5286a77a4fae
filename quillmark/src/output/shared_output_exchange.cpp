#include "quillmark/shared_output_exchange.hpp"

#include <atomic>

#include "quillmark/chase.hpp"
#include "varnel/model/fixture.hpp"

namespace quillmark {
namespace {

// How many times a tick builds its cache from a copy while edits keep overtaking the build;
// after that it builds once under the lock, so every tick still gets its frame.
constexpr int kBuildsOutsideTheLock = 3;

std::size_t blank_preview_size(const varnel::model::Project& project) {
    std::size_t pixels = 0;
    for (const varnel::model::Fixture& fixture : project.fixtures) {
        pixels += varnel::model::pixel_count(fixture);
    }
    return 3 * pixels;
}

}  // namespace

std::vector<std::uint8_t> blank_preview(const varnel::model::Project& project) {
    return std::vector<std::uint8_t>(blank_preview_size(project), 0);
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

std::vector<std::uint8_t> SharedOutputExchange::take_blank_preview(std::size_t size) {
    std::vector<std::uint8_t> preview;
    if (spare_blank_.size() == size) {
        preview.swap(spare_blank_);
    } else {
        spare_blank_ = {};
        preview.assign(size, 0);
    }
    handed_out_blank_ = preview.data();
    return preview;
}

RenderedTick SharedOutputExchange::render_tick(double seconds_since_last) {
    RenderedTick tick;
    std::shared_ptr<RenderedFrame> rendered = free_frame();
    std::optional<std::size_t> blank_size;
    // A cache built from a copy of the project, and afterwards the one it replaced: either way
    // it is freed after the lock is let go.
    std::optional<RenderCache> other;
    for (int builds = 0;; ++builds) {
        varnel::model::Project inputs;
        RenderCacheParts parts;
        {
            auto live = shared_.state.lock();
            const varnel::model::Project& project = live->rig.project;
            RenderCache& cache = live->cache;
            if (other && other->is_current_for(project)) {
                std::swap(cache, *other);
            }
            // A Blackout on its way: dark now, whatever ran or waits before it.
            const bool dark = shared_.blackouts_waiting.load(std::memory_order_acquire) != 0;
            const bool frame = !dark && renders_a_frame(*live);
            if (!frame || builds == kBuildsOutsideTheLock || cache.is_current_for(project)) {
                if (frame && render_frame_into(*live, seconds_since_last, cache, *rendered)) {
                    tick.check = rendered->check;
                    tick.frame =
                        TickFrame(std::shared_ptr<const Frame>(rendered, &rendered->frame));
                    tick.preview_layout = cache.preview_layout();  // compared just now
                } else {
                    blank_size = blank_preview_size(project);
                }
                tick.settings = live->rig.output;
                break;
            }
            // Only what the output reads is copied; the build runs with the lock let go, so
            // commands and the view never wait for it.
            inputs = output_inputs(project);
            parts = cache.reusable_parts();
        }
        other = RenderCache::built_for(inputs, parts);
        if (after_build_) {
            after_build_();
        }
    }
    other.reset();
    if (blank_size) {
        tick.preview = take_blank_preview(*blank_size);
    }
    return tick;
}

std::shared_ptr<const PreviewAnswer> SharedOutputExchange::blank_answer(std::size_t size) {
    if (!blank_answer_ || blank_answer_size_ != size) {
        blank_answer_ = PreviewAnswer::of_zeros(size);
        blank_answer_size_ = size;
    }
    return blank_answer_;
}

void SharedOutputExchange::publish_tick(PublishedTick tick) {
    // A blank answers with the same zeros tick after tick, made once.
    if (!tick.preview_source && !tick.preview.empty() && tick.preview.data() == handed_out_blank_) {
        tick.preview_answer = blank_answer(tick.preview.size());
    }
    std::vector<std::uint8_t> replaced;
    // What the status let go of is freed after the lock is.
    std::shared_ptr<const PreviewAnswer> replaced_answer;
    std::shared_ptr<const std::string> replaced_json;
    {
        auto status = shared_.status.lock();
        if (status.marked()) {
            return;
        }
        replaced.swap(status->preview);
        replaced_answer = status->preview_answer;
        replaced_json = status->status_json;
        apply_published_tick(*status, std::move(tick));
        // A blank this exchange handed out comes back when the status lets go of it: no one
        // writes into the status's preview, so it is still all zeros.
        if (!replaced.empty() && replaced.data() == blank_in_status_) {
            spare_blank_.swap(replaced);
        }
        blank_in_status_ = !status->preview.empty() && status->preview.data() == handed_out_blank_
                               ? handed_out_blank_
                               : nullptr;
    }
}

}  // namespace quillmark
