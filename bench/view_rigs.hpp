#pragma once

// Rigs of a chosen size for the benchmarks of the view and of the commands that answer it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "quillmark/app/app_state.hpp"
#include "quillmark/fixture_editing.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig_lock.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark::bench {

// Ids counting up from 1, so that a rig is the same from run to run.
inline IdSource counting_ids() {
    auto serial = std::make_shared<std::uint32_t>(0);
    return [serial]() -> base::Result<varnel::model::Id> {
        std::array<std::uint8_t, 16> bytes{};
        const std::uint32_t n = ++*serial;
        bytes[12] = static_cast<std::uint8_t>(n >> 24);
        bytes[13] = static_cast<std::uint8_t>(n >> 16);
        bytes[14] = static_cast<std::uint8_t>(n >> 8);
        bytes[15] = static_cast<std::uint8_t>(n);
        return make_v4_id(bytes);
    };
}

// Strips of 10 rgb pixels, patched one after another, and dimmers, alternating.
inline LiveState rig_of(std::size_t fixtures) {
    namespace model = varnel::model;
    LiveState live;
    live.rig = default_rig();
    const IdSource ids = counting_ids();
    for (std::size_t i = 0; i < fixtures; ++i) {
        (void)add_fixture(live.rig.project, i % 2 == 1, 10, ids);
    }
    std::uint16_t universe = 1;
    std::uint16_t address = 1;
    for (model::Fixture& fixture : live.rig.project.fixtures) {
        const std::uint16_t width = fixture.def_id == dimmer_def_id ? 1 : 40;
        if (address + width - 1 > model::channels_per_universe) {
            ++universe;
            address = 1;
        }
        fixture.patch = model::Patch{std::nullopt, universe, address};
        address = static_cast<std::uint16_t>(address + width);
    }
    return live;
}

// The application state over the rig, without an output thread and without saving.
inline app::App make_app(LiveState live) {
    return app::App(std::nullopt, RigLock{},
                    OutputHandle(std::make_shared<SharedOutput>(std::move(live)), std::thread()),
                    std::nullopt);
}

inline std::shared_ptr<app::App> make_shared_app(LiveState live) {
    return std::make_shared<app::App>(
        std::nullopt, RigLock{},
        OutputHandle(std::make_shared<SharedOutput>(std::move(live)), std::thread()), std::nullopt);
}

}  // namespace quillmark::bench
