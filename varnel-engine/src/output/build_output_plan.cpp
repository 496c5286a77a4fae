/*
 * Turns the project's fixtures into an output plan. In fixture order it makes one slot per pixel,
 * per DMX head, or per DMX fixture without heads, and each slot points at a byte buffer for one
 * universe and send target. PlanBuilder gives each distinct target and universe a provisional
 * index as slots are made, and tracks the highest channel any slot reaches. finish then creates
 * the buffers sorted by key, sizes each to that highest channel, and rewrites every slot's index
 * to its sorted position. Fixtures that are unpatched, or whose addresses fail to list, get skip
 * slots; the second case also records an error.
 */
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "varnel/engine/output.hpp"

namespace varnel::engine {
namespace {

// Orders buffers: multicast first, unicast by address, then by universe.
struct BufferKey {
    // Compared first, so multicast buffers (false) sort before unicast ones; the defaulted <=>
    // then goes by address and universe in declaration order.
    bool unicast = false;
    // Multicast keys keep a default address, so among them only the universe differs.
    model::Ipv4Address address;
    std::uint16_t universe = 0;
    auto operator<=>(const BufferKey&) const = default;
};

// The send target of a patch: unicast only to a named controller that has an address.
BufferKey key_for(const model::Project& project, const model::Patch& patch,
                  std::uint16_t universe) {
    // A controller id that matches no controller, or a controller without an address, falls back
    // to multicast.
    if (patch.controller) {
        for (const model::Controller& controller : project.controllers) {
            if (controller.id != *patch.controller)
                continue;
            if (controller.address)
                return {true, *controller.address, universe};
            // The search stops at the first matching id even when that controller has no address.
            break;
        }
    }
    return {false, {}, universe};
}

class PlanBuilder {
  public:
    // Index of the key's pending buffer; its length grows to at least `highest`.
    std::size_t use(const BufferKey& key, std::uint16_t highest) {
        // Pixels come a universe at a time: most have the key of the one before.
        if (!last_ || last_->first != key) {
            // Provisional ids follow first-seen order. lengths_ is indexed by them until finish
            // maps them to key order.
            auto [it, added] = ids_.try_emplace(key, lengths_.size());
            if (added)
                lengths_.push_back(0);
            last_ = std::pair{key, it->second};
        }
        const std::size_t id = last_->second;
        // Lengths only grow, so each buffer covers the furthest channel that any slot on it uses.
        if (lengths_[id] < highest)
            lengths_[id] = highest;
        return id;
    }

    // Creates the buffers in key order and points every slot at its buffer.
    void finish(OutputPlan& plan) {
        // Maps each provisional id to the buffer's final position in plan.buffers.
        std::vector<std::size_t> index(lengths_.size());
        plan.buffers.reserve(ids_.size());
        // std::map iterates in key order, and that order fixes the order of plan.buffers.
        for (const auto& [key, id] : ids_) {
            index[id] = plan.buffers.size();
            UniverseBuffer buffer;
            if (key.unicast) {
                buffer.target = model::UnicastTarget{key.address};
            } else {
                buffer.target = model::MulticastTarget{};
            }
            buffer.universe = key.universe;
            buffer.bytes.assign(lengths_[id], 0);
            plan.buffers.push_back(std::move(buffer));
        }
        // Must run after every slot is added, because until this loop slot buffer fields hold
        // provisional ids. Skip slots have no buffer and are left as they are.
        for (OutputSlot& slot : plan.slots) {
            if (auto* p = std::get_if<PixelSlot>(&slot))
                p->buffer = index[p->buffer];
            if (auto* d = std::get_if<DmxSlot>(&slot))
                d->buffer = index[d->buffer];
        }
    }

  private:
    // Each key's provisional id.
    std::map<BufferKey, std::size_t> ids_;
    // Highest 1-based channel seen per provisional id, which becomes the buffer's byte length.
    std::vector<std::uint16_t> lengths_;
    // Last key and id used, so a run of pixels on one universe skips the map lookup.
    std::optional<std::pair<BufferKey, std::size_t>> last_;
};

// Skip slots keep this fixture's slot count equal to its pixel count, so the slots of later
// fixtures stay in their positions.
void add_skips(OutputPlan& plan, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i)
        plan.slots.emplace_back(SkipSlot{});
}

}  // namespace

OutputPlan build_output_plan(const model::Project& project) {
    OutputPlan plan;
    std::uint64_t total = 0;
    // This first pass only sizes the reservation.
    for (const model::Fixture& fixture : project.fixtures)
        total += model::pixel_count(fixture);
    plan.slots.reserve(total);

    PlanBuilder builder;
    for (const model::Fixture& fixture : project.fixtures) {
        const std::uint64_t count = model::pixel_count(fixture);
        if (!fixture.patch) {
            add_skips(plan, count);
            continue;
        }
        const model::Patch& patch = *fixture.patch;
        auto addresses = model::list_pixel_addresses(fixture, patch);
        if (!addresses) {
            // The error is kept with the fixture id, and the fixture still takes up its slots.
            plan.errors.push_back({fixture.id, addresses.error()});
            add_skips(plan, count);
            continue;
        }
        if (const auto* pixels = std::get_if<model::PixelBody>(&fixture.body)) {
            const auto width =
                static_cast<std::uint16_t>(model::channels_per_pixel(pixels->color_order));
            for (const model::PixelAddress& at : addresses.value()) {
                // Addresses are 1-based. A pixel at address 10 with 3 channels needs the buffer to
                // reach 12 bytes and writes from byte index 9.
                const std::size_t id =
                    builder.use(key_for(project, patch, at.universe),
                                static_cast<std::uint16_t>(at.address + width - 1));
                plan.slots.emplace_back(
                    PixelSlot{id, static_cast<std::uint16_t>(at.address - 1), pixels->color_order});
            }
            continue;
        }
        const auto& dmx = std::get<model::DmxBody>(fixture.body);
        // A DMX fixture takes one block that starts at its first listed address and spans every
        // channel of its mode.
        const model::PixelAddress start = addresses.value().front();
        const auto k = static_cast<std::uint16_t>(dmx.mode.channels.size());
        const std::size_t id = builder.use(key_for(project, patch, start.universe),
                                           static_cast<std::uint16_t>(start.address + k - 1));
        // One copy of the mode is shared by all of the fixture's head slots.
        auto mode = std::make_shared<const model::DmxMode>(dmx.mode);
        const auto start_index = static_cast<std::uint16_t>(start.address - 1);
        // Head 0 marks a slot covering the whole mode; otherwise heads are numbered from 1.
        if (dmx.mode.heads.empty()) {
            plan.slots.emplace_back(DmxSlot{id, start_index, 0, mode});
        } else {
            for (std::size_t h = 1; h <= dmx.mode.heads.size(); ++h) {
                plan.slots.emplace_back(
                    DmxSlot{id, start_index, static_cast<std::uint16_t>(h), mode});
            }
        }
    }
    builder.finish(plan);
    return plan;
}

}  // namespace varnel::engine
