/*
 * Decodes a GIF from memory with giflib, record by record, into scaled RGBA frames with start
 * times. Graphic control extensions set the delay, disposal and transparent index for the next
 * image only. Each image is drawn onto a full-screen canvas, captured at output size, then
 * disposed of as its control said. A failure before the first frame reads as "not a GIF", and a
 * later one as damaged. Running out of memory becomes an error result.
 */
#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "media/canvas.hpp"
#include "media/gif_reader.hpp"
#include "varnel/engine/media.hpp"

namespace varnel::engine {
namespace {

using quillmark::base::make_error;
using quillmark::base::Result;

std::string not_a_gif(const std::string& reason) {
    return "that isn't a GIF this can read (" + reason + ")";
}
std::string damaged(const std::string& reason) {
    return "the GIF is damaged (" + reason + ")";
}

// What a graphic control extension says about the next frame.
struct FrameControl {
    // Delay is in hundredths of a second.
    int delay = 0;
    int disposal = 0;
    // −1 means no transparent index, since pixel indices are never negative.
    int transparent = -1;
};

// Seconds a frame stays up for its delay in hundredths.
float frame_duration(int delay) {
    // Delay 0 gives 0.1 s. Any other delay is held at 0.02 s or more, so delay 1 gives 0.02 s.
    if (delay == 0)
        return 0.1f;
    return std::max(static_cast<float>(delay) / 100.0f, 0.02f);
}

// Rows of an image in the order the stream gives them.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced) {
    std::vector<std::uint32_t> rows;
    rows.reserve(height);
    if (!interlaced) {
        for (std::uint32_t y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Interlaced rows arrive in four passes: every eighth row from 0, every eighth from 4, every
    // fourth from 2, then every second from 1. Example: height 5 gives the order 0, 4, 2, 1, 3.
    constexpr std::array<std::uint32_t, 4> kStart{0, 4, 2, 1};
    constexpr std::array<std::uint32_t, 4> kStep{8, 8, 4, 2};
    for (std::size_t pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    }
    return rows;
}

// Reads one extension record, keeping what a graphic control block says.
bool read_extension(GifFileType* file, FrameControl& control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(file, &code, &block) == GIF_ERROR)
        return false;
    // block[0] is the sub-block length, and a graphic control block needs 4 bytes.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            control.delay = gcb.DelayTime;
            control.disposal = gcb.DisposalMode;
            control.transparent = gcb.TransparentColor;
        }
    }
    // Remaining sub-blocks are drained so the reader sits at the next record.
    while (block != nullptr) {
        if (DGifGetExtensionNext(file, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

// Passes over the compressed data of a frame that has no pixels.
bool skip_image_data(GifFileType* file) {
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(file, &code_size, &block) == GIF_ERROR)
        return false;
    // A zero-size image still carries code data, and it must be consumed to reach the next record.
    while (block != nullptr) {
        if (DGifGetCodeNext(file, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

// Decodes the current image's pixels onto the canvas. Returns an error text or an empty one.
std::string draw_frame(GifFileType* file, const FrameControl& control, gif::Canvas& canvas) {
    const GifImageDesc& desc = file->Image;
    // Checked before the unsigned casts so negative fields cannot wrap into huge sizes.
    if (desc.Width < 0 || desc.Height < 0 || desc.Left < 0 || desc.Top < 0) {
        return damaged("a frame has a negative size or offset");
    }
    const auto width = static_cast<std::uint32_t>(desc.Width);
    const auto height = static_cast<std::uint32_t>(desc.Height);
    if (width > kMaxGifSide || height > kMaxGifSide) {
        return damaged("a frame is more than " + std::to_string(kMaxGifSide) + " pixels on a side");
    }
    // A frame's own colour table wins over the screen's.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : file->SColorMap;
    if (map == nullptr)
        return damaged("a frame has no colour table");
    if (width == 0 || height == 0) {
        return skip_image_data(file) ? std::string()
                                     : damaged(gif::describe_gif_error(file->Error));
    }
    const int colour_count = std::clamp(map->ColorCount, 0, 256);
    std::vector<GifPixelType> line(width);
    for (std::uint32_t row : row_order(height, desc.Interlace)) {
        // Every row is read, even off-canvas ones, to keep the stream in step. Off-canvas rows are
        // then skipped, and a row stops at the canvas's right edge.
        if (DGifGetLine(file, line.data(), static_cast<int>(width)) == GIF_ERROR) {
            return damaged(gif::describe_gif_error(file->Error));
        }
        const std::uint64_t y = static_cast<std::uint64_t>(desc.Top) + row;
        if (y >= canvas.height())
            continue;
        for (std::uint32_t sx = 0; sx < width; ++sx) {
            const std::uint64_t x = static_cast<std::uint64_t>(desc.Left) + sx;
            if (x >= canvas.width())
                break;
            const int index = line[sx];
            // Transparent pixels leave the canvas as the earlier frames left it.
            if (index == control.transparent)
                continue;
            std::uint8_t* p =
                canvas.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            // An index past the colour table draws opaque black.
            if (index < colour_count) {
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
            } else {
                p[0] = p[1] = p[2] = 0;
            }
            p[3] = 255;
        }
    }
    return {};
}

Result<DecodedMedia> decode_unguarded(std::span<const std::uint8_t> bytes) {
    gif::MemorySource source{bytes, 0};
    int open_error = 0;
    gif::GifHandle file = gif::open_memory_gif(source, open_error);
    if (!file)
        return make_error(not_a_gif(gif::describe_gif_error(open_error)));

    const int screen_w = file->SWidth;
    const int screen_h = file->SHeight;
    if (screen_w <= 0 || screen_h <= 0 || screen_w > static_cast<int>(kMaxGifSide) ||
        screen_h > static_cast<int>(kMaxGifSide)) {
        return make_error("the picture is " + std::to_string(screen_w) + "\u00d7" +
                          std::to_string(screen_h) + "; the most is " +
                          std::to_string(kMaxGifSide) + " on a side");
    }
    const auto w = static_cast<std::uint32_t>(screen_w);
    const auto h = static_cast<std::uint32_t>(screen_h);
    DecodedMedia media;
    // Frames are stored at the reduced output size while the canvas keeps full screen size.
    gif::scaled_size(w, h, kMaxMediaSide, media.width, media.height);
    gif::Canvas canvas(w, h);

    FrameControl control;
    float elapsed = 0.0f;
    for (;;) {
        // Whether a frame exists yet decides how a failure is worded.
        const bool started = !media.frames.empty();
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file.get(), &type) == GIF_ERROR) {
            const std::string reason = gif::describe_gif_error(file->Error);
            return make_error(started ? damaged(reason) : not_a_gif(reason));
        }
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!read_extension(file.get(), control)) {
                const std::string reason = gif::describe_gif_error(file->Error);
                return make_error(started ? damaged(reason) : not_a_gif(reason));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        // Stops at the frame cap without reading the rest of the stream.
        if (media.frames.size() == kMaxGifFrames)
            break;
        if (DGifGetImageDesc(file.get()) == GIF_ERROR) {
            return make_error(damaged(gif::describe_gif_error(file->Error)));
        }
        // The canvas is saved before drawing so restore brings back the state before this frame.
        if (control.disposal == DISPOSE_PREVIOUS)
            canvas.save();
        if (std::string failure = draw_frame(file.get(), control, canvas); !failure.empty()) {
            return make_error(std::move(failure));
        }
        // Captured after drawing and before disposal, so disposal shapes only later frames.
        media.frames.push_back(canvas.capture(media.width, media.height));
        // Starts accumulate. Example: delays 10 and 20 give starts 0 and 0.1, and elapsed ends at
        // 0.3.
        media.starts.push_back(elapsed);
        elapsed += frame_duration(control.delay);
        const GifImageDesc& desc = file->Image;
        // Background disposal clears the frame's rectangle to transparent.
        if (control.disposal == DISPOSE_BACKGROUND) {
            canvas.clear_rect(desc.Left, desc.Top, desc.Width, desc.Height);
        } else if (control.disposal == DISPOSE_PREVIOUS) {
            canvas.restore();
        }
        // Resets the control so the next image without its own control block gets the defaults.
        control = FrameControl{};
    }
    if (media.frames.empty())
        return make_error("the GIF has no pictures in it");
    // A still picture gets duration 0.
    media.duration = media.frames.size() > 1 ? elapsed : 0.0f;
    return media;
}

}  // namespace

// Only allocation failure is turned into an error, and any other exception passes to the caller.
Result<DecodedMedia> decode_gif(std::span<const std::uint8_t> bytes) {
    // A picture within the size limits can still exhaust memory; that is a failed decode, not a
    // failure of the caller.
    try {
        return decode_unguarded(bytes);
    } catch (const std::bad_alloc&) {
        return make_error(damaged("not enough memory to decode it"));
    }
}

}  // namespace varnel::engine
