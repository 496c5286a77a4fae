/*
 * Holds the fixed texts that the JSON readers put in an error when a value has the wrong kind, so
 * each record spec and union reader names what it wanted the same way every time. Record specs
 * take their text as the first argument of record<>(), as kModifiersSpec does with kModifiers and
 * the canvas specs do with kBackground and kCanvasSettings. Editing a text changes the wording of
 * those errors.
 */
#pragma once

#include <string_view>

namespace varnel::model::expect {

// What a reader names when it finds a value of the wrong kind: the records of the model,
// the variants that carry fields, and the two identifier texts.

inline constexpr std::string_view kProject = "struct Project";
inline constexpr std::string_view kPosition = "struct Position";
inline constexpr std::string_view kGroupMember = "struct GroupMember";
inline constexpr std::string_view kGroup = "struct Group";
inline constexpr std::string_view kMedia = "struct Media";
inline constexpr std::string_view kController = "struct Controller";
inline constexpr std::string_view kPatch = "struct Patch";
// kBackground and kCanvasSettings are the names given to record<>() in canvas_json.cpp, so a read
// of either record that meets a value of the wrong kind names "struct Background" or "struct
// CanvasSettings".
inline constexpr std::string_view kBackground = "struct Background";
inline constexpr std::string_view kCanvasSettings = "struct CanvasSettings";
inline constexpr std::string_view kLayerFile = "struct LayerFile";
inline constexpr std::string_view kTarget = "struct Target";
inline constexpr std::string_view kDmxChannel = "struct DmxChannel";
inline constexpr std::string_view kDmxMode = "struct DmxMode";
inline constexpr std::string_view kFixture = "struct Fixture";
inline constexpr std::string_view kClip = "struct Clip";
inline constexpr std::string_view kTimeline = "struct Timeline";
inline constexpr std::string_view kTrigger = "struct Trigger";
inline constexpr std::string_view kModifiers = "struct Modifiers";

// Variant texts read "struct variant " then Union::Alternative; EffectSpec has twenty of them.
inline constexpr std::string_view kEffectSpecSolid = "struct variant EffectSpec::Solid";
inline constexpr std::string_view kEffectSpecRainbow = "struct variant EffectSpec::Rainbow";
inline constexpr std::string_view kEffectSpecWave = "struct variant EffectSpec::Wave";
inline constexpr std::string_view kEffectSpecComet = "struct variant EffectSpec::Comet";
inline constexpr std::string_view kEffectSpecGradient = "struct variant EffectSpec::Gradient";
inline constexpr std::string_view kEffectSpecPulse = "struct variant EffectSpec::Pulse";
inline constexpr std::string_view kEffectSpecTwinkle = "struct variant EffectSpec::Twinkle";
inline constexpr std::string_view kEffectSpecStrobe = "struct variant EffectSpec::Strobe";
inline constexpr std::string_view kEffectSpecRadial = "struct variant EffectSpec::Radial";
inline constexpr std::string_view kEffectSpecSweep = "struct variant EffectSpec::Sweep";
inline constexpr std::string_view kEffectSpecChase = "struct variant EffectSpec::Chase";
inline constexpr std::string_view kEffectSpecWipe = "struct variant EffectSpec::Wipe";
inline constexpr std::string_view kEffectSpecScanner = "struct variant EffectSpec::Scanner";
inline constexpr std::string_view kEffectSpecFire = "struct variant EffectSpec::Fire";
inline constexpr std::string_view kEffectSpecSparkle = "struct variant EffectSpec::Sparkle";
inline constexpr std::string_view kEffectSpecFlicker = "struct variant EffectSpec::Flicker";
inline constexpr std::string_view kEffectSpecPlasma = "struct variant EffectSpec::Plasma";
inline constexpr std::string_view kEffectSpecSpiral = "struct variant EffectSpec::Spiral";
inline constexpr std::string_view kEffectSpecRandomColor = "struct variant EffectSpec::RandomColor";
inline constexpr std::string_view kEffectSpecMedia = "struct variant EffectSpec::Media";
// TargetItem's tags run all, group, fixture, kind, pixels; TargetAll holds no field, so only the
// other four have a text here.
inline constexpr std::string_view kTargetItemGroup = "struct variant TargetItem::Group";
inline constexpr std::string_view kTargetItemFixture = "struct variant TargetItem::Fixture";
inline constexpr std::string_view kTargetItemKind = "struct variant TargetItem::Kind";
inline constexpr std::string_view kTargetItemPixels = "struct variant TargetItem::Pixels";
inline constexpr std::string_view kPixelShapeStrip = "struct variant PixelShape::Strip";
inline constexpr std::string_view kPixelShapeMatrix = "struct variant PixelShape::Matrix";
inline constexpr std::string_view kPixelShapeRing = "struct variant PixelShape::Ring";
inline constexpr std::string_view kFixtureBodyPixels = "struct variant FixtureBody::Pixels";
inline constexpr std::string_view kFixtureBodyDmx = "struct variant FixtureBody::Dmx";
// TriggerWhen's "daily" alternative (WhenDaily, with a minute and seven day flags) gets a text;
// WhenStartup is empty and has none.
inline constexpr std::string_view kTriggerWhenDaily = "struct variant TriggerWhen::Daily";
// StartTimeline and StopTimeline each carry a timeline id, so the "start" and "stop" tags have
// texts; "stop_all" (StopAllTimelines) is empty and has none.
inline constexpr std::string_view kTriggerActionStart = "struct variant TriggerAction::Start";
inline constexpr std::string_view kTriggerActionStop = "struct variant TriggerAction::Stop";

// Unlike the texts above, these carry no "struct" prefix.
inline constexpr std::string_view kFieldIdentifier = "field identifier";
inline constexpr std::string_view kVariantIdentifier = "variant identifier";

// The unions' own names, as given to tagged_union(); a value of the wrong kind is named
// "internally tagged enum " followed by it.
inline constexpr std::string_view kEffectSpecUnion = "EffectSpec";
// For example, a value of the wrong kind where a TargetItem belongs is named "internally tagged
// enum TargetItem"; six unions are listed here, the same six whose variants have texts above.
inline constexpr std::string_view kTargetItemUnion = "TargetItem";
inline constexpr std::string_view kPixelShapeUnion = "PixelShape";
inline constexpr std::string_view kFixtureBodyUnion = "FixtureBody";
inline constexpr std::string_view kTriggerWhenUnion = "TriggerWhen";
inline constexpr std::string_view kTriggerActionUnion = "TriggerAction";

}  // namespace varnel::model::expect
