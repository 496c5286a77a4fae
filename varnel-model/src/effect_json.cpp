#include "varnel/model/effect_json.hpp"

#include "varnel/model/color_json.hpp"
#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/record.hpp"
#include "varnel/model/json/tagged_union.hpp"

namespace varnel::model::json {

// The variants' keys, in the order they are written and taken in the array form. Every key is
// required except the media variant's media and fit.

constexpr auto kSolidSpec =
    record<SolidEffect>(expect::kEffectSpecSolid, required<&SolidEffect::color>("color"));
template <>
struct Codec<SolidEffect> : RecordCodec<SolidEffect, kSolidSpec> {};

constexpr auto kRainbowSpec =
    record<RainbowEffect>(expect::kEffectSpecRainbow, required<&RainbowEffect::scale>("scale"),
                          required<&RainbowEffect::saturation>("saturation"),
                          required<&RainbowEffect::brightness>("brightness"));
template <>
struct Codec<RainbowEffect> : RecordCodec<RainbowEffect, kRainbowSpec> {};

constexpr auto kWaveSpec = record<WaveEffect>(
    expect::kEffectSpecWave, required<&WaveEffect::color>("color"),
    required<&WaveEffect::background, OptionalColorCodec>("background"),
    required<&WaveEffect::width>("width"), required<&WaveEffect::shape>("shape"));
template <>
struct Codec<WaveEffect> : RecordCodec<WaveEffect, kWaveSpec> {};

constexpr auto kCometSpec =
    record<CometEffect>(expect::kEffectSpecComet, required<&CometEffect::color>("color"),
                        required<&CometEffect::background, OptionalColorCodec>("background"),
                        required<&CometEffect::length>("length"));
template <>
struct Codec<CometEffect> : RecordCodec<CometEffect, kCometSpec> {};

constexpr auto kGradientSpec = record<GradientEffect>(expect::kEffectSpecGradient,
                                                      required<&GradientEffect::colors>("colors"));
template <>
struct Codec<GradientEffect> : RecordCodec<GradientEffect, kGradientSpec> {};

constexpr auto kPulseSpec =
    record<PulseEffect>(expect::kEffectSpecPulse, required<&PulseEffect::color>("color"),
                        required<&PulseEffect::background, OptionalColorCodec>("background"),
                        required<&PulseEffect::shape>("shape"));
template <>
struct Codec<PulseEffect> : RecordCodec<PulseEffect, kPulseSpec> {};

constexpr auto kTwinkleSpec =
    record<TwinkleEffect>(expect::kEffectSpecTwinkle, required<&TwinkleEffect::color>("color"),
                          required<&TwinkleEffect::background, OptionalColorCodec>("background"),
                          required<&TwinkleEffect::density>("density"));
template <>
struct Codec<TwinkleEffect> : RecordCodec<TwinkleEffect, kTwinkleSpec> {};

constexpr auto kStrobeSpec =
    record<StrobeEffect>(expect::kEffectSpecStrobe, required<&StrobeEffect::color>("color"),
                         required<&StrobeEffect::background, OptionalColorCodec>("background"),
                         required<&StrobeEffect::duty>("duty"));
template <>
struct Codec<StrobeEffect> : RecordCodec<StrobeEffect, kStrobeSpec> {};

constexpr auto kRadialSpec =
    record<RadialEffect>(expect::kEffectSpecRadial, required<&RadialEffect::colors>("colors"),
                         required<&RadialEffect::scale>("scale"));
template <>
struct Codec<RadialEffect> : RecordCodec<RadialEffect, kRadialSpec> {};

constexpr auto kSweepSpec = record<SweepEffect>(
    expect::kEffectSpecSweep, required<&SweepEffect::colors>("colors"),
    required<&SweepEffect::angle>("angle"), required<&SweepEffect::scale>("scale"));
template <>
struct Codec<SweepEffect> : RecordCodec<SweepEffect, kSweepSpec> {};

constexpr auto kChaseSpec =
    record<ChaseEffect>(expect::kEffectSpecChase, required<&ChaseEffect::colors>("colors"),
                        required<&ChaseEffect::fade>("fade"));
template <>
struct Codec<ChaseEffect> : RecordCodec<ChaseEffect, kChaseSpec> {};

constexpr auto kWipeSpec =
    record<WipeEffect>(expect::kEffectSpecWipe, required<&WipeEffect::colors>("colors"),
                       required<&WipeEffect::softness>("softness"));
template <>
struct Codec<WipeEffect> : RecordCodec<WipeEffect, kWipeSpec> {};

constexpr auto kScannerSpec = record<ScannerEffect>(
    expect::kEffectSpecScanner, required<&ScannerEffect::color>("color"),
    required<&ScannerEffect::background, OptionalColorCodec>("background"),
    required<&ScannerEffect::width>("width"), required<&ScannerEffect::shape>("shape"));
template <>
struct Codec<ScannerEffect> : RecordCodec<ScannerEffect, kScannerSpec> {};

constexpr auto kFireSpec =
    record<FireEffect>(expect::kEffectSpecFire, required<&FireEffect::colors>("colors"),
                       required<&FireEffect::height>("height"));
template <>
struct Codec<FireEffect> : RecordCodec<FireEffect, kFireSpec> {};

constexpr auto kSparkleSpec =
    record<SparkleEffect>(expect::kEffectSpecSparkle, required<&SparkleEffect::color>("color"),
                          required<&SparkleEffect::background, OptionalColorCodec>("background"),
                          required<&SparkleEffect::density>("density"));
template <>
struct Codec<SparkleEffect> : RecordCodec<SparkleEffect, kSparkleSpec> {};

constexpr auto kFlickerSpec =
    record<FlickerEffect>(expect::kEffectSpecFlicker, required<&FlickerEffect::color>("color"),
                          required<&FlickerEffect::amount>("amount"));
template <>
struct Codec<FlickerEffect> : RecordCodec<FlickerEffect, kFlickerSpec> {};

constexpr auto kPlasmaSpec =
    record<PlasmaEffect>(expect::kEffectSpecPlasma, required<&PlasmaEffect::colors>("colors"),
                         required<&PlasmaEffect::scale>("scale"));
template <>
struct Codec<PlasmaEffect> : RecordCodec<PlasmaEffect, kPlasmaSpec> {};

constexpr auto kSpiralSpec = record<SpiralEffect>(
    expect::kEffectSpecSpiral, required<&SpiralEffect::colors>("colors"),
    required<&SpiralEffect::arms>("arms"), required<&SpiralEffect::twist>("twist"));
template <>
struct Codec<SpiralEffect> : RecordCodec<SpiralEffect, kSpiralSpec> {};

constexpr auto kRandomColorSpec = record<RandomColorEffect>(
    expect::kEffectSpecRandomColor, required<&RandomColorEffect::colors>("colors"),
    required<&RandomColorEffect::fade>("fade"));
template <>
struct Codec<RandomColorEffect> : RecordCodec<RandomColorEffect, kRandomColorSpec> {};

constexpr auto kMediaEffectSpec = record<MediaEffect>(
    expect::kEffectSpecMedia, with_default<&MediaEffect::media>("media"),
    with_default<&MediaEffect::fit>("fit"), required<&MediaEffect::speed>("speed"));
template <>
struct Codec<MediaEffect> : RecordCodec<MediaEffect, kMediaEffectSpec> {};

constexpr auto kEffectSpecSpec = tagged_union<EffectSpec>(
    expect::kEffectSpecUnion, "type", variant<EffectSpec, SolidEffect>("solid"),
    variant<EffectSpec, RainbowEffect>("rainbow"), variant<EffectSpec, WaveEffect>("wave"),
    variant<EffectSpec, CometEffect>("comet"), variant<EffectSpec, GradientEffect>("gradient"),
    variant<EffectSpec, PulseEffect>("pulse"), variant<EffectSpec, TwinkleEffect>("twinkle"),
    variant<EffectSpec, StrobeEffect>("strobe"), variant<EffectSpec, RadialEffect>("radial"),
    variant<EffectSpec, SweepEffect>("sweep"), variant<EffectSpec, ChaseEffect>("chase"),
    variant<EffectSpec, WipeEffect>("wipe"), variant<EffectSpec, ScannerEffect>("scanner"),
    variant<EffectSpec, FireEffect>("fire"), variant<EffectSpec, SparkleEffect>("sparkle"),
    variant<EffectSpec, FlickerEffect>("flicker"), variant<EffectSpec, PlasmaEffect>("plasma"),
    variant<EffectSpec, SpiralEffect>("spiral"),
    variant<EffectSpec, RandomColorEffect>("random_color"),
    variant<EffectSpec, MediaEffect>("media"));

bool Codec<EffectSpec>::read(Reader& reader, EffectSpec& out) {
    return read_union(reader, kEffectSpecSpec, out);
}

void Codec<EffectSpec>::write(Writer& writer, const EffectSpec& effect) {
    write_union(writer, kEffectSpecSpec, effect);
}

}  // namespace varnel::model::json
