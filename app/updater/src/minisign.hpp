#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/result.hpp"

namespace quillmark::app {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct MinisignSignature {
    bool prehashed = true;  // "ED": the signature covers the BLAKE2b-512 hash of the file
    KeyId key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

// The setting's form: the base64 text of a whole public-key file (comment line, key line).
base::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// The text of a .minisig file.
base::Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks a file fed in pieces against a signature, the way minisign verifies: key id, the
// file's signature, then the global signature over the signature and trusted comment.
class MinisignVerifier {
  public:
    static base::Result<MinisignVerifier> start(const MinisignPublicKey& key,
                                                const MinisignSignature& signature);
    void update(std::span<const std::uint8_t> bytes);
    base::Result<void> finish();

  private:
    MinisignVerifier(const MinisignPublicKey& key, const MinisignSignature& signature);
    MinisignPublicKey key_;
    MinisignSignature signature_;
    crypto_generichash_state hash_{};
    std::vector<std::uint8_t> whole_file_;  // legacy signatures cover the file itself
};

std::string format_key_id(const KeyId& id);

}  // namespace quillmark::app
