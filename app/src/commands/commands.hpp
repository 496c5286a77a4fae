#pragma once

// The bodies of the synchronous commands. Each runs with the state mutex held and returns the
// error text the command answers, or none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/app/core_records.hpp"
#include "quillmark/secure_id.hpp"
#include "varnel/model/fixture.hpp"
#include "varnel/model/id.hpp"

namespace quillmark::app {

using BodyError = std::optional<std::string>;

// Rig commands (the rig is saved after each success).
BodyError fixture_add(LiveState& live, bool dimmer, std::optional<std::uint32_t> count,
                      const IdSource& ids);
BodyError fixture_update(LiveState& live, varnel::model::Fixture fixture);
BodyError fixtures_remove(LiveState& live, const std::vector<varnel::model::Id>& ids);
BodyError fixtures_patch(LiveState& live, const std::vector<varnel::model::Id>& ids,
                         std::uint16_t universe, std::uint16_t address);
BodyError fixtures_unpatch(LiveState& live, const std::vector<varnel::model::Id>& ids);
BodyError speed_set(LiveState& live, float speed);
BodyError output_set(LiveState& live, OutputSettings output);

// The chase speed a requested factor gives: 1.0 for a non-finite one, else within 0.1-10.
float limit_speed(float speed);

// Releases of the test output (nothing saved).
BodyError blackout(LiveState& live);
BodyError keypad_clear(LiveState& live);

// Test commands (nothing saved).
BodyError source_set(LiveState& live, const Source& source);
BodyError check_set(LiveState& live, Check check);
BodyError check_step(LiveState& live, bool forward);
BodyError keypad_run(LiveState& live, std::string_view text);

}  // namespace quillmark::app
