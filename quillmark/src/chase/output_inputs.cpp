#include <algorithm>

#include "quillmark/chase.hpp"

namespace quillmark {
namespace {

namespace model = varnel::model;

// A DMX mode as the output plan reads it: what each channel carries and how many heads there
// are. Names and head positions play no part.
bool same_output_mode(const model::DmxMode& a, const model::DmxMode& b) {
    return a.heads.size() == b.heads.size() &&
           std::equal(a.channels.begin(), a.channels.end(), b.channels.begin(), b.channels.end(),
                      [](const model::DmxChannel& x, const model::DmxChannel& y) {
                          return x.attribute == y.attribute && x.fine == y.fine &&
                                 x.default_value == y.default_value && x.head == y.head;
                      });
}

// Pixels are laid out by their count and colour order alone; the shape's size and wiring
// only place them in space.
bool same_output_body(const model::Fixture& a, const model::Fixture& b) {
    if (a.body.index() != b.body.index()) {
        return false;
    }
    if (const auto* pixels = std::get_if<model::PixelBody>(&a.body)) {
        return pixels->color_order == std::get<model::PixelBody>(b.body).color_order &&
               model::pixel_count(a) == model::pixel_count(b);
    }
    return same_output_mode(std::get<model::DmxBody>(a.body).mode,
                            std::get<model::DmxBody>(b.body).mode);
}

}  // namespace

bool same_output_inputs(const model::Project& a, const model::Project& b) {
    return std::equal(a.fixtures.begin(), a.fixtures.end(), b.fixtures.begin(), b.fixtures.end(),
                      [](const model::Fixture& x, const model::Fixture& y) {
                          return x.patch == y.patch && same_output_body(x, y);
                      }) &&
           std::equal(a.controllers.begin(), a.controllers.end(), b.controllers.begin(),
                      b.controllers.end(),
                      [](const model::Controller& x, const model::Controller& y) {
                          return x.id == y.id && x.address == y.address;
                      });
}

model::Project output_inputs(const model::Project& project) {
    model::Project inputs;
    inputs.fixtures.reserve(project.fixtures.size());
    for (const model::Fixture& fixture : project.fixtures) {
        model::Fixture& copy = inputs.fixtures.emplace_back();
        copy.body = fixture.body;
        copy.patch = fixture.patch;
    }
    inputs.controllers.reserve(project.controllers.size());
    for (const model::Controller& controller : project.controllers) {
        model::Controller& copy = inputs.controllers.emplace_back();
        copy.id = controller.id;
        copy.address = controller.address;
    }
    return inputs;
}

}  // namespace quillmark
