/*
 * Builds fixtures and live states for the tests. strip and dimmer make unpatched fixtures that
 * differ by the last byte of their id. at returns a copy patched at a universe and address, and
 * live_with puts fixtures into an otherwise default LiveState.
 */
#pragma once

#include <cstdint>
#include <string>

#include "quillmark/live_state.hpp"
#include "varnel/model/fixture.hpp"

namespace quillmark::test {

namespace model = varnel::model;

inline model::Fixture strip(std::uint8_t id, std::string name, std::uint32_t count,
                            model::ColorOrder order = model::ColorOrder::rgb) {
    model::Fixture fixture;
    // Only the last id byte is set; the other bytes keep their defaults.
    fixture.id.bytes[15] = id;
    fixture.name = std::move(name);
    fixture.def_id = "quillmark/strip";
    fixture.body = model::PixelBody{model::StripShape{count, 1.0f}, order};
    return fixture;
}

// A one-channel white dimmer.
inline model::Fixture dimmer(std::uint8_t id, std::string name) {
    model::Fixture fixture;
    fixture.id.bytes[15] = id;
    fixture.name = std::move(name);
    fixture.def_id = "quillmark/dimmer";
    model::DmxMode mode;
    mode.name = "Dimmer";
    // The dimmer has a single intensity channel, so it takes one address.
    mode.channels.push_back({"Dimmer", model::DmxAttribute::intensity, false, 0, 0});
    fixture.body = model::DmxBody{mode};
    return fixture;
}

inline model::Fixture at(model::Fixture fixture, std::uint16_t universe, std::uint16_t address) {
    // The first Patch field is left empty; only universe and address are set.
    fixture.patch = model::Patch{std::nullopt, universe, address};
    return fixture;
}

inline LiveState live_with(std::vector<model::Fixture> fixtures) {
    LiveState live;
    live.rig.project.fixtures = std::move(fixtures);
    return live;
}

}  // namespace quillmark::test
