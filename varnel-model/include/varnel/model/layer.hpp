#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "varnel/model/effect.hpp"
#include "varnel/model/id.hpp"
#include "varnel/model/modifiers.hpp"

namespace varnel::model {

// Target items, tagged by "type".
struct TargetAll {
    bool operator==(const TargetAll&) const = default;
};

struct TargetGroup {
    Id group{};
    bool operator==(const TargetGroup&) const = default;
};

struct TargetFixture {
    Id fixture{};
    bool operator==(const TargetFixture&) const = default;
};

struct TargetKind {
    std::string kind{};
    bool operator==(const TargetKind&) const = default;
};

struct TargetPixels {
    Id fixture{};
    std::vector<std::uint32_t> pixels{};
    bool operator==(const TargetPixels&) const = default;
};

// Alternatives in tag order: all, group, fixture, kind, pixels.
using TargetItem = std::variant<TargetAll, TargetGroup, TargetFixture, TargetKind, TargetPixels>;

enum class PixelOrder : std::uint8_t {
    members,
    left_to_right,
    right_to_left,
    top_to_bottom,
    bottom_to_top,
};

enum class BlendMode : std::uint8_t { normal, add, max, multiply, screen, subtract };

struct Target {
    std::vector<TargetItem> items{};
    PixelOrder order = PixelOrder::members;
    bool operator==(const Target&) const = default;
};

// {items: [all], order: members}.
Target default_layer_target();

struct Layer {
    Id id{};
    std::string name{};
    bool enabled = true;
    Target target = default_layer_target();
    EffectSpec effect{};
    Modifiers modifiers{};
    BlendMode blend = BlendMode::normal;
    float opacity = 1.0f;
    bool operator==(const Layer&) const = default;
};

// A layer as stored in a file: an older form may name a group in place of a target.
struct LayerFile {
    Id id{};
    std::string name{};
    bool enabled = true;
    std::optional<Target> target{};
    std::optional<Id> group{};
    EffectSpec effect{};
    Modifiers modifiers{};
    BlendMode blend = BlendMode::normal;
    float opacity = 1.0f;
    bool operator==(const LayerFile&) const = default;
};

// The target if there is one, else the named group, else the default target.
Layer layer_from_file(LayerFile file);

}  // namespace varnel::model
