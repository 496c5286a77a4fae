#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pixel_stretches.hpp"
#include "quillmark/frame.hpp"
#include "varnel/model/project.hpp"

namespace quillmark {

// The universes of the project's blank frame, ascending.
std::vector<std::uint16_t> blank_universes(const varnel::model::Project& project,
                                           const ProjectStretches& stretches);

// Whether the frame holds exactly these universes (ascending).
bool has_universes(const Frame& frame, std::span<const std::uint16_t> universes);

// A zeroed buffer for each of the universes (ascending).
Frame blank_frame_of(std::span<const std::uint16_t> universes);

}  // namespace quillmark
