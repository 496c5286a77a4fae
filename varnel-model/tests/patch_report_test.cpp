/*
 * Checks build_patch_report, which turns a project's fixture patches into channel use per target
 * and universe, overlaps between fixtures, patch errors and unpatched fixtures. Each test builds
 * fixtures with the rig helpers and block, then compares whole lists against literal expectations.
 * Together they pin the sort orders, how a controller id picks a unicast or multicast target, and
 * how a pixel fixture carries on into the next universe.
 */
#include "varnel/model/patch.hpp"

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

// Fixtures with no controller, a controller without an address, or a controller id the project
// doesn't hold all report under this multicast target.
const UniverseTarget multicast = MulticastTarget{};

UniverseTarget unicast(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return UnicastTarget{Ipv4Address{{a, b, c, d}}};
}

// A DMX fixture covering exactly `start`..`end` of `universe`.
Fixture block(std::uint8_t id, std::uint16_t universe, std::uint16_t start, std::uint16_t end) {
    // Width is end - start + 1, so block(1, 1, 1, 30) is 30 channels wide and uses exactly 1..30.
    return patched(dmx(id, end - start + 1u), universe, start);
}

TEST(PatchReport, EmptyProject) {
    EXPECT_EQ(build_patch_report(Project{}), PatchReport{});
}

TEST(PatchReport, SameRangeOverlapsInProjectOrder) {
    Project project;
    project.fixtures = {block(1, 1, 1, 30), patched(strip(2, 10), 1, 1)};
    PatchReport report = build_patch_report(project);
    ASSERT_EQ(report.universes.size(), 1u);
    EXPECT_EQ(report.universes[0],
              (UniverseUse{multicast, 1, {{id_of(1), 1, 30}, {id_of(2), 1, 30}}, 30}));
    // Equal ranges give one overlap over the whole shared span.
    EXPECT_EQ(report.overlaps, (std::vector<Overlap>{{multicast, 1, id_of(1), id_of(2), 1, 30}}));
}

TEST(PatchReport, UsesSortedAndEveryMeetingPairOverlapsOnce) {
    Project project;
    // Added C, B, A; D touches nothing.
    project.fixtures = {block(3, 1, 20, 25), block(2, 1, 10, 40), block(1, 1, 1, 30),
                        block(4, 1, 41, 60)};
    PatchReport report = build_patch_report(project);
    ASSERT_EQ(report.universes.size(), 1u);
    EXPECT_EQ(report.universes[0].uses,
              (std::vector<ChannelUse>{
                  {id_of(1), 1, 30}, {id_of(2), 10, 40}, {id_of(3), 20, 25}, {id_of(4), 41, 60}}));
    EXPECT_EQ(report.universes[0].last_address, 60);
    // Each meeting pair appears once, in the order of the sorted uses, with the shared span: 1..30
    // and 10..40 meet on 10..30, and 41..60 meets nothing.
    EXPECT_EQ(report.overlaps, (std::vector<Overlap>{
                                   {multicast, 1, id_of(1), id_of(2), 10, 30},
                                   {multicast, 1, id_of(1), id_of(3), 20, 25},
                                   {multicast, 1, id_of(2), id_of(3), 20, 25},
                               }));
}

TEST(PatchReport, TargetsUniversesErrorsAndUnpatched) {
    Project project;
    const Id with_address = id_of(100);
    const Id other_address = id_of(101);
    const Id without_address = id_of(102);
    project.controllers = {
        Controller{with_address, "far", Ipv4Address{{10, 0, 0, 10}}},
        Controller{other_address, "near", Ipv4Address{{10, 0, 0, 2}}},
        Controller{without_address, "none", std::nullopt},
        Controller{with_address, "shadowed", Ipv4Address{{192, 168, 0, 1}}},
    };
    auto on = [](Fixture f, std::optional<Id> controller) {
        f.patch->controller = controller;
        return f;
    };
    project.fixtures = {
        block(1, 3, 1, 10),
        on(block(2, 1, 5, 10), with_address),
        strip(3, 5),
        patched(strip(4, 200), 1, 1),  // runs on into universe 2
        on(block(5, 2, 1, 4), other_address),
        patched(strip(6, 1), 0, 1),
        on(block(7, 1, 5, 10), without_address),
        on(block(8, 1, 1, 1), id_of(103)),  // names no controller
        patched(dmx(9, 600), 1, 1),
        strip(10, 1),
        patched(strip(11, 0), 5, 5),  // takes no channels
    };
    PatchReport report = build_patch_report(project);

    std::vector<UniverseUse> universes{
        {multicast, 1, {{id_of(8), 1, 1}, {id_of(4), 1, 510}, {id_of(7), 5, 10}}, 510},
        {multicast, 2, {{id_of(4), 1, 90}}, 90},
        {multicast, 3, {{id_of(1), 1, 10}}, 10},
        {unicast(10, 0, 0, 2), 2, {{id_of(5), 1, 4}}, 4},
        {unicast(10, 0, 0, 10), 1, {{id_of(2), 5, 10}}, 10},
    };
    EXPECT_EQ(report.universes, universes);
    // Fixture 2 shares universe 1 and channels 5..10 with fixture 7 but sits on a unicast target,
    // so no overlap is reported.
    EXPECT_EQ(report.overlaps, (std::vector<Overlap>{
                                   {multicast, 1, id_of(8), id_of(4), 1, 1},
                                   {multicast, 1, id_of(4), id_of(7), 5, 10},
                               }));
    EXPECT_EQ(report.errors, (std::vector<FixturePatchError>{
                                 {id_of(6), InvalidStart{0, 1}},
                                 {id_of(9), TooWide{600}},
                             }));
    // A patched zero-channel strip (fixture 11) appears in no list at all.
    EXPECT_EQ(report.unpatched, (std::vector<Id>{id_of(3), id_of(10)}));
}

TEST(PatchReport, WrappingFixtureOverlapsInTheNextUniverse) {
    Project project;
    project.fixtures = {patched(strip(1, 172), 1, 1), block(2, 2, 4, 10), block(3, 1, 505, 512)};
    PatchReport report = build_patch_report(project);
    // 172 pixels are 516 channels: 510 in universe 1 and 6 in universe 2, so the strip meets
    // 505..512 on 505..510 and 4..10 on 4..6.
    EXPECT_EQ(report.overlaps, (std::vector<Overlap>{
                                   {multicast, 1, id_of(1), id_of(3), 505, 510},
                                   {multicast, 2, id_of(1), id_of(2), 4, 6},
                               }));
    ASSERT_EQ(report.universes.size(), 2u);
    // last_address is the highest end in the universe, here block 3's 512 rather than the strip's
    // 510.
    EXPECT_EQ(report.universes[0].last_address, 512);
    EXPECT_EQ(report.universes[1].last_address, 10);
}

}  // namespace
}  // namespace varnel::model
