/*
 * Makes and checks the secret a page must show the bridge. The secret is 32 random bytes, held
 * only as 64 lower-case hex characters and compared without stopping at the first difference.
 */
#include "quillmark/shell/bridge_token.hpp"

#include <cstring>

#include "quillmark/base/secure_random.hpp"

namespace quillmark::shell {

base::Result<BridgeToken> BridgeToken::generate() {
    std::array<std::uint8_t, 32> bytes{};
    if (auto filled = base::fill_secure_random(bytes); !filled) {
        return base::make_error("Can't get random bytes for the bridge: " + filled.message());
    }
    auto token = from_bytes(bytes);
    // The raw bytes are wiped once they are encoded, so only the hex copy remains.
    std::memset(bytes.data(), 0, bytes.size());
    return token;
}

BridgeToken BridgeToken::from_bytes(const std::array<std::uint8_t, 32>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    BridgeToken token;
    token.hex_.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // The high nibble comes first, so byte 0xa7 becomes "a7".
        token.hex_ += digits[b >> 4];
        token.hex_ += digits[b & 0xf];
    }
    return token;
}

bool BridgeToken::matches(std::string_view candidate) const {
    if (candidate.size() != hex_.size()) {
        return false;
    }
    unsigned char difference = 0;
    // Every character is visited whatever the first mismatch is, so the time taken doesn't depend
    // on where the strings differ.
    for (std::size_t i = 0; i < hex_.size(); ++i) {
        difference |= static_cast<unsigned char>(hex_[i] ^ candidate[i]);
    }
    return difference == 0;
}

}  // namespace quillmark::shell
