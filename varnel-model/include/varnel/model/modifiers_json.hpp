/*
 * Maps Modifiers to JSON: OffsetMode goes through its name table, and the record goes through
 * kModifiersSpec, which the one Codec uses for both reading and writing so the keys stay in step.
 */
#pragma once

#include <array>
#include <string_view>

#include "varnel/json/enumeration.hpp"
#include "varnel/json/record.hpp"
#include "varnel/model/id_json.hpp"
#include "varnel/model/json_expectations.hpp"
#include "varnel/model/modifiers.hpp"

namespace varnel::json {

// In OffsetMode's declaration order, none through radial.
inline constexpr std::array<std::string_view, 5> kOffsetModeNames{"none", "spread", "random",
                                                                  "linear", "radial"};
template <>
struct Codec<model::OffsetMode> : EnumCodec<model::OffsetMode, kOffsetModeNames> {};

// Every key has a default, so "{}" and "[]" give the default record.
inline constexpr auto kModifiersSpec = record<model::Modifiers>(
    model::expect::kModifiers, with_default<&model::Modifiers::buddy>("buddy"),
    with_default<&model::Modifiers::spacing>("spacing"),
    with_default<&model::Modifiers::wings>("wings"),
    with_default<&model::Modifiers::repeat>("repeat"),
    with_default<&model::Modifiers::offset>("offset"),
    with_default<&model::Modifiers::reverse>("reverse"),
    with_default<&model::Modifiers::period>("period"),
    with_default<&model::Modifiers::phase>("phase"),
    with_default<&model::Modifiers::angle>("angle"),
    with_default<&model::Modifiers::bounce>("bounce"),
    with_default<&model::Modifiers::steps>("steps"));
// Both directions use kModifiersSpec, whose eleven keys match the eleven Modifiers fields name for
// name.
template <>
struct Codec<model::Modifiers> : RecordCodec<model::Modifiers, kModifiersSpec> {};

}  // namespace varnel::json
