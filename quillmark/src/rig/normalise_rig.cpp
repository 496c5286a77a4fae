/*
 * Reduces a loaded rig to what this program keeps, in place. Project lists outside the fixtures
 * are emptied and the canvas is reset. Only strip and dimmer fixtures remain, each with no patch
 * controller, finite numbers and a capped pixel count. Speed and output priority are brought into
 * range. Running it twice gives the same rig as running it once.
 */
#include <algorithm>
#include <cmath>

#include "quillmark/rig_store.hpp"
#include "sacn/packets.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;

// The most pixels fixture editing gives one fixture. A hand-edited file may hold billions,
// which every tick would otherwise allocate for.
constexpr std::uint32_t max_fixture_pixels = 100000;

// Every fixture whose definition fails this test is erased by normalise_rig.
bool kept_definition(const std::string& def_id) {
    return def_id == "quillmark/strip" || def_id == "quillmark/dimmer";
}

// A non-finite number would be written as null, which the next start could not read.
void make_finite(float& value, float fallback) {
    if (!std::isfinite(value)) {
        value = fallback;
    }
}

void make_finite(model::Position& position) {
    make_finite(position.x, 0.0f);
    make_finite(position.y, 0.0f);
    make_finite(position.z, 0.0f);
}

void limit_pixels(model::PixelShape& shape) {
    if (auto* strip = std::get_if<model::StripShape>(&shape)) {
        strip->count = std::min(strip->count, max_fixture_pixels);
    } else if (auto* ring = std::get_if<model::RingShape>(&shape)) {
        ring->count = std::min(ring->count, max_fixture_pixels);
    } else if (auto* matrix = std::get_if<model::MatrixShape>(&shape)) {
        // Multiplied in 64 bits so two 32-bit sides cannot overflow: 100000 by 100000 is ten
        // billion.
        const std::uint64_t pixels = std::uint64_t{matrix->width} * matrix->height;
        if (pixels > max_fixture_pixels) {
            // Width is capped first, then height is cut to fit: 500 by 1000 becomes 500 by 200,
            // and 300000 by 5 becomes 100000 by 1. Width is never zero here, since a zero side
            // gives zero pixels and skips this branch.
            matrix->width = std::min(matrix->width, max_fixture_pixels);
            matrix->height = max_fixture_pixels / matrix->width;
        }
    }
}

void normalise_fixture(model::Fixture& fixture) {
    if (fixture.patch) {
        // Only the patch's controller goes; the rest of the patch stays.
        fixture.patch->controller.reset();
    }
    make_finite(fixture.origin);
    make_finite(fixture.rotation, 0.0f);
    if (auto* pixels = std::get_if<model::PixelBody>(&fixture.body)) {
        std::visit(
            [](auto& shape) {
                // Shapes with a pitch get pitch 1 when it is not finite; any other shape must have
                // a radius, or this does not compile.
                if constexpr (requires { shape.pitch; }) {
                    make_finite(shape.pitch, 1.0f);
                } else {
                    make_finite(shape.radius, 1.0f);
                }
            },
            pixels->shape);
        limit_pixels(pixels->shape);
    } else {
        // A body that is not a pixel body is taken as a DMX body; std::get throws for any other
        // alternative.
        for (model::Position& head : std::get<model::DmxBody>(fixture.body).mode.heads) {
            make_finite(head);
        }
    }
}

}  // namespace

void normalise_rig(Rig& rig) {
    model::Project& project = rig.project;
    project.controllers.clear();
    project.groups.clear();
    project.layers.clear();
    project.timelines.clear();
    project.triggers.clear();
    project.media.clear();

    std::erase_if(project.fixtures,
                  [](const model::Fixture& fixture) { return !kept_definition(fixture.def_id); });
    for (model::Fixture& fixture : project.fixtures) {
        normalise_fixture(fixture);
    }

    project.canvas = model::CanvasSettings{};

    // A non-finite speed falls back to 1; a finite one is clamped, so 25 becomes 10 and 0 becomes
    // 0.1.
    if (!std::isfinite(rig.speed)) {
        rig.speed = 1.0f;
    } else {
        rig.speed = std::clamp(rig.speed, 0.1f, 10.0f);
    }
    // A priority above sacn::kMaxPriority is lowered to it; smaller ones stay.
    rig.output.priority = std::min<std::uint8_t>(rig.output.priority, sacn::kMaxPriority);
}

}  // namespace quillmark
