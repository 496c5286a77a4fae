#include <algorithm>

#include "quillmark/chase.hpp"

namespace quillmark {

std::vector<std::uint64_t> list_patched_pixels(const varnel::model::Project& project) {
    struct Run {
        std::uint16_t universe;
        std::uint16_t address;
        std::uint64_t first;
        std::uint64_t count;
    };
    std::vector<Run> runs;
    std::uint64_t index = 0;
    std::uint64_t total = 0;
    for (const varnel::model::Fixture& fixture : project.fixtures) {
        const std::uint64_t count = varnel::model::pixel_count(fixture);
        if (fixture.patch) {
            runs.push_back({fixture.patch->universe, fixture.patch->address, index, count});
            total += count;
        }
        index += count;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.universe != b.universe ? a.universe < b.universe : a.address < b.address;
    });
    std::vector<std::uint64_t> order;
    order.reserve(total);
    for (const Run& run : runs) {
        for (std::uint64_t i = 0; i < run.count; ++i) {
            order.push_back(run.first + i);
        }
    }
    return order;
}

}  // namespace quillmark
