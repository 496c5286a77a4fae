/*
 * Checks remove_fixtures, which deletes every fixture whose id is listed and strips references to
 * those ids from group members, layer targets, timeline targets and clip layers. sample builds a
 * project where fixture 2 is referenced in each of those places. The tests compare the cleaned
 * project field by field, or against a second cleaned copy.
 */
#include <vector>

#include <gtest/gtest.h>

#include "test_rigs.hpp"
#include "varnel/model/patching.hpp"

namespace varnel::model {
namespace {

using test::id_of;
using test::patched;
using test::strip;

Project sample() {
    // x is referenced by whole-fixture and per-pixel items; group g holds only x and is itself
    // targeted by the first layer.
    const Id x = id_of(2);
    const Id g = id_of(50);
    Project project;
    project.fixtures = {patched(strip(1, 3), 1, 1), patched(strip(2, 3), 1, 10),
                        patched(strip(3, 3), 2, 1)};
    project.groups = {Group{g, "only x", {GroupMember{x, std::nullopt}}, PixelOrder::members, ""},
                      Group{id_of(51),
                            "mixed",
                            {GroupMember{id_of(1), {}}, GroupMember{x, {{0}}}},
                            PixelOrder::members,
                            ""}};
    Layer layer;
    layer.target.items = {TargetAll{}, TargetFixture{x}, TargetGroup{g}, TargetPixels{x, {0, 2}},
                          TargetKind{"eyes"}};
    layer.target.order = PixelOrder::right_to_left;
    Layer only_x;
    only_x.target.items = {TargetFixture{x}};
    project.layers = {layer, only_x};
    Timeline timeline;
    timeline.target.items = {TargetFixture{x}, TargetFixture{id_of(3)}};
    Clip clip;
    clip.layer.target.items = {TargetPixels{x, {1}}, TargetAll{}};
    timeline.clips = {clip, clip};
    project.timelines = {timeline};
    return project;
}

TEST(RemoveFixtures, RemovesFixtureAndEveryReference) {
    Project project = sample();
    const std::vector<Id> ids{id_of(2)};
    remove_fixtures(project, ids);

    ASSERT_EQ(project.fixtures.size(), 2u);
    EXPECT_EQ(project.fixtures[0], patched(strip(1, 3), 1, 1));
    EXPECT_EQ(project.fixtures[1], patched(strip(3, 3), 2, 1));

    ASSERT_EQ(project.groups.size(), 2u);
    // Groups stay even when emptied, and the layer keeps TargetGroup for g; only items naming a
    // removed id go, and target order is kept.
    EXPECT_TRUE(project.groups[0].members.empty());
    EXPECT_EQ(project.groups[1].members, (std::vector<GroupMember>{{id_of(1), {}}}));

    EXPECT_EQ(project.layers[0].target.items,
              (std::vector<TargetItem>{TargetAll{}, TargetGroup{id_of(50)}, TargetKind{"eyes"}}));
    EXPECT_EQ(project.layers[0].target.order, PixelOrder::right_to_left);
    EXPECT_TRUE(project.layers[1].target.items.empty());

    const auto& timeline = project.timelines[0];
    EXPECT_EQ(timeline.target.items, (std::vector<TargetItem>{TargetFixture{id_of(3)}}));
    for (const auto& clip : timeline.clips) {
        EXPECT_EQ(clip.layer.target.items, (std::vector<TargetItem>{TargetAll{}}));
    }
}

TEST(RemoveFixtures, IdWithoutFixtureStillCleansReferences) {
    Project project = sample();
    // Index 1 is fixture 2, so only its references remain to clean; the result must match removing
    // it from the full sample.
    project.fixtures.erase(project.fixtures.begin() + 1);
    Project expected = sample();
    remove_fixtures(expected, std::vector<Id>{id_of(2)});

    remove_fixtures(project, std::vector<Id>{id_of(2)});
    EXPECT_EQ(project, expected);
}

TEST(RemoveFixtures, EmptyListOrUnknownIdChangesNothing) {
    Project project = sample();
    remove_fixtures(project, {});
    EXPECT_EQ(project, sample());
    remove_fixtures(project, std::vector<Id>{id_of(99)});
    EXPECT_EQ(project, sample());
}

TEST(RemoveFixtures, EveryFixtureSharingAnId) {
    Project project;
    // Ids need not be unique; both fixtures with id 1 go.
    project.fixtures = {strip(1, 1), strip(2, 1), strip(1, 2)};
    remove_fixtures(project, std::vector<Id>{id_of(1)});
    EXPECT_EQ(project.fixtures, (std::vector<Fixture>{strip(2, 1)}));
}

}  // namespace
}  // namespace varnel::model
