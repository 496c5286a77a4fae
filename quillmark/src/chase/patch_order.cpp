/*
 * Orders patched fixtures by where their patch starts, keeping each fixture's pixels together as
 * one run, and expands that order into a list of pixel-order indices.
 */
#include "patch_order.hpp"

#include <algorithm>

#include "quillmark/chase.hpp"

namespace quillmark {

std::vector<PatchOrderRun> patch_order_runs(const varnel::model::Project& project) {
    std::vector<PatchOrderRun> runs;
    std::uint64_t index = 0;
    for (std::size_t i = 0; i < project.fixtures.size(); ++i) {
        const varnel::model::Fixture& fixture = project.fixtures[i];
        const std::uint64_t count = varnel::model::pixel_count(fixture);
        if (fixture.patch) {
            runs.push_back({i, index, count});
        }
        // Unpatched fixtures still advance the index, so `first` stays a pixel-order position:
        // counts 10 (unpatched) then 5 give the second fixture first = 10.
        index += count;
    }
    std::stable_sort(runs.begin(), runs.end(), [&](const PatchOrderRun& a, const PatchOrderRun& b) {
        const varnel::model::Patch& x = *project.fixtures[a.fixture].patch;
        const varnel::model::Patch& y = *project.fixtures[b.fixture].patch;
        return x.universe != y.universe ? x.universe < y.universe : x.address < y.address;
    });
    return runs;
}

std::vector<std::uint64_t> list_patched_pixels(const varnel::model::Project& project) {
    const std::vector<PatchOrderRun> runs = patch_order_runs(project);
    // Totalled first so the list is reserved once.
    std::uint64_t total = 0;
    for (const PatchOrderRun& run : runs) {
        total += run.count;
    }
    std::vector<std::uint64_t> order;
    order.reserve(total);
    for (const PatchOrderRun& run : runs) {
        for (std::uint64_t i = 0; i < run.count; ++i) {
            // Each pixel keeps its pixel-order index, so the list maps patch-order slot to
            // pixel-order pixel.
            order.push_back(run.first + i);
        }
    }
    return order;
}

}  // namespace quillmark
