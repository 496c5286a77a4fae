#pragma once

#include <array>
#include <functional>
#include <memory>

#include "quillmark/chase.hpp"
#include "quillmark/output_loop.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark {

// The output loop's view of the shared record: renders under the state mutex, publishes
// under the status mutex, one at a time.
class SharedOutputExchange final : public OutputExchange {
  public:
    // `after_build`, for tests: runs after each cache build made with the lock let go.
    explicit SharedOutputExchange(SharedOutput& shared, std::function<void()> after_build = {})
        : shared_(shared), after_build_(std::move(after_build)) {}

    // Locks the state mutex; the defaults when a holder failed while holding it.
    OutputSettings starting_settings() override;
    // Locks the state mutex (a failure mark is ignored) and renders through the live state's
    // cache, which a rig edit builds before it commits. Should the cache not fit the project
    // (the rig was changed in place), it is built from a copy with the lock let go, then the
    // frame is rendered under the lock from a cache that matches the project then.
    RenderedTick render_tick(double seconds_since_last) override;
    // Locks the status mutex; publishes nothing when it is marked.
    void publish_tick(PublishedTick tick) override;

  private:
    // A frame to render into that no one else holds.
    std::shared_ptr<RenderedFrame> free_frame();
    // Zeroed bytes for a tick without a frame, reusing a blank the status gave back.
    std::vector<std::uint8_t> take_blank_preview(std::size_t size);
    // The answer of a blank preview of `size` bytes, kept while the size stays.
    std::shared_ptr<const PreviewAnswer> blank_answer(std::size_t size);

    SharedOutput& shared_;
    std::function<void()> after_build_;
    // Two frames taken in turn: the one the status holds for the preview, the one rendered
    // into. Their buffers are reused from tick to tick.
    std::array<std::shared_ptr<RenderedFrame>, 2> frames_;
    std::size_t replace_next_ = 0;
    // Two blank previews taken in turn, the one the status holds and this spare, so a tick
    // without a frame allocates nothing while the rig's pixel count stays the same.
    std::vector<std::uint8_t> spare_blank_;
    const std::uint8_t* handed_out_blank_ = nullptr;
    const std::uint8_t* blank_in_status_ = nullptr;
    std::shared_ptr<const PreviewAnswer> blank_answer_;
    std::size_t blank_answer_size_ = 0;
};

// Three zero bytes per pixel of every fixture, for a tick without a frame.
std::vector<std::uint8_t> blank_preview(const varnel::model::Project& project);

}  // namespace quillmark
