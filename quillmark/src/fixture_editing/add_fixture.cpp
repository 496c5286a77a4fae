/*
 * Appends a new fixture to the project. It is either a one-channel dimmer or an RGBW strip of the
 * requested pixel count, 60 by default. The count is checked before an id is drawn from the
 * IdSource. The fixture is named "Dimmer N" or "Strip N", where N is one more than the number of
 * fixtures already using the same definition id.
 */
#include <algorithm>

#include "quillmark/fixture_editing.hpp"

namespace quillmark {

namespace model = varnel::model;

namespace {

constexpr std::uint32_t default_strip_pixels = 60;

model::FixtureBody strip_body(std::uint32_t count) {
    return model::PixelBody{model::StripShape{count, 1.0f}, model::ColorOrder::rgbw};
}

model::FixtureBody dimmer_body() {
    model::DmxChannel channel;
    channel.name = "Dimmer";
    channel.attribute = model::DmxAttribute::intensity;
    // One mode, also named "Dimmer", holding the single intensity channel.
    return model::DmxBody{model::DmxMode{"Dimmer", {channel}, {}}};
}

}  // namespace

base::Result<model::Id, FixtureError> add_fixture(model::Project& project, bool dimmer,
                                                  std::optional<std::uint32_t> count,
                                                  const IdSource& ids) {
    const std::string_view def_id = dimmer ? dimmer_def_id : strip_def_id;
    const std::uint32_t pixels = count.value_or(default_strip_pixels);
    // Dimmers ignore the count. For strips, 0 or a count above MAX_STRIP_PIXELS is rejected before
    // any id is drawn.
    if (!dimmer && (pixels == 0 || pixels > MAX_STRIP_PIXELS)) {
        return FixtureError{BadPixelCount{}};
    }
    auto id = ids();
    if (!id) {
        // When the id source fails, its message is carried in the error.
        return FixtureError{NoRandomId{id.message()}};
    }
    const auto same_kind =
        std::count_if(project.fixtures.begin(), project.fixtures.end(),
                      [&](const model::Fixture& fixture) { return fixture.def_id == def_id; });

    model::Fixture fixture;
    fixture.id = *id;
    // With two strips already in the project, the new one is named "Strip 3".
    fixture.name = std::string(dimmer ? "Dimmer " : "Strip ") + std::to_string(same_kind + 1);
    fixture.def_id = std::string(def_id);
    fixture.body = dimmer ? dimmer_body() : strip_body(pixels);
    project.fixtures.push_back(std::move(fixture));
    return *id;
}

}  // namespace quillmark
