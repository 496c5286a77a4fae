/*
 * Builds the rig load_rig returns on first start: project named "Quillmark", format version 1.
 */
#include "quillmark/rig_store.hpp"

namespace quillmark {

Rig default_rig() {
    Rig rig;
    rig.project.name = "Quillmark";
    rig.project.format_version = 1;
    return rig;
}

}  // namespace quillmark
