#pragma once

#include <array>
#include <string_view>

#include "varnel/model/json/enumeration.hpp"
#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/record.hpp"
#include "varnel/model/modifiers.hpp"

namespace varnel::model::json {

inline constexpr std::array<std::string_view, 5> kOffsetModeNames{"none", "spread", "random",
                                                                  "linear", "radial"};
template <>
struct Codec<OffsetMode> : EnumCodec<OffsetMode, kOffsetModeNames> {};

// Every key has a default, so "{}" and "[]" give the default record.
inline constexpr auto kModifiersSpec = record<Modifiers>(
    expect::kModifiers, with_default<&Modifiers::buddy>("buddy"),
    with_default<&Modifiers::spacing>("spacing"), with_default<&Modifiers::wings>("wings"),
    with_default<&Modifiers::repeat>("repeat"), with_default<&Modifiers::offset>("offset"),
    with_default<&Modifiers::reverse>("reverse"), with_default<&Modifiers::period>("period"),
    with_default<&Modifiers::phase>("phase"), with_default<&Modifiers::angle>("angle"),
    with_default<&Modifiers::bounce>("bounce"), with_default<&Modifiers::steps>("steps"));
template <>
struct Codec<Modifiers> : RecordCodec<Modifiers, kModifiersSpec> {};

}  // namespace varnel::model::json
