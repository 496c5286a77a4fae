/*
 * Turns each kind of fixture error into a message for the user. Patch errors are formatted by the
 * model, two kinds have fixed messages, and every other kind supplies its own text.
 */
#include <type_traits>

#include "quillmark/fixture_editing.hpp"

namespace quillmark {

std::string format_fixture_error(const FixtureError& error) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, varnel::model::PatchError>) {
                return varnel::model::format_patch_error(e);
            } else if constexpr (std::is_same_v<E, NotInRig>) {
                return "that fixture is no longer in the rig";
            } else if constexpr (std::is_same_v<E, BadPixelCount>) {
                return "a strip needs 1 to " + std::to_string(MAX_STRIP_PIXELS) + " pixels";
            } else {
                // Every remaining alternative, NoRandomId among them, must have a text member. One
                // without it fails to compile here.
                return e.text;
            }
        },
        error);
}

}  // namespace quillmark
