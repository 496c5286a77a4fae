#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillmark/base/result.hpp"

namespace quillmark::shell {

// The per-run secret that every command must carry: 256 bits from the system's secure random
// source. It lives only in memory; the page learns it from the address printed at start.
class BridgeToken {
  public:
    static base::Result<BridgeToken> generate();
    static BridgeToken from_bytes(const std::array<std::uint8_t, 32>& bytes);

    // 64 lower-case hex digits.
    const std::string& hex() const { return hex_; }
    // Compares in time independent of where the texts differ.
    bool matches(std::string_view candidate) const;

  private:
    std::string hex_;
};

}  // namespace quillmark::shell
