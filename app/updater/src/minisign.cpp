/*
 * Reads minisign public keys and signatures and checks a file against them with libsodium's
 * Ed25519 functions. Both formats are lines of text whose second line is base64 of a two-byte
 * algorithm tag, an eight-byte key id and then the key or the signature. MinisignVerifier::start
 * refuses a signature made with another key id. update is then fed the file in pieces, which are
 * hashed as they come for tag "ED" or kept whole in memory for tag "Ed". finish checks the file's
 * signature first and then the global signature over the signature bytes and the trusted comment.
 */
#include "minisign.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace quillmark::app {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// In the decoded line, two tag bytes and eight key-id bytes come before the 32-byte key or the
// 64-byte signature.
constexpr std::size_t kPublicKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBytes = 2 + 8 + crypto_sign_BYTES;

// Exactly `size` bytes from standard base64, or false.
bool decode_base64(std::string_view text, std::uint8_t* out, std::size_t size) {
    // The decoded size never exceeds the text's length, so this buffer always fits. A length other
    // than size rejects values that are too short or too long, and the end check rejects trailing
    // text.
    std::vector<unsigned char> buffer(text.size());
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != size) {
        return false;
    }
    std::memcpy(out, buffer.data(), size);
    return true;
}

// Splits on '\n' and drops trailing '\r', so CRLF text reads the same; a final newline adds no
// empty line, but "a\n\nb" keeps its empty middle line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string format_key_id(const KeyId& id) {
    // minisign shows the id as a little-endian 64-bit number in upper-case hex, unpadded.
    std::uint64_t value = 0;
    // Walks from the last byte to the first so that the last byte ends up most significant: bytes
    // 01 00 00 00 00 00 00 00 give 1, shown as "1".
    for (std::size_t i = id.size(); i-- > 0;) {
        value = (value << 8) | id[i];
    }
    // At most sixteen hex digits, plus the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%" PRIX64, value);
    return text;
}

base::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
    auto fail = [] {
        return base::make_error("The update public key is not a minisign public key");
    };
    if (sodium_init() < 0) {
        return base::make_error("Can't start the signature library");
    }
    // The setting is the whole key file encoded in base64 once more, so it is first decoded back
    // to the file's text; the output can never be longer than the input.
    std::string file(base64_file.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(),
                          base64_file.data(), base64_file.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != base64_file.data() + base64_file.size()) {
        return fail();
    }
    file.resize(length);
    std::vector<std::string_view> lines = lines_of(file);
    if (lines.size() < 2 || !starts_with(lines[0], kUntrustedPrefix)) {
        return fail();
    }
    std::uint8_t raw[kPublicKeyBytes];
    // "Ed" is the only algorithm tag a key may carry.
    if (!decode_base64(lines[1], raw, sizeof raw) || raw[0] != 'E' || raw[1] != 'd') {
        return fail();
    }
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            return fail();
        }
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw + 2, key.key_id.size());
    std::memcpy(key.key.data(), raw + 10, key.key.size());
    return key;
}

base::Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    auto fail = [] {
        return base::make_error("The update's signature is not a minisign signature");
    };
    std::vector<std::string_view> lines = lines_of(text);
    // The lines are the untrusted comment, the signature, the trusted comment and the global
    // signature; any lines after the fourth must be empty.
    if (lines.size() < 4 || !starts_with(lines[0], kUntrustedPrefix) ||
        !starts_with(lines[2], kTrustedPrefix)) {
        return fail();
    }
    for (std::size_t i = 4; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            return fail();
        }
    }
    std::uint8_t raw[kSignatureBytes];
    // "Ed" signs the file itself, while "ED" signs its BLAKE2b digest.
    if (!decode_base64(lines[1], raw, sizeof raw) || raw[0] != 'E' ||
        (raw[1] != 'D' && raw[1] != 'd')) {
        return fail();
    }
    MinisignSignature signature;
    signature.prehashed = raw[1] == 'D';
    std::memcpy(signature.key_id.data(), raw + 2, signature.key_id.size());
    std::memcpy(signature.signature.data(), raw + 10, signature.signature.size());
    // Kept without its prefix, which is exactly the text the global signature covers.
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    if (!decode_base64(lines[3], signature.global_signature.data(),
                       signature.global_signature.size())) {
        return fail();
    }
    return signature;
}

MinisignVerifier::MinisignVerifier(const MinisignPublicKey& key, const MinisignSignature& signature)
    : key_(key), signature_(signature) {
    // The hash state is set up even for "Ed" signatures, whose update never uses it.
    crypto_generichash_init(&hash_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

base::Result<MinisignVerifier> MinisignVerifier::start(const MinisignPublicKey& key,
                                                       const MinisignSignature& signature) {
    if (sodium_init() < 0) {
        return base::make_error("Can't start the signature library");
    }
    // A mismatch reports both ids in minisign's notation, so they can be compared with the key
    // file.
    if (signature.key_id != key.key_id) {
        return base::make_error("The update is signed with key " + format_key_id(signature.key_id) +
                                ", not with the update key " + format_key_id(key.key_id));
    }
    return MinisignVerifier(key, signature);
}

void MinisignVerifier::update(std::span<const std::uint8_t> bytes) {
    if (signature_.prehashed) {
        crypto_generichash_update(&hash_, bytes.data(), bytes.size());
    } else {
        // A whole-file signature needs every byte at once, so the installer stays in memory until
        // finish.
        whole_file_.insert(whole_file_.end(), bytes.begin(), bytes.end());
    }
}

base::Result<void> MinisignVerifier::finish() {
    int verified = -1;
    if (signature_.prehashed) {
        std::uint8_t digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&hash_, digest, sizeof digest);
        // What was signed is the 64-byte digest itself, not the file.
        verified = crypto_sign_verify_detached(signature_.signature.data(), digest, sizeof digest,
                                               key_.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature_.signature.data(), whole_file_.data(),
                                               whole_file_.size(), key_.key.data());
    }
    if (verified != 0) {
        return base::make_error("The update's signature does not match the downloaded installer");
    }
    // The global signature covers the 64 signature bytes followed by the trusted comment, so a
    // changed comment fails even when the file matches.
    std::vector<std::uint8_t> global(signature_.signature.begin(), signature_.signature.end());
    global.insert(global.end(), signature_.trusted_comment.begin(),
                  signature_.trusted_comment.end());
    if (crypto_sign_verify_detached(signature_.global_signature.data(), global.data(),
                                    global.size(), key_.key.data()) != 0) {
        return base::make_error("The update's trusted comment does not match its signature");
    }
    return {};
}

}  // namespace quillmark::app
