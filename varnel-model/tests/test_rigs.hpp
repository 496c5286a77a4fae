/*
 * Helpers that build small test fixtures: byte-sized ids, pixel strips, DMX fixtures with a chosen
 * channel count, and patches that set a universe and address.
 */
#pragma once

#include <cstdint>
#include <optional>

#include "varnel/model/fixture.hpp"
#include "varnel/model/id.hpp"

namespace varnel::model::test {

// Only the last byte is set to n, so tests get distinct ids from small numbers.
inline Id id_of(std::uint8_t n) {
    Id id;
    id.bytes[15] = n;
    return id;
}

inline Fixture strip(std::uint8_t id, std::uint32_t count, ColorOrder order = ColorOrder::rgb) {
    Fixture fixture;
    fixture.id = id_of(id);
    fixture.body = PixelBody{StripShape{count, 1.0f}, order};
    return fixture;
}

inline Fixture dmx(std::uint8_t id, std::size_t channels) {
    Fixture fixture;
    fixture.id = id_of(id);
    DmxMode mode;
    // The mode's channels are default-constructed; only their count matters here.
    mode.channels.resize(channels);
    fixture.body = DmxBody{mode};
    return fixture;
}

inline Patch at(std::uint16_t universe, std::uint16_t address) {
    return Patch{std::nullopt, universe, address};
}

// The fixture is taken by value, so the caller's copy keeps its old patch.
inline Fixture patched(Fixture fixture, std::uint16_t universe, std::uint16_t address) {
    fixture.patch = at(universe, address);
    return fixture;
}

}  // namespace varnel::model::test
