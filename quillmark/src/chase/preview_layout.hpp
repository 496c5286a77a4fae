#pragma once

#include "pixel_stretches.hpp"
#include "quillmark/chase.hpp"

namespace quillmark {

// The preview layout from the project's stretches, laid out already.
PreviewLayout build_preview_layout(const varnel::model::Project& project,
                                   const ProjectStretches& stretches);

}  // namespace quillmark
