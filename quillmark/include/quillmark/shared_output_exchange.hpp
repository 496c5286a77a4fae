#pragma once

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
    SharedOutput& shared_;
};

// Three zero bytes per pixel of every fixture, for a tick without a frame.
std::vector<std::uint8_t> blank_preview(const varnel::model::Project& project);

}  // namespace quillmark
