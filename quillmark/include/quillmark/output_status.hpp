#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quillmark/check.hpp"
#include "quillmark/frame.hpp"

namespace quillmark {

struct PreviewLayout;

// What the preview is read from once it is asked for: the frame the last tick sent and where
// the project's pixels lie in it. Both are shared and never changed once published.
struct PreviewSource {
    std::shared_ptr<const Frame> frame;
    std::shared_ptr<const PreviewLayout> layout;
    bool operator==(const PreviewSource&) const = default;
};

// One tick's `preview` answer. Its bytes are made on the first read, under a lock of its own
// that only readers take, and shared by every read after it: polls of one tick build it once and
// the output thread never waits for it.
class PreviewAnswer {
  public:
    // Built from the frame when first read; the frame is let go of then.
    static std::shared_ptr<const PreviewAnswer> of_frame(PreviewSource source);
    // `size` zero bytes, made when first read.
    static std::shared_ptr<const PreviewAnswer> of_zeros(std::size_t size);
    // A copy of these bytes.
    static std::shared_ptr<const PreviewAnswer> of_bytes(std::span<const std::uint8_t> bytes);

    // Never changed once made.
    std::shared_ptr<const std::string> bytes() const;

  private:
    PreviewAnswer() = default;

    mutable std::mutex mutex_;
    // What the bytes are made from, until they are.
    mutable std::optional<PreviewSource> source_;
    mutable std::size_t zeros_ = 0;
    mutable std::shared_ptr<const std::string> bytes_;
};

// What the output thread last sent, rewritten once a tick.
struct OutputStatus {
    std::vector<std::uint16_t> universes;  // ascending; empty while no sender is open
    std::optional<std::string> error;
    std::optional<CheckStep> check;
    std::vector<std::uint8_t> preview;  // red, green, blue per pixel, fixtures in project order
    // When set, the preview is built from it instead (and `preview` is empty).
    std::optional<PreviewSource> preview_source;
    // The polls' answers as published, shared and never changed: the `output_status` JSON,
    // written again only when the universes, the error or the check changed, and this tick's
    // preview. None before the first tick.
    std::shared_ptr<const std::string> status_json;
    std::shared_ptr<const PreviewAnswer> preview_answer;
    bool operator==(const OutputStatus&) const = default;
};

// The status's preview bytes, built from its source when it has one.
std::vector<std::uint8_t> preview_bytes(const OutputStatus& status);

}  // namespace quillmark
