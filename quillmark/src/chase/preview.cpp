/*
 * Turns a project into a preview layout of runs (dark, single-level or pixel) and reads a frame
 * through it into three RGB bytes per pixel. Layout building walks fixtures in project order. A
 * fixture without a usable patch becomes a dark run that keeps its place. A DMX fixture becomes
 * one grey pixel read from its start channel. A pixel fixture's stretches join the previous run
 * when they continue it. Reading walks the runs in the same order, advancing three output bytes
 * per pixel, so the buffer must hold 3 × layout.pixels bytes.
 */
#include <algorithm>

#include "preview_layout.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;

using Run = PreviewLayout::Run;
using Kind = PreviewLayout::Kind;

void add_dark(PreviewLayout& layout, std::uint64_t count) {
    layout.runs.push_back({Kind::dark, 0, 0, count, {}});
    layout.pixels += count;
}

// A pixel fixture's stretches as runs of pixels one after another in one universe.
void add_pixels(PreviewLayout& layout, std::span<const PixelStretch> stretches,
                std::span<const model::ColorChannel> channels) {
    for (const PixelStretch& stretch : stretches) {
        // Counted for every stretch, whether it joins the previous run or starts a new one.
        layout.pixels += stretch.count;
        if (!layout.runs.empty()) {
            Run& last = layout.runs.back();
            // A stretch joins only with the same channel layout, the same universe, and a start
            // exactly where the last run ends: 10 RGB pixels from channel 1 end at 31, so a
            // stretch at 31 extends it.
            if (last.kind == Kind::pixels && last.layout.data() == channels.data() &&
                last.universe == stretch.universe &&
                last.channel + last.count * channels.size() == stretch.address) {
                last.count += stretch.count;
                continue;
            }
        }
        layout.runs.push_back(
            {Kind::pixels, stretch.universe, stretch.address, stretch.count, channels});
    }
}

// One pixel's red, green and blue from its channels; white adds to all three.
void read_pixel(const UniverseBytes* bytes, std::size_t first,
                std::span<const model::ColorChannel> channels, std::uint8_t* out) {
    unsigned rgb[3] = {0, 0, 0};
    for (std::size_t j = 0; j < channels.size(); ++j) {
        const std::size_t index = first + j;
        // Bytes past the buffer, or in a universe the frame lacks, read as zero.
        const unsigned byte = bytes != nullptr && index < bytes->size() ? (*bytes)[index] : 0u;
        if (channels[j] == model::ColorChannel::white) {
            rgb[0] += byte;
            rgb[1] += byte;
            rgb[2] += byte;
        } else {
            // The channel's enum value is used as the rgb index, which relies on red, green and
            // blue being 0 to 2.
            rgb[static_cast<std::size_t>(channels[j])] += byte;
        }
    }
    // Sums are clamped at 255: white 200 plus red 100 gives red 255.
    for (unsigned v : rgb) {
        *out++ = static_cast<std::uint8_t>(std::min(v, 255u));
    }
}

// Three channels, red, green and blue in some order.
bool is_plain_rgb(std::span<const model::ColorChannel> channels) {
    return channels.size() == 3 && std::find(channels.begin(), channels.end(),
                                             model::ColorChannel::white) == channels.end();
}

}  // namespace

PreviewLayout build_preview_layout(const model::Project& project) {
    return build_preview_layout(project, ProjectStretches(project));
}

PreviewLayout build_preview_layout(const model::Project& project,
                                   const ProjectStretches& stretches_of) {
    PreviewLayout layout;
    layout.runs.reserve(project.fixtures.size());  // a run a fixture, as a rule
    for (std::size_t f = 0; f < project.fixtures.size(); ++f) {
        const model::Fixture& fixture = project.fixtures[f];
        const std::uint64_t count = model::pixel_count(fixture);
        // blank_pixels counts every fixture's pixels; `pixels` counts preview slots, where a DMX
        // fixture takes one.
        layout.blank_pixels += count;
        const auto stretches = stretches_of.of(f);
        if (!stretches) {
            add_dark(layout, count);
            continue;
        }
        const auto* pixels = std::get_if<model::PixelBody>(&fixture.body);
        if (pixels == nullptr) {
            const PixelStretch start = stretches->front();
            layout.runs.push_back({Kind::level, start.universe, start.address, 1, {}});
            layout.pixels += 1;
            continue;
        }
        add_pixels(layout, *stretches, model::channel_layout(pixels->color_order));
    }
    return layout;
}

std::vector<std::uint8_t> build_preview(const Frame& frame, const PreviewLayout& layout) {
    // Zero-filled because dark runs are skipped, not written.
    std::vector<std::uint8_t> preview(3 * layout.pixels, 0);
    build_preview_into(frame, layout, preview);
    return preview;
}

void build_preview_into(const Frame& frame, const PreviewLayout& layout,
                        std::span<std::uint8_t> preview) {
    std::uint8_t* out = preview.data();
    for (const Run& run : layout.runs) {
        if (run.kind == Kind::dark) {
            // Dark pixels keep whatever the caller's buffer held.
            out += 3 * run.count;
            continue;
        }
        auto it = frame.universes.find(run.universe);
        const UniverseBytes* bytes = it == frame.universes.end() ? nullptr : &it->second;
        if (run.kind == Kind::level) {
            // A start channel outside 1 to channels_per_universe, or a missing universe, gives a
            // black pixel.
            const std::uint8_t level =
                bytes != nullptr && run.channel >= 1 && run.channel <= model::channels_per_universe
                    ? (*bytes)[run.channel - 1u]
                    : std::uint8_t{0};
            *out++ = level;
            *out++ = level;
            *out++ = level;
            continue;
        }
        std::size_t first = run.channel - 1u;  // addresses start at 1
        // The fast path needs the universe, three channels without white, and the whole run inside
        // the buffer; otherwise each pixel goes through read_pixel.
        if (bytes != nullptr && is_plain_rgb(run.layout) &&
            first + run.count * 3 <= bytes->size()) {
            // Each of red, green and blue once: the bytes move into place, nothing to add.
            const std::uint8_t* in = bytes->data() + first;
            // c0 to c2 give where each input byte lands in the RGB output: layout green, red, blue
            // puts in[0] at out[1].
            const std::size_t c0 = static_cast<std::size_t>(run.layout[0]);
            const std::size_t c1 = static_cast<std::size_t>(run.layout[1]);
            const std::size_t c2 = static_cast<std::size_t>(run.layout[2]);
            for (std::uint64_t i = 0; i < run.count; ++i, in += 3, out += 3) {
                out[c0] = in[0];
                out[c1] = in[1];
                out[c2] = in[2];
            }
            continue;
        }
        // `first` steps by the layout's width, so four-channel pixels advance four bytes per
        // pixel.
        for (std::uint64_t i = 0; i < run.count; ++i, first += run.layout.size(), out += 3) {
            read_pixel(bytes, first, run.layout, out);
        }
    }
}

std::vector<std::uint8_t> build_preview(const Frame& frame, const model::Project& project) {
    return build_preview(frame, build_preview_layout(project));
}

}  // namespace quillmark
