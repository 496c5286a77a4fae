/*
 * Tests minisign public-key parsing, signature parsing and streamed verification, against files
 * made by the minisign tool and by TestKey. The verify helper runs the whole path the updater
 * takes (key, signature, key match, data, finish), so each case can fail at whichever step it
 * targets. The tests cover prehashed and legacy signatures, data and trusted-comment tampering, a
 * different key with or without the same id, and malformed key or signature text, which always
 * gives one fixed message each.
 */
#include "minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "quillmark/testing/temp_dir.hpp"
#include "test_support.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::TempDir;
using testing::TestKey;

// Returns the error of the first step that fails. The data is split at its midpoint; for example,
// the 15 bytes of "installer bytes" go in as 7 and then 8.
base::Result<void> verify(const std::string& key_setting, const std::string& sig_text,
                          std::string_view data) {
    auto key = parse_minisign_public_key(key_setting);
    if (!key) {
        return key.error();
    }
    auto sig = parse_minisign_signature(sig_text);
    if (!sig) {
        return sig.error();
    }
    auto verifier = MinisignVerifier::start(*key, *sig);
    if (!verifier) {
        return verifier.error();
    }
    // Fed in two pieces, the way a download arrives.
    auto bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    verifier->update({bytes, data.size() / 2});
    verifier->update({bytes + data.size() / 2, data.size() - data.size() / 2});
    return verifier->finish();
}

// Needs the minisign tool on PATH. -W makes a key without a password, and -l makes a legacy
// signature, which is not prehashed. The std::system call must return 0 before anything is
// checked.
TEST(Minisign, VerifiesSignaturesMadeByMinisignItself) {
    TempDir dir;
    auto p = dir.path();
    std::string installer =
        "\x7f"
        "ELF pretend installer";
    testing::write_file(p / "installer", installer);
    std::string cmd = "cd '" + p.string() +
                      "' && minisign -G -W -f -p k.pub -s k.sec >/dev/null && "
                      "minisign -S -s k.sec -m installer -t 'tc: é' >/dev/null && "
                      "minisign -S -l -s k.sec -m installer -x legacy.minisig >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string pub = testing::read_file(p / "k.pub");
    // The updater setting is the base64 of the whole public key file, comment line included.
    std::string setting = testing::base64(pub.data(), pub.size());
    EXPECT_EQ(setting.size(), 152u);

    auto key = parse_minisign_public_key(setting);
    ASSERT_TRUE(key.ok()) << key.message();
    // The id as minisign names it on the comment line.
    EXPECT_EQ(pub.substr(0, pub.find('\n')),
              "untrusted comment: minisign public key " + format_key_id(key->key_id));

    std::string hashed = testing::read_file(p / "installer.minisig");
    std::string legacy = testing::read_file(p / "legacy.minisig");
    EXPECT_TRUE(parse_minisign_signature(hashed)->prehashed);
    EXPECT_FALSE(parse_minisign_signature(legacy)->prehashed);
    EXPECT_EQ(parse_minisign_signature(hashed)->trusted_comment, "tc: é");
    // Both signatures must accept the exact bytes and refuse them with one byte appended.
    for (const std::string& sig : {hashed, legacy}) {
        auto good = verify(setting, sig, installer);
        EXPECT_TRUE(good.ok()) << good.message();
        EXPECT_FALSE(verify(setting, sig, installer + "x").ok());
    }
}

TEST(Minisign, RefusesEveryForgery) {
    TestKey key = TestKey::generate();
    TestKey other = TestKey::generate();
    TestKey same_id = TestKey::generate();
    // same_id has its own key pair but carries key's id. It passes the key-id match in
    // MinisignVerifier::start and fails only at finish, with the mismatch error, while "another
    // key" fails earlier at the id check.
    same_id.id = key.id;
    const std::string data = "installer bytes";
    const std::string good = key.sign(data);

    // A trusted comment changed after signing.
    std::string retitled = good;
    // Swaps 11 characters for 11, so only the timestamp inside the trusted comment differs from
    // what was signed.
    retitled.replace(retitled.find("timestamp:1"), 11, "timestamp:2");

    struct Case {
        const char* name;
        std::string signature;
        std::string data;
        const char* error;
    };
    const Case cases[] = {
        {"good", good, data, nullptr},
        {"good legacy", key.sign(data, false), data, nullptr},
        {"empty file", key.sign(""), "", nullptr},
        {"changed file", good, data + "!", "does not match the downloaded installer"},
        {"changed legacy file", key.sign(data, false), "Installer bytes",
         "does not match the downloaded installer"},
        {"another key", other.sign(data), data, "The update is signed with key "},
        {"another key, same id", same_id.sign(data), data,
         "does not match the downloaded installer"},
        {"trusted comment changed", retitled, data, "trusted comment does not match"},
    };
    for (const Case& c : cases) {
        auto result = verify(key.public_key_setting(), c.signature, c.data);
        if (c.error == nullptr) {
            EXPECT_TRUE(result.ok()) << c.name << ": " << result.message();
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_NE(result.message().find(c.error), std::string::npos)
                << c.name << ": " << result.message();
        }
    }
}

TEST(Minisign, RefusesMalformedKeysAndSignatures) {
    TestKey key = TestKey::generate();
    std::string sig = key.sign("x");
    std::string pub_file = "untrusted comment: k\n" + std::string(56, 'A') + "\n";
    // The bad keys are an empty setting, text that is not base64, a file with only one line, and a
    // file whose key line of 56 'A' characters is not a valid key. All of them must give the same
    // message.
    for (const std::string& bad_key :
         {std::string(), std::string("not base64!"), testing::base64("only one line", 13),
          testing::base64(pub_file.data(), pub_file.size())}) {
        auto parsed = parse_minisign_public_key(bad_key);
        ASSERT_FALSE(parsed.ok()) << bad_key;
        EXPECT_EQ(parsed.message(), "The update public key is not a minisign public key");
    }
    std::string no_trusted = sig;
    no_trusted.replace(no_trusted.find("trusted comment: "), 17, "comment: ");
    std::string bad_alg = sig;
    bad_alg.replace(bad_alg.find('\n') + 1, 3, "RVg");  // "EX"
    // The bad signatures are empty text, text with its last line dropped, a trusted-comment line
    // relabeled, a changed algorithm, and an extra line. The rfind starts at size - 2 so it skips
    // the final line break and cuts at the one before it.
    for (const std::string& bad_sig :
         {std::string(), sig.substr(0, sig.rfind('\n', sig.size() - 2)), no_trusted, bad_alg,
          sig + "extra line\n"}) {
        auto parsed = parse_minisign_signature(bad_sig);
        ASSERT_FALSE(parsed.ok()) << bad_sig;
        EXPECT_EQ(parsed.message(), "The update's signature is not a minisign signature");
    }
}

}  // namespace
}  // namespace quillmark::app
