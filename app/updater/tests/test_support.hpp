/*
 * Helpers shared by the updater tests: reading and writing files, copying the version-printing
 * program with another version in its slot, finding where an ELF file's loaded segments end,
 * finding a loaded library's file, and a TestKey that makes minisign-format keys and signatures
 * with libsodium. TestKey::generate calls sodium_init, so it has to run before base64 or sign do
 * any libsodium work.
 */
#pragma once

#include <elf.h>
#include <link.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Reads the whole file as bytes; if the path can't be opened nothing is inserted, and the result
// is empty.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncating first means a shorter write leaves no tail of the old content.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The program the install tests install (tests/programs/print_version.cpp): run with the
// print-version flag, it prints the version in its slot, "0.2.0".
inline std::string version_program(std::string_view version = "0.2.0") {
    constexpr std::size_t slot_size = 40;  // of updater_test_version_slot
    std::string program = read_file(QM_TEST_VERSION_PROGRAM);
    const std::string slot = "updater-test-version-slot:";
    // The search looks for the prefix together with the built-in version, so it finds the first
    // such slot in the file's bytes.
    const std::size_t at = program.find(slot + "0.2.0");
    // The prefix is 26 characters, which leaves 14 of the 40 bytes. The version may be at most 13
    // characters, so at least one NUL follows it for print_version to stop at.
    if (at == std::string::npos || version.size() >= slot_size - slot.size()) {
        std::abort();
    }
    std::string text = std::string(version);
    // Padding with NULs fills all 14 bytes after the prefix. For example, "0.3.0" becomes 5
    // characters and 9 NULs, so the file keeps its size and no part of the old text remains.
    text.resize(slot_size - slot.size(), '\0');
    program.replace(at + slot.size(), text.size(), text);
    return program;
}

// Where the bytes of a native program's last loaded segment end in its file: what follows
// (debug sections, say) is not needed to run it.
inline std::size_t loaded_end(const std::string& program) {
    // The header and program headers are read at this process's native ELF class, so the string
    // must hold a whole ELF file of that class.
    ElfW(Ehdr) header{};
    std::memcpy(&header, program.data(), sizeof header);
    std::size_t end = 0;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        std::memcpy(&segment, program.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // Only PT_LOAD segments are mapped, and the end is the largest offset plus file size among
        // them. For example, segments ending at 0x1000 and 0x3a40 give 0x3a40.
        if (segment.p_type == PT_LOAD) {
            end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
        }
    }
    return end;
}

// The file of a shared library this process has loaded whose name holds `name`; empty when
// none has.
inline std::filesystem::path loaded_library(std::string_view name) {
    struct Search {
        std::string_view name;
        std::filesystem::path found;
    } search{name, {}};
    // A callback return of 1 stops dl_iterate_phdr at the first match. A null dlpi_name is treated
    // as empty, and an empty name matches an empty `name`.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const std::string_view path = info->dlpi_name == nullptr ? "" : info->dlpi_name;
            if (path.find(s->name) != std::string_view::npos) {
                s->found = std::filesystem::path(path);
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

// A minisign key pair made with libsodium, writing the same file formats minisign does.
struct TestKey {
    // Eight random bytes that identify the key. They are written into the public key and into
    // every signature line.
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
        // The minisign public-key layout: "Ed", then the id, then the Ed25519 public key.
        std::vector<std::uint8_t> raw = {'E', 'd'};
        raw.insert(raw.end(), id.begin(), id.end());
        raw.insert(raw.end(), pk.begin(), pk.end());
        std::string file =
            "untrusted comment: minisign public key\n" + base64(raw.data(), raw.size()) + "\n";
        // Base64 is applied twice: once inside the minisign file, then to the whole file, which is
        // the form the setting takes.
        return base64(file.data(), file.size());
    }

    std::string sign(std::string_view data, bool prehashed = true,
                     std::string trusted_comment = "timestamp:1\tfile:installer") const {
        std::array<std::uint8_t, crypto_sign_BYTES> sig{};
        // A prehashed signature signs the 64-byte BLAKE2b digest and marks the line "ED".
        // Otherwise the data itself is signed and the line says "Ed".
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
        // The global signature covers the signature bytes followed by the trusted comment, so
        // editing the comment after signing breaks it.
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
