#include "quillmark/chase.hpp"
#include "varnel/model/footprint.hpp"

namespace quillmark {

Frame make_blank_frame(const varnel::model::Project& project) {
    Frame frame;
    for (const varnel::model::Fixture& fixture : project.fixtures) {
        if (!fixture.patch) {
            continue;
        }
        auto addresses = varnel::model::list_pixel_addresses(fixture, *fixture.patch);
        if (!addresses) {
            continue;
        }
        std::uint32_t last = 0x10000;  // no universe yet
        for (const varnel::model::PixelAddress& address : *addresses) {
            if (address.universe != last) {
                get_universe_buffer(frame, address.universe);
                last = address.universe;
            }
        }
    }
    return frame;
}

}  // namespace quillmark
