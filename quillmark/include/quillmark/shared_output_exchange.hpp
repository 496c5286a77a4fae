#pragma once

#include <array>
#include <memory>

#include "quillmark/chase.hpp"
#include "quillmark/output_loop.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark {

// The output loop's view of the shared record: renders under the state mutex, publishes
// under the status mutex, one at a time.
class SharedOutputExchange final : public OutputExchange {
  public:
    explicit SharedOutputExchange(SharedOutput& shared) : shared_(shared) {}

    // Locks the state mutex; the defaults when a holder failed while holding it.
    OutputSettings starting_settings() override;
    // Locks the state mutex (a failure mark is ignored).
    RenderedTick render_tick(double seconds_since_last) override;
    // Locks the status mutex; publishes nothing when it is marked.
    void publish_tick(PublishedTick tick) override;

  private:
    // A frame to render into that no one else holds.
    std::shared_ptr<RenderedFrame> free_frame();

    SharedOutput& shared_;
    // Two frames taken in turn: the one the status holds for the preview, the one rendered
    // into. Their buffers are reused from tick to tick.
    std::array<std::shared_ptr<RenderedFrame>, 2> frames_;
    std::size_t replace_next_ = 0;
    // Lives as long as the loop, so the plan is rebuilt only when the project changes.
    RenderCache cache_;
};

// Three zero bytes per pixel of every fixture, for a tick without a frame.
std::vector<std::uint8_t> blank_preview(const varnel::model::Project& project);

}  // namespace quillmark
