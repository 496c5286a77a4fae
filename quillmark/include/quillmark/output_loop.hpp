#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "artnet/sender.hpp"
#include "dmx/universe_data.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/check.hpp"
#include "quillmark/frame.hpp"
#include "quillmark/output_io.hpp"
#include "quillmark/output_status.hpp"
#include "quillmark/rig.hpp"
#include "sacn/packets.hpp"
#include "sacn/sender.hpp"

namespace quillmark {

// A tick's frame, or none. Shared and read-only, so the status can keep it for the preview
// after the tick has sent it.
class TickFrame {
  public:
    TickFrame() = default;
    TickFrame(std::nullopt_t) {}
    TickFrame(Frame frame) : frame_(std::make_shared<const Frame>(std::move(frame))) {}
    TickFrame(std::optional<Frame> frame) {
        if (frame) {
            frame_ = std::make_shared<const Frame>(std::move(*frame));
        }
    }
    explicit TickFrame(std::shared_ptr<const Frame> frame) : frame_(std::move(frame)) {}

    explicit operator bool() const { return frame_ != nullptr; }
    const Frame& operator*() const { return *frame_; }
    const Frame* operator->() const { return frame_.get(); }
    const std::shared_ptr<const Frame>& shared() const { return frame_; }

  private:
    std::shared_ptr<const Frame> frame_;
};

// What one tick rendered, taken under the state mutex.
struct RenderedTick {
    TickFrame frame;  // none when the source is off and nothing is held
    std::optional<CheckStep> check;
    // The preview's bytes; empty when `preview_layout` is given to build them from the frame
    // once asked for.
    std::vector<std::uint8_t> preview;
    OutputSettings settings;
    std::shared_ptr<const PreviewLayout> preview_layout;
};

// What one tick publishes in the status.
struct PublishedTick {
    std::vector<std::uint16_t> universes;
    std::optional<CheckStep> check;
    std::vector<std::uint8_t> preview;
    // False: the status keeps the error text it has.
    bool replace_error = false;
    std::optional<std::string> error;
    std::optional<PreviewSource> preview_source = std::nullopt;
    // The preview's answer when the publisher has one ready; else it is made from the source,
    // or from the bytes.
    std::shared_ptr<const PreviewAnswer> preview_answer = nullptr;
};

// Writes a published tick into the status: the error text is replaced only when asked. The
// status JSON is written again only when what it shows changed.
void apply_published_tick(OutputStatus& status, PublishedTick tick);

// Where the loop meets the application: the live state it renders from and the status it
// writes. Each call takes its own lock and returns with it released.
class OutputExchange {
  public:
    virtual ~OutputExchange() = default;
    virtual OutputSettings starting_settings() = 0;
    virtual RenderedTick render_tick(double seconds_since_last) = 0;
    virtual void publish_tick(PublishedTick tick) = 0;
};

// The loop's own record: never shared, never locked.
struct OutputLinks {
    std::optional<sacn::SacnSender> sacn_sender;
    std::optional<artnet::ArtnetSender> artnet_sender;
    std::optional<MonotonicTime> last_discovery;  // none whenever sacn_sender is none
    std::optional<MonotonicTime> last_open_attempt;
    sacn::Cid cid{};
    std::vector<std::uint16_t> sent;  // ascending
    OutputSettings settings;          // what the senders were opened under
    // The text of the last try's open failure, kept while that sender stays closed.
    std::optional<std::string> open_error;
};

// Ends the stream of each universe by the sender's own end: the one way every stream ends (a
// universe leaving the frame, a frameless tick, new settings, the way out). Every universe is
// tried whatever an earlier one did; ok, or the first failure.
base::Result<void> end_streams(sacn::SacnSender& sender, std::span<const std::uint16_t> universes);
base::Result<void> end_streams(artnet::ArtnetSender& sender,
                               std::span<const std::uint16_t> universes);

// Ends the stream of every universe in `sent` on both senders (sACN first) and closes them.
// Ok, or the first send failure.
base::Result<void> end_all_streams(OutputLinks& links);

inline constexpr std::chrono::milliseconds kTickPeriod{25};
inline constexpr std::chrono::seconds kOpenRetryInterval{1};
inline constexpr std::chrono::seconds kDiscoveryInterval{10};
inline constexpr const char* kSourceName = "Quillmark";

// The tick logic of the output thread, driven by run_output_loop (or by tests, tick by tick).
class OutputLoop {
  public:
    OutputLoop(OutputClock& clock, SenderOpener& opener, OutputExchange& exchange);

    // Takes the starting settings and draws the CID; false when no CID could be drawn, and
    // then nothing may be sent.
    bool start(RandomSource& random);
    // Renders, sends and publishes one frame.
    void tick();
    // Waits for the next tick's deadline; a late tick moves the schedule instead of bursting.
    void pace();
    // Ends every stream and closes the sockets.
    void finish();

    const OutputLinks& links() const { return links_; }

  private:
    bool wants_open() const;
    bool wanted_sender_closed() const;
    std::optional<std::string> try_open(MonotonicTime now);
    std::optional<std::string> send_sacn(const TickFrame& frame,
                                         const std::vector<std::uint16_t>& current,
                                         const std::vector<std::uint16_t>& stopped,
                                         MonotonicTime now);
    std::optional<std::string> send_artnet(const TickFrame& frame,
                                           const std::vector<std::uint16_t>& stopped);

    OutputClock& clock_;
    SenderOpener& opener_;
    OutputExchange& exchange_;
    OutputLinks links_;
    // This tick's universes in ascending order, pointing into its frame; kept for its capacity.
    std::vector<dmx::UniverseData> frame_data_;
    MonotonicTime previous_tick_{};
    MonotonicTime deadline_{};
};

// Runs ticks until stop_requested is seen (read before every tick), then ends the streams.
void run_output_loop(OutputLoop& loop, RandomSource& random,
                     const std::atomic<bool>& stop_requested);

}  // namespace quillmark
