#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

// What the output thread last sent, rewritten once a tick.
struct OutputStatus {
    std::vector<std::uint16_t> universes;  // ascending; empty while no sender is open
    std::optional<std::string> error;
    std::optional<CheckStep> check;
    std::vector<std::uint8_t> preview;  // red, green, blue per pixel, fixtures in project order
    // When set, the preview is built from it instead (and `preview` is empty).
    std::optional<PreviewSource> preview_source;
    bool operator==(const OutputStatus&) const = default;
};

// The status's preview bytes, built from its source when it has one.
std::vector<std::uint8_t> preview_bytes(const OutputStatus& status);

}  // namespace quillmark
