#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "quillmark/base/result.hpp"
#include "varnel/model/id.hpp"

namespace quillmark {

// Gives a new id, or the error text when no good random bytes could be had. Injected so tests
// can see a failing source; the program uses secure_random_id.
using IdSource = std::function<base::Result<varnel::model::Id>()>;

// 16 bytes as a version-4 id: version nibble 4, variant bits 10, the other 122 bits kept.
varnel::model::Id make_v4_id(std::array<std::uint8_t, 16> bytes);

// A version-4 id from the system's secure random source (getrandom). A failing source is an
// error, never a weaker id.
base::Result<varnel::model::Id> secure_random_id();

}  // namespace quillmark
