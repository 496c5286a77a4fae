/*
 * Describes each effect's JSON record and combines them into a tagged union over `EffectSpec`,
 * keyed by "type". Each effect gets a `Codec` specialization that derives from `RecordCodec` with
 * its constexpr spec. This is the codec that `variant<EffectSpec, X>` relies on when the union
 * table is built. Foreground colours use the plain `Color` codec, while every background field
 * goes through `OptionalColorCodec`, so only backgrounds accept "transparent".
 */
#include "varnel/model/effect_json.hpp"

#include "varnel/json/record.hpp"
#include "varnel/json/tagged_union.hpp"
#include "varnel/model/color_json.hpp"
#include "varnel/model/json_expectations.hpp"

namespace varnel::json {

// The variants' keys, in the order they are written and taken in the array form. Every key is
// required except the media variant's media and fit.

constexpr auto kSolidSpec = record<model::SolidEffect>(
    model::expect::kEffectSpecSolid, required<&model::SolidEffect::color>("color"));
// The specialization names `kSolidSpec` as a template argument, so it must come after that
// constant and before the union table that uses `Codec<SolidEffect>`.
template <>
struct Codec<model::SolidEffect> : RecordCodec<model::SolidEffect, kSolidSpec> {};

// In the array form a rainbow's values are therefore taken as scale, saturation and brightness, in
// that order.
constexpr auto kRainbowSpec = record<model::RainbowEffect>(
    model::expect::kEffectSpecRainbow, required<&model::RainbowEffect::scale>("scale"),
    required<&model::RainbowEffect::saturation>("saturation"),
    required<&model::RainbowEffect::brightness>("brightness"));
template <>
struct Codec<model::RainbowEffect> : RecordCodec<model::RainbowEffect, kRainbowSpec> {};

// Background is given `OptionalColorCodec` explicitly, so an empty background is written as
// "transparent" and that word is read back as empty. Color has no codec argument and uses the
// default one, which rejects "transparent".
constexpr auto kWaveSpec = record<model::WaveEffect>(
    model::expect::kEffectSpecWave, required<&model::WaveEffect::color>("color"),
    required<&model::WaveEffect::background, OptionalColorCodec>("background"),
    required<&model::WaveEffect::width>("width"), required<&model::WaveEffect::shape>("shape"));
template <>
struct Codec<model::WaveEffect> : RecordCodec<model::WaveEffect, kWaveSpec> {};

// This has the same color/background pair as wave, followed by length instead of width and shape.
constexpr auto kCometSpec = record<model::CometEffect>(
    model::expect::kEffectSpecComet, required<&model::CometEffect::color>("color"),
    required<&model::CometEffect::background, OptionalColorCodec>("background"),
    required<&model::CometEffect::length>("length"));
template <>
struct Codec<model::CometEffect> : RecordCodec<model::CometEffect, kCometSpec> {};

// Gradient has only a colors field. Radial, sweep, chase, wipe, fire, plasma, spiral and
// random_color also start with colors and then add their own keys.
constexpr auto kGradientSpec = record<model::GradientEffect>(
    model::expect::kEffectSpecGradient, required<&model::GradientEffect::colors>("colors"));
template <>
struct Codec<model::GradientEffect> : RecordCodec<model::GradientEffect, kGradientSpec> {};

// Pulse, twinkle, strobe, scanner and sparkle all share the color-then-optional-background
// opening. Only the trailing keys differ.
constexpr auto kPulseSpec = record<model::PulseEffect>(
    model::expect::kEffectSpecPulse, required<&model::PulseEffect::color>("color"),
    required<&model::PulseEffect::background, OptionalColorCodec>("background"),
    required<&model::PulseEffect::shape>("shape"));
template <>
struct Codec<model::PulseEffect> : RecordCodec<model::PulseEffect, kPulseSpec> {};

constexpr auto kTwinkleSpec = record<model::TwinkleEffect>(
    model::expect::kEffectSpecTwinkle, required<&model::TwinkleEffect::color>("color"),
    required<&model::TwinkleEffect::background, OptionalColorCodec>("background"),
    required<&model::TwinkleEffect::density>("density"));
template <>
struct Codec<model::TwinkleEffect> : RecordCodec<model::TwinkleEffect, kTwinkleSpec> {};

constexpr auto kStrobeSpec = record<model::StrobeEffect>(
    model::expect::kEffectSpecStrobe, required<&model::StrobeEffect::color>("color"),
    required<&model::StrobeEffect::background, OptionalColorCodec>("background"),
    required<&model::StrobeEffect::duty>("duty"));
template <>
struct Codec<model::StrobeEffect> : RecordCodec<model::StrobeEffect, kStrobeSpec> {};

constexpr auto kRadialSpec = record<model::RadialEffect>(
    model::expect::kEffectSpecRadial, required<&model::RadialEffect::colors>("colors"),
    required<&model::RadialEffect::scale>("scale"));
template <>
struct Codec<model::RadialEffect> : RecordCodec<model::RadialEffect, kRadialSpec> {};

// Sweep has three keys, so its array form expects colors, angle and scale in that order.
constexpr auto kSweepSpec = record<model::SweepEffect>(
    model::expect::kEffectSpecSweep, required<&model::SweepEffect::colors>("colors"),
    required<&model::SweepEffect::angle>("angle"), required<&model::SweepEffect::scale>("scale"));
template <>
struct Codec<model::SweepEffect> : RecordCodec<model::SweepEffect, kSweepSpec> {};

constexpr auto kChaseSpec = record<model::ChaseEffect>(
    model::expect::kEffectSpecChase, required<&model::ChaseEffect::colors>("colors"),
    required<&model::ChaseEffect::fade>("fade"));
template <>
struct Codec<model::ChaseEffect> : RecordCodec<model::ChaseEffect, kChaseSpec> {};

constexpr auto kWipeSpec = record<model::WipeEffect>(
    model::expect::kEffectSpecWipe, required<&model::WipeEffect::colors>("colors"),
    required<&model::WipeEffect::softness>("softness"));
template <>
struct Codec<model::WipeEffect> : RecordCodec<model::WipeEffect, kWipeSpec> {};

// Scanner has the same keys as wave, in the same order, but it is a separate type with its own
// tag.
constexpr auto kScannerSpec = record<model::ScannerEffect>(
    model::expect::kEffectSpecScanner, required<&model::ScannerEffect::color>("color"),
    required<&model::ScannerEffect::background, OptionalColorCodec>("background"),
    required<&model::ScannerEffect::width>("width"),
    required<&model::ScannerEffect::shape>("shape"));
template <>
struct Codec<model::ScannerEffect> : RecordCodec<model::ScannerEffect, kScannerSpec> {};

constexpr auto kFireSpec = record<model::FireEffect>(
    model::expect::kEffectSpecFire, required<&model::FireEffect::colors>("colors"),
    required<&model::FireEffect::height>("height"));
template <>
struct Codec<model::FireEffect> : RecordCodec<model::FireEffect, kFireSpec> {};

constexpr auto kSparkleSpec = record<model::SparkleEffect>(
    model::expect::kEffectSpecSparkle, required<&model::SparkleEffect::color>("color"),
    required<&model::SparkleEffect::background, OptionalColorCodec>("background"),
    required<&model::SparkleEffect::density>("density"));
template <>
struct Codec<model::SparkleEffect> : RecordCodec<model::SparkleEffect, kSparkleSpec> {};

// Flicker has a color but no background key, unlike most single-colour effects.
constexpr auto kFlickerSpec = record<model::FlickerEffect>(
    model::expect::kEffectSpecFlicker, required<&model::FlickerEffect::color>("color"),
    required<&model::FlickerEffect::amount>("amount"));
template <>
struct Codec<model::FlickerEffect> : RecordCodec<model::FlickerEffect, kFlickerSpec> {};

constexpr auto kPlasmaSpec = record<model::PlasmaEffect>(
    model::expect::kEffectSpecPlasma, required<&model::PlasmaEffect::colors>("colors"),
    required<&model::PlasmaEffect::scale>("scale"));
template <>
struct Codec<model::PlasmaEffect> : RecordCodec<model::PlasmaEffect, kPlasmaSpec> {};

// Arms and twist are both required, after colors.
constexpr auto kSpiralSpec = record<model::SpiralEffect>(
    model::expect::kEffectSpecSpiral, required<&model::SpiralEffect::colors>("colors"),
    required<&model::SpiralEffect::arms>("arms"), required<&model::SpiralEffect::twist>("twist"));
template <>
struct Codec<model::SpiralEffect> : RecordCodec<model::SpiralEffect, kSpiralSpec> {};

constexpr auto kRandomColorSpec = record<model::RandomColorEffect>(
    model::expect::kEffectSpecRandomColor, required<&model::RandomColorEffect::colors>("colors"),
    required<&model::RandomColorEffect::fade>("fade"));
template <>
struct Codec<model::RandomColorEffect> : RecordCodec<model::RandomColorEffect, kRandomColorSpec> {};

// Media is the only spec using `with_default`. Media and fit come first, so in the array form
// speed takes the third position.
constexpr auto kMediaEffectSpec = record<model::MediaEffect>(
    model::expect::kEffectSpecMedia, with_default<&model::MediaEffect::media>("media"),
    with_default<&model::MediaEffect::fit>("fit"), required<&model::MediaEffect::speed>("speed"));
template <>
struct Codec<model::MediaEffect> : RecordCodec<model::MediaEffect, kMediaEffectSpec> {};

// The "type" field carries the tag, and the quoted strings are the exact tag values stored in
// JSON. Renaming one makes existing documents carrying the old tag fail to read. Each listed type
// needs its `Codec` specialization above, and a new effect needs both a spec and an entry here.
constexpr auto kEffectSpecSpec = tagged_union<model::EffectSpec>(
    model::expect::kEffectSpecUnion, "type",
    variant<model::EffectSpec, model::SolidEffect>("solid"),
    variant<model::EffectSpec, model::RainbowEffect>("rainbow"),
    variant<model::EffectSpec, model::WaveEffect>("wave"),
    variant<model::EffectSpec, model::CometEffect>("comet"),
    variant<model::EffectSpec, model::GradientEffect>("gradient"),
    variant<model::EffectSpec, model::PulseEffect>("pulse"),
    variant<model::EffectSpec, model::TwinkleEffect>("twinkle"),
    variant<model::EffectSpec, model::StrobeEffect>("strobe"),
    variant<model::EffectSpec, model::RadialEffect>("radial"),
    variant<model::EffectSpec, model::SweepEffect>("sweep"),
    variant<model::EffectSpec, model::ChaseEffect>("chase"),
    variant<model::EffectSpec, model::WipeEffect>("wipe"),
    variant<model::EffectSpec, model::ScannerEffect>("scanner"),
    variant<model::EffectSpec, model::FireEffect>("fire"),
    variant<model::EffectSpec, model::SparkleEffect>("sparkle"),
    variant<model::EffectSpec, model::FlickerEffect>("flicker"),
    variant<model::EffectSpec, model::PlasmaEffect>("plasma"),
    variant<model::EffectSpec, model::SpiralEffect>("spiral"),
    variant<model::EffectSpec, model::RandomColorEffect>("random_color"),
    variant<model::EffectSpec, model::MediaEffect>("media"));

bool Codec<model::EffectSpec>::read(Reader& reader, model::EffectSpec& out) {
    // Picking the variant by tag and reading the record are both done inside `read_union` with the
    // table above.
    return read_union(reader, kEffectSpecSpec, out);
}

void Codec<model::EffectSpec>::write(Writer& writer, const model::EffectSpec& effect) {
    // The tag to write is chosen from whichever alternative `effect` currently holds.
    write_union(writer, kEffectSpecSpec, effect);
}

}  // namespace varnel::json
