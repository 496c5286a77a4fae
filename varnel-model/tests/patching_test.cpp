/*
 * Checks patch_consecutive, which gives the listed fixtures patches one after another from a start
 * patch. It fails without touching the project on a bad start, an oversize fixture or a run past
 * the last universe. The rig and patches_of helpers let each table case compare every fixture's
 * patch, named in the list or not, after one call.
 */
#include "varnel/model/patching.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "test_rigs.hpp"

namespace varnel::model {
namespace {

using test::at;
using test::dmx;
using test::id_of;
using test::patched;
using test::strip;

Project rig(std::vector<Fixture> fixtures) {
    Project project;
    project.fixtures = std::move(fixtures);
    return project;
}

// Unpatched fixtures give nullopt, so expectations also cover fixtures that must stay untouched.
std::vector<std::optional<Patch>> patches_of(const Project& project) {
    std::vector<std::optional<Patch>> patches;
    for (const auto& f : project.fixtures) {
        patches.push_back(f.patch);
    }
    return patches;
}

TEST(PatchConsecutive, Places) {
    struct Case {
        const char* what;
        std::vector<Fixture> fixtures;
        std::vector<std::uint8_t> ids;
        Patch start;
        std::vector<std::optional<Patch>> expected;
    };
    // The expectations pin these counts: strip(n, k) without an order takes 3k channels (ten
    // pixels, next at 31), and 4k with rgbw. Pixels never split across universes, so 170 pixels
    // end at 510 and a one-pixel strip at 511 moves to universe 2. A one-channel DMX fixture fits
    // at 511, but a four-channel one at 510 moves whole. Unknown ids are skipped, and a repeated
    // id is placed twice with the later place kept. An empty strip takes no channels, yet still
    // moves on at 511.
    const Case cases[] = {
        {"two strips", {strip(1, 10), strip(2, 10)}, {1, 2}, at(1, 1), {at(1, 1), at(1, 31)}},
        {"strip then dmx after 510",
         {strip(1, 170), dmx(2, 1)},
         {1, 2},
         at(1, 1),
         {at(1, 1), at(1, 511)}},
        {"full rgbw universe",
         {strip(1, 128, ColorOrder::rgbw), strip(2, 1)},
         {1, 2},
         at(1, 1),
         {at(1, 1), at(2, 1)}},
        {"strip runs on", {strip(1, 200), strip(2, 1)}, {1, 2}, at(1, 1), {at(1, 1), at(2, 91)}},
        {"lone strip at 511", {strip(1, 1)}, {1}, at(1, 511), {at(2, 1)}},
        {"lone dmx at 511", {dmx(1, 1)}, {1}, at(1, 511), {at(1, 511)}},
        {"dmx moves on", {dmx(1, 4)}, {1}, at(1, 510), {at(2, 1)}},
        {"strip at 510", {strip(1, 2), dmx(2, 1)}, {1, 2}, at(1, 510), {at(1, 510), at(2, 4)}},
        {"unknown id skipped",
         {strip(1, 10), strip(2, 10)},
         {1, 9, 2},
         at(1, 1),
         {at(1, 1), at(1, 31)}},
        {"only unknown ids", {patched(strip(1, 10), 4, 4)}, {8, 9}, at(1, 1), {at(4, 4)}},
        {"same id twice", {strip(1, 10)}, {1, 1}, at(1, 1), {at(1, 31)}},
        {"empty strip takes no channels",
         {strip(1, 0), strip(2, 1)},
         {1, 2},
         at(1, 1),
         {at(1, 1), at(1, 1)}},
        {"empty strip moves on", {strip(1, 0)}, {1}, at(1, 511), {at(2, 1)}},
        {"unnamed keep patches",
         {patched(strip(1, 1), 9, 9), strip(2, 1)},
         {2},
         at(3, 3),
         {at(9, 9), at(3, 3)}},
        {"empty list", {patched(strip(1, 1), 9, 9)}, {}, at(1, 1), {at(9, 9)}},
    };
    for (const auto& c : cases) {
        Project project = rig(c.fixtures);
        std::vector<Id> ids;
        for (auto n : c.ids) {
            ids.push_back(id_of(n));
        }
        EXPECT_TRUE(patch_consecutive(project, ids, c.start).ok()) << c.what;
        EXPECT_EQ(patches_of(project), c.expected) << c.what;
    }
}

TEST(PatchConsecutive, FailsWholeAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<Fixture> fixtures;
        std::vector<std::uint8_t> ids;
        Patch start;
        PatchError error;
    };
    // The start is checked even with no ids. At 63999/508 the first strip takes 508..510 and the
    // second would need universe 64000. An empty DMX fixture landing on 513 is an invalid start
    // rather than moving on like an empty strip.
    const Case cases[] = {
        {"start 0/1 with no ids", {strip(1, 1)}, {}, at(0, 1), InvalidStart{0, 1}},
        {"start 1/513", {strip(1, 1)}, {1}, at(1, 513), InvalidStart{1, 513}},
        {"strip begins past 63999",
         {strip(1, 1), strip(2, 1)},
         {1, 2},
         at(63999, 508),
         PastLastUniverse{}},
        {"pixels run past 63999",
         {strip(1, 1), strip(2, 171)},
         {1, 2},
         at(63999, 1),
         PastLastUniverse{}},
        {"dmx too wide",
         {strip(1, 1), dmx(2, 600), strip(3, 1)},
         {1, 2, 3},
         at(1, 1),
         TooWide{600}},
        {"empty dmx after channel 512",
         {strip(1, 128, ColorOrder::rgbw), dmx(2, 0)},
         {1, 2},
         at(1, 1),
         InvalidStart{1, 513}},
    };
    for (const auto& c : cases) {
        std::vector<Fixture> fixtures = c.fixtures;
        // A prior patch on the first fixture lets the comparison with before catch a failed call
        // that overwrote or cleared it.
        fixtures.front().patch = at(42, 42);
        Project project = rig(fixtures);
        const Project before = project;
        std::vector<Id> ids;
        for (auto n : c.ids) {
            ids.push_back(id_of(n));
        }
        EXPECT_EQ(patch_consecutive(project, ids, c.start), PatchResult<void>(c.error)) << c.what;
        EXPECT_EQ(project, before) << c.what;
    }
}

TEST(PatchConsecutive, CarriesTheStartsController) {
    Project project = rig({strip(1, 1), strip(2, 1)});
    std::vector<Id> ids{id_of(1), id_of(2)};
    Patch start{id_of(77), 2, 5};
    ASSERT_TRUE(patch_consecutive(project, ids, start).ok());
    // The start's controller goes into every patch; the one-pixel first strip takes 5..7, so the
    // second starts at 8.
    EXPECT_EQ(project.fixtures[0].patch, (Patch{id_of(77), 2, 5}));
    EXPECT_EQ(project.fixtures[1].patch, (Patch{id_of(77), 2, 8}));
}

}  // namespace
}  // namespace varnel::model
