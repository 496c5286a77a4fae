/*
 * Turns each kind of PatchError into a one-line message by visiting it with an overloaded
 * callable. std::visit will not compile unless every alternative has an overload.
 */
#include <string>

#include "varnel/model/footprint.hpp"

namespace varnel::model {
namespace {

// Ties the literal limits in the texts to the real constants, so changing a limit breaks the build
// until the messages are updated.
static_assert(first_universe == 1 && last_universe == 63999 && channels_per_universe == 512,
              "the messages below name the limits");

struct Message {
    std::string operator()(const InvalidStart& e) const {
        return std::to_string(e.universe) + "/" + std::to_string(e.address) +
               " is not a valid start; universes are 1\u201363999, addresses 1\u2013512";
    }
    std::string operator()(const DoesNotFit& e) const {
        return std::to_string(e.footprint) + " channels from " + std::to_string(e.universe) + "/" +
               std::to_string(e.address) + " run past the end of the universe";
    }
    std::string operator()(const PastLastUniverse&) const { return "runs past universe 63999"; }
    std::string operator()(const TooWide& e) const {
        return std::to_string(e.footprint) + " channels won't fit in one universe";
    }
};

}  // namespace

std::string format_patch_error(const PatchError& error) {
    return std::visit(Message{}, error);
}

}  // namespace varnel::model
