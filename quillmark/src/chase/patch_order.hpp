#pragma once

#include <cstdint>
#include <vector>

#include "varnel/model/project.hpp"

namespace quillmark {

// A patched fixture's pixels as one stretch of patch order.
struct PatchOrderRun {
    std::size_t fixture = 0;  // index into the project's fixtures
    std::uint64_t first = 0;  // its first pixel's pixel-order index
    std::uint64_t count = 0;
};

// The patched fixtures in patch order: by patch start (universe, then address), equal starts
// in project order.
std::vector<PatchOrderRun> patch_order_runs(const varnel::model::Project& project);

}  // namespace quillmark
