/*
 * Fills the plan's universe buffers from one colour per slot. write_frame walks the slots in step
 * with the colours, so slot i takes colours[i]. Pixel slots copy their colour through the colour
 * order's channel layout, and DMX slots are converted channel by channel through their mode. Skip
 * slots write nothing, and neither do slots whose buffer index is out of range or whose mode is
 * null. A slot that would run past its buffer is skipped whole.
 */
#include <algorithm>

#include "varnel/engine/numeric.hpp"
#include "varnel/engine/output.hpp"
#include "varnel/engine/pixel_bytes.hpp"

namespace varnel::engine {
namespace {

using model::DmxAttribute;

// The channel layout of the colour order last seen; neighbouring pixels nearly always share it.
struct LayoutCache {
    // False until the first use, so the first call to use always looks the layout up.
    bool valid = false;
    model::ColorOrder order = model::ColorOrder::rgb;
    std::span<const model::ColorChannel> layout;
    bool white = false;

    void use(model::ColorOrder wanted) {
        if (valid && wanted == order)
            return;
        valid = true;
        order = wanted;
        layout = model::channel_layout(wanted);
        white = model::has_white_channel(wanted);
    }
};

void write_pixel(const PixelSlot& slot, const LayoutCache& cache, Color c,
                 std::vector<std::uint8_t>& bytes) {
    // A pixel whose channels would overrun the buffer is left unwritten rather than partly
    // written.
    if (slot.start_index + cache.layout.size() > bytes.size())
        return;
    write_pixel_bytes(cache.layout, cache.white, c, bytes.data() + slot.start_index);
}

bool belongs(const model::DmxMode& mode, const model::DmxChannel& channel, std::uint16_t head) {
    // Without heads, every channel belongs to the single slot. Head-0 channels are shared and
    // written along with head 1, so they are set once per fixture.
    return mode.heads.empty() || channel.head == head || (head == 1 && channel.head == 0);
}

}  // namespace

void write_dmx_slot(const DmxSlot& slot, Color c, std::span<std::uint8_t> bytes) {
    const model::DmxMode& mode = *slot.mode;
    if (slot.start_index + mode.channels.size() > bytes.size())
        return;
    // First pass: find which colour attributes this head has, since that decides how the colour is
    // split.
    bool red = false, green = false, blue = false, white = false;
    for (const model::DmxChannel& channel : mode.channels) {
        if (!belongs(mode, channel, slot.head))
            continue;
        red |= channel.attribute == DmxAttribute::red;
        green |= channel.attribute == DmxAttribute::green;
        blue |= channel.attribute == DmxAttribute::blue;
        white |= channel.attribute == DmxAttribute::white;
    }
    float w = 0.0f;
    float intensity = 1.0f;
    if (red && green && blue) {
        if (white) {
            // The part that red, green and blue share moves to white: (0.8, 0.5, 0.3) becomes
            // white 0.3 and colour (0.5, 0.2, 0).
            w = max_f(min_f(min_f(c.r, c.g), c.b), 0.0f);
            c.r -= w;
            c.g -= w;
            c.b -= w;
        }
    } else {
        // Without a colour set the brightest channel drives intensity and white.
        w = max_f(max_f(max_f(c.r, c.g), c.b), 0.0f);
        // For example, a head with only intensity and white given (0.2, 0.6, 0.4) gets 0.6 on
        // both.
        intensity = w;
    }
    for (std::size_t n = 0; n < mode.channels.size(); ++n) {
        const model::DmxChannel& channel = mode.channels[n];
        if (!belongs(mode, channel, slot.head))
            continue;
        float value;
        switch (channel.attribute) {
            case DmxAttribute::intensity:
                // In a multi-head mode a shared intensity channel is held at full, so each head's
                // own channels set its level. With a full colour set, intensity stays 1.
                value = (channel.head == 0 && !mode.heads.empty()) ? 1.0f : intensity;
                break;
            case DmxAttribute::red:
                value = c.r;
                break;
            case DmxAttribute::green:
                value = c.g;
                break;
            case DmxAttribute::blue:
                value = c.b;
                break;
            case DmxAttribute::white:
                value = w;
                break;
            default:
                // Attributes with no colour meaning get the channel's default byte, unscaled.
                bytes[slot.start_index + n] = channel.default_value;
                continue;
        }
        // Each value becomes a 16-bit word; a coarse channel takes its high byte and a fine
        // channel its low byte.
        const std::uint16_t v16 = to_dmx_word(value);
        bytes[slot.start_index + n] =
            static_cast<std::uint8_t>(channel.fine ? (v16 & 0xff) : (v16 >> 8));
    }
}

void write_frame(OutputPlan& plan, std::span<const Color> colors) {
    // Colours or slots beyond the shorter of the two are ignored.
    const std::size_t n = std::min(colors.size(), plan.slots.size());
    // Lives for one call, so consecutive pixel slots with the same colour order reuse one layout
    // lookup.
    LayoutCache cache;
    for (std::size_t i = 0; i < n; ++i) {
        const OutputSlot& slot = plan.slots[i];
        if (const auto* p = std::get_if<PixelSlot>(&slot)) {
            if (p->buffer < plan.buffers.size()) {
                cache.use(p->color_order);
                write_pixel(*p, cache, colors[i], plan.buffers[p->buffer].bytes);
            }
        } else if (const auto* d = std::get_if<DmxSlot>(&slot)) {
            if (d->buffer < plan.buffers.size() && d->mode) {
                write_dmx_slot(*d, colors[i], plan.buffers[d->buffer].bytes);
            }
        }
    }
}

}  // namespace varnel::engine
