/*
 * Holds the parameters of each effect kind as a plain record and joins the twenty records into one
 * variant, EffectSpec, whose alternative index is the effect's tag number. Every record defaults
 * its numbers to zero, its enums to their first enumerator and its optionals to empty, and
 * compares memberwise through a defaulted ==. Each effect takes either one Color, often with an
 * optional background, or a std::vector<Color> of any length, empty included.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "varnel/model/color.hpp"
#include "varnel/model/id.hpp"

namespace varnel::model {

// Enumerator order matches kWaveShapeNames, which the JSON codec uses to name each value, so the
// two must be reordered together.
enum class WaveShape : std::uint8_t { triangle, sine, square };

// Enumerator order matches kMediaFitNames in the JSON codec.
enum class MediaFit : std::uint8_t { fit, fill, stretch };

// The effect kinds, each with its own parameters. Numbers are stored as read; the renderer
// clamps them. An absent optional colour means transparent.

struct SolidEffect {
    Color color{};
    bool operator==(const SolidEffect&) const = default;
};

// Defaulted == compares floats with ==, so a record holding a NaN parameter is unequal even to a
// copy of itself.
struct RainbowEffect {
    float scale = 0.0f;
    float saturation = 0.0f;
    float brightness = 0.0f;
    bool operator==(const RainbowEffect&) const = default;
};

struct WaveEffect {
    Color color{};
    // An absent background compares unequal to every present one.
    std::optional<Color> background{};
    float width = 0.0f;
    WaveShape shape = WaveShape::triangle;
    bool operator==(const WaveEffect&) const = default;
};

struct CometEffect {
    Color color{};
    std::optional<Color> background{};
    float length = 0.0f;
    bool operator==(const CometEffect&) const = default;
};

struct GradientEffect {
    // Equal only to a list of the same length holding the same colours in the same order; two
    // empty lists are equal.
    std::vector<Color> colors{};
    bool operator==(const GradientEffect&) const = default;
};

struct PulseEffect {
    Color color{};
    std::optional<Color> background{};
    WaveShape shape = WaveShape::triangle;
    bool operator==(const PulseEffect&) const = default;
};

// Same fields as SparkleEffect but a distinct alternative: variant equality checks the index
// first, so a TwinkleEffect and a SparkleEffect with equal fields still compare unequal as
// EffectSpec values.
struct TwinkleEffect {
    Color color{};
    std::optional<Color> background{};
    float density = 0.0f;
    bool operator==(const TwinkleEffect&) const = default;
};

struct StrobeEffect {
    Color color{};
    std::optional<Color> background{};
    float duty = 0.0f;
    bool operator==(const StrobeEffect&) const = default;
};

struct RadialEffect {
    std::vector<Color> colors{};
    float scale = 0.0f;
    bool operator==(const RadialEffect&) const = default;
};

struct SweepEffect {
    std::vector<Color> colors{};
    float angle = 0.0f;
    float scale = 0.0f;
    bool operator==(const SweepEffect&) const = default;
};

struct ChaseEffect {
    std::vector<Color> colors{};
    float fade = 0.0f;
    bool operator==(const ChaseEffect&) const = default;
};

struct WipeEffect {
    std::vector<Color> colors{};
    float softness = 0.0f;
    bool operator==(const WipeEffect&) const = default;
};

// Shares WaveEffect's fields, yet stays a separate EffectSpec alternative with its own tag.
struct ScannerEffect {
    Color color{};
    std::optional<Color> background{};
    float width = 0.0f;
    WaveShape shape = WaveShape::triangle;
    bool operator==(const ScannerEffect&) const = default;
};

struct FireEffect {
    std::vector<Color> colors{};
    float height = 0.0f;
    bool operator==(const FireEffect&) const = default;
};

struct SparkleEffect {
    Color color{};
    std::optional<Color> background{};
    float density = 0.0f;
    bool operator==(const SparkleEffect&) const = default;
};

struct FlickerEffect {
    Color color{};
    float amount = 0.0f;
    bool operator==(const FlickerEffect&) const = default;
};

struct PlasmaEffect {
    std::vector<Color> colors{};
    float scale = 0.0f;
    bool operator==(const PlasmaEffect&) const = default;
};

struct SpiralEffect {
    std::vector<Color> colors{};
    float arms = 0.0f;
    float twist = 0.0f;
    bool operator==(const SpiralEffect&) const = default;
};

struct RandomColorEffect {
    std::vector<Color> colors{};
    float fade = 0.0f;
    bool operator==(const RandomColorEffect&) const = default;
};

// With media left empty, the record names no item at all.
struct MediaEffect {
    // A Media item of the project; not checked to exist.
    std::optional<Id> media{};
    MediaFit fit = MediaFit::fit;
    float speed = 0.0f;
    bool operator==(const MediaEffect&) const = default;
};

// Tagged by "type"; the alternatives are in tag order, solid (0) to media (19).
using EffectSpec =
    std::variant<SolidEffect, RainbowEffect, WaveEffect, CometEffect, GradientEffect, PulseEffect,
                 TwinkleEffect, StrobeEffect, RadialEffect, SweepEffect, ChaseEffect, WipeEffect,
                 ScannerEffect, FireEffect, SparkleEffect, FlickerEffect, PlasmaEffect,
                 SpiralEffect, RandomColorEffect, MediaEffect>;

}  // namespace varnel::model
