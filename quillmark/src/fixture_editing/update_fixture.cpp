/*
 * Applies an edited fixture to the stored fixture with the same id. Only a pixel fixture's strip
 * count and colour order may change in the body. A name that trims to nothing keeps the old name.
 * The patch is taken from the edit with its controller cleared, then checked by laying out the
 * fixture's addresses. All work happens on a copy, written back only once every check passes, so a
 * failure leaves the project unchanged.
 */
#include <algorithm>

#include "quillmark/fixture_editing.hpp"
#include "varnel/model/footprint.hpp"

namespace quillmark {

namespace model = varnel::model;

namespace {

// The body the fixture ends up with: only a pixel fixture's strip count and colour order may
// change, and only into a strip of 1 to MAX_STRIP_PIXELS pixels.
base::Result<void, FixtureError> choose_body(const model::FixtureBody& existing,
                                             const model::FixtureBody& edited,
                                             model::FixtureBody& out) {
    // Non-pixel fixtures keep their body whatever the edit says.
    out = existing;
    if (!std::holds_alternative<model::PixelBody>(existing)) {
        return {};
    }
    const auto* pixels = std::get_if<model::PixelBody>(&edited);
    // A pixel fixture edited to a non-pixel body also keeps its old body.
    if (pixels == nullptr) {
        return {};
    }
    const auto* strip = std::get_if<model::StripShape>(&pixels->shape);
    if (strip == nullptr || strip->count == 0 || strip->count > MAX_STRIP_PIXELS) {
        return FixtureError{BadPixelCount{}};
    }
    // Rebuilt with the second shape field set to 1.0, as add_fixture does, whatever the edit
    // carried.
    out = model::PixelBody{model::StripShape{strip->count, 1.0f}, pixels->color_order};
    return {};
}

}  // namespace

base::Result<void, FixtureError> update_fixture(model::Project& project, model::Fixture edited) {
    const auto found =
        std::find_if(project.fixtures.begin(), project.fixtures.end(),
                     [&](const model::Fixture& fixture) { return fixture.id == edited.id; });
    if (found == project.fixtures.end()) {
        return FixtureError{NotInRig{}};
    }
    model::Fixture result = *found;
    if (auto chosen = choose_body(found->body, edited.body, result.body); !chosen) {
        return chosen;
    }
    const std::string_view name = trim_white_space(edited.name);
    if (!name.empty()) {
        result.name = std::string(name);
    }
    result.patch = edited.patch;
    if (result.patch) {
        // The controller is dropped from the patch on every update.
        result.patch->controller.reset();
        // Only success or failure of the layout matters here; the addresses themselves are
        // discarded.
        auto laid_out = model::list_pixel_addresses(result, *result.patch);
        if (!laid_out) {
            return FixtureError{laid_out.error()};
        }
    }
    *found = std::move(result);
    return {};
}

}  // namespace quillmark
