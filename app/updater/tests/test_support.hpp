#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::app::testing {

inline std::string base64(const void* data, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A minisign key pair made with libsodium, writing the same file formats minisign does.
struct TestKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};

    static TestKey generate() {
        if (sodium_init() < 0) {
            std::abort();
        }
        TestKey key;
        randombytes_buf(key.id.data(), key.id.size());
        crypto_sign_keypair(key.pk.data(), key.sk.data());
        return key;
    }

    // The updater setting: base64 of the whole public-key file.
    std::string public_key_setting() const {
        std::vector<std::uint8_t> raw = {'E', 'd'};
        raw.insert(raw.end(), id.begin(), id.end());
        raw.insert(raw.end(), pk.begin(), pk.end());
        std::string file =
            "untrusted comment: minisign public key\n" + base64(raw.data(), raw.size()) + "\n";
        return base64(file.data(), file.size());
    }

    std::string sign(std::string_view data, bool prehashed = true,
                     std::string trusted_comment = "timestamp:1\tfile:installer") const {
        std::array<std::uint8_t, crypto_sign_BYTES> sig{};
        if (prehashed) {
            std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
            crypto_generichash(digest.data(), digest.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nullptr, 0);
            crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
        } else {
            crypto_sign_detached(sig.data(), nullptr,
                                 reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                 sk.data());
        }
        std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
        line.insert(line.end(), id.begin(), id.end());
        line.insert(line.end(), sig.begin(), sig.end());
        std::vector<std::uint8_t> global_message(sig.begin(), sig.end());
        global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
        std::array<std::uint8_t, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                             sk.data());
        return "untrusted comment: signature from minisign secret key\n" +
               base64(line.data(), line.size()) + "\ntrusted comment: " + trusted_comment + "\n" +
               base64(global.data(), global.size()) + "\n";
    }
};

}  // namespace quillmark::app::testing
