#pragma once

#include <filesystem>

#include "quillmark/rig.hpp"
#include "varnel/model/result.hpp"

namespace quillmark {

// The rig of a first start: project "Quillmark", nothing in it, speed 1, default output.
Rig default_rig();

// Brings a loaded rig into the shape this tool works with: only its own fixtures, no
// controllers on their patches, the default canvas, speed within 0.1-10, priority at most 200,
// no non-finite numbers and no pixel fixture larger than fixture editing allows.
void normalise_rig(Rig& rig);

}  // namespace quillmark
