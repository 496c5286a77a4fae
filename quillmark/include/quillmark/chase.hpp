#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quillmark/check.hpp"
#include "quillmark/frame.hpp"
#include "quillmark/held_levels.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/render_cache.hpp"
#include "varnel/engine/color.hpp"
#include "varnel/model/project.hpp"

namespace quillmark {

// A frame and, while the check runs, the step it lit.
struct RenderedFrame {
    Frame frame;
    std::optional<CheckStep> check;
};

// Where the preview reads every fixture's pixels from a frame, project order, worked out once
// for a project.
struct PreviewLayout {
    enum class Kind : std::uint8_t {
        dark,    // `count` black pixels: unpatched, or a patch that cannot be laid out
        level,   // a DMX fixture: one grey pixel, the level of `channel`
        pixels,  // `count` pixels from `channel` on, `layout.size()` channels each
    };
    struct Run {
        Kind kind = Kind::dark;
        std::uint16_t universe = 0;
        std::uint16_t channel = 0;  // from 1
        std::uint64_t count = 0;
        std::span<const varnel::model::ColorChannel> layout;
    };
    std::vector<Run> runs;
    std::size_t pixels = 0;        // the preview's pixels with a frame
    std::size_t blank_pixels = 0;  // every fixture's pixel count: the preview without a frame
};

PreviewLayout build_preview_layout(const varnel::model::Project& project);

// Whether two projects give the same frames and previews: the fixtures' patches, pixel counts,
// colour orders and DMX channels, in order, and the controllers' ids and addresses. Names, ids,
// positions and the other lists do not count.
bool same_output_inputs(const varnel::model::Project& a, const varnel::model::Project& b);
// A copy of only what same_output_inputs reads.
varnel::model::Project output_inputs(const varnel::model::Project& project);

// The frame for this tick, `dt` seconds after the previous one; none when the source is off and
// nothing is held. A running chase advances the chase phase; nothing else changes.
std::optional<RenderedFrame> render_frame(LiveState& live, double dt);
std::optional<RenderedFrame> render_frame(LiveState& live, double dt, RenderCache& cache);
// The same into `out`, whose buffers are reused: false (and `out` unspecified) for no frame.
bool render_frame_into(LiveState& live, double dt, RenderCache& cache, RenderedFrame& out);

// The pixel-order indices of the patched fixtures' pixels, fixtures by patch start (universe,
// then address), equal starts in project order.
std::vector<std::uint64_t> list_patched_pixels(const varnel::model::Project& project);

// A zeroed buffer for every universe a patched fixture uses.
Frame make_blank_frame(const varnel::model::Project& project);

// Lays the held levels over the frame; a held universe no fixture uses is added.
void apply_held_levels(const HeldLevels& held, Frame& frame);

// Three bytes (red, green, blue) per pixel, fixtures in project order.
std::vector<std::uint8_t> build_preview(const Frame& frame, const varnel::model::Project& project);
std::vector<std::uint8_t> build_preview(const Frame& frame, const PreviewLayout& layout);
// The same into `preview`, zeroed and 3 * layout.pixels bytes long.
void build_preview_into(const Frame& frame, const PreviewLayout& layout,
                        std::span<std::uint8_t> preview);

}  // namespace quillmark
