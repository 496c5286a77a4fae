#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "quillmark/app/host.hpp"

namespace quillmark::app {

// What a command does to the lights, as bits: what a safety action ends is a set of these.
enum LightEffect : std::uint32_t {
    no_effect = 0,
    lights_source = 1u << 0,  // lights by the source: a chase, the check
    holds_levels = 1u << 1,   // the keypad's held levels
};

// Whether `command` was made before `safety`. One page's own numbers order its commands (its
// clock may step, its numbers do not); across pages and clients the times do, and a tie counts
// as before, so a command that may have come first never lights after the safety action.
bool made_before(const CommandStamp& command, const CommandStamp& safety);

// The last safety action that ended each effect, noted as each arrives: a command made before
// it that would light again is dropped when its turn comes, whichever page or client sent either
// and wherever it waited (a page's queue, a connection, the commands' queue). Nothing waits for
// a command that has not come, and only the last safety action per effect is kept. Any thread.
class SafetyMarks {
  public:
    // A safety action that ends `ends` arrived.
    void note(std::uint32_t ends, const CommandStamp& safety);
    // Whether a command that does `effects` was made before a safety action that ends one of them.
    bool ended(std::uint32_t effects, const CommandStamp& command) const;

  private:
    static constexpr std::size_t effect_count = 2;
    mutable std::mutex mutex_;  // guards last_
    std::array<std::optional<CommandStamp>, effect_count> last_;
};

}  // namespace quillmark::app
