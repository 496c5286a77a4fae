#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quillmark/base/result.hpp"
#include "quillmark/secure_id.hpp"
#include "varnel/model/footprint.hpp"
#include "varnel/model/project.hpp"

namespace quillmark {

inline constexpr std::uint32_t MAX_STRIP_PIXELS = 100000;

inline constexpr std::string_view strip_def_id = "quillmark/strip";
inline constexpr std::string_view dimmer_def_id = "quillmark/dimmer";

struct NotInRig {
    bool operator==(const NotInRig&) const = default;
};
struct BadPixelCount {
    bool operator==(const BadPixelCount&) const = default;
};
// The id source failed; carries its text, so a new fixture never gets a weak id.
struct NoRandomId {
    std::string text;
    bool operator==(const NoRandomId&) const = default;
};

using FixtureError = std::variant<varnel::model::PatchError, NotInRig, BadPixelCount, NoRandomId>;

std::string format_fixture_error(const FixtureError& error);

// Appends a new strip (count pixels, 60 when none) or one-channel dimmer and returns its id.
// On an error the project is unchanged.
base::Result<varnel::model::Id, FixtureError> add_fixture(varnel::model::Project& project,
                                                          bool dimmer,
                                                          std::optional<std::uint32_t> count,
                                                          const IdSource& ids);

// Replaces the fixture with the edited one's id by the edited name, strip count, colour order
// and patch; all else stays. On an error the project is unchanged.
base::Result<void, FixtureError> update_fixture(varnel::model::Project& project,
                                                varnel::model::Fixture edited);

// The text without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace quillmark
