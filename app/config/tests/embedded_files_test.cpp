/*
 * Checks the embedded copy of the built fixture page against the files on disk. `read_fixture`
 * loads a built file from the test data folder and `stored` finds one table entry by path, so each
 * test can compare decoded bodies, lookups, damaged streams, script hashes and content types with
 * known bytes.
 */
#include "quillmark/app/config/embedded_files.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <string>

namespace quillmark::app::config {
EmbeddedFiles fixture_page_files();
}

namespace quillmark::app::config {
namespace {

constexpr std::string_view script_path = "/assets/index-fixture.js";

// The path is appended to the fixture folder as given, so it keeps its leading slash; a file that
// fails to open gives an empty vector, not an error.
std::vector<std::uint8_t> read_fixture(std::string_view path) {
    std::ifstream in(std::string(QM_TEST_DATA_DIR) + "/fixture-page" + std::string(path),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A linear search by exact path; an absent path throws, so the test stops instead of reading a
// wrong entry.
const EmbeddedFile& stored(std::string_view path) {
    for (const auto& file : list_embedded_files(fixture_page_files())) {
        if (file.path == path) {
            return file;
        }
    }
    throw std::runtime_error("no such fixture file");
}

TEST(EmbeddedFiles, EveryFileDecodesToExactlyTheBuiltFile) {
    const auto files = fixture_page_files();
    // Pins the table at three files, so a file added to or lost from the build shows here.
    ASSERT_EQ(list_embedded_files(files).size(), 3u);
    for (const auto& file : list_embedded_files(files)) {
        SCOPED_TRACE(std::string(file.path));
        const auto body = find_embedded_file(files, file.path);
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(*body, read_fixture(file.path));
    }
    // The script spans many 4096-byte pieces, stored and decoded.
    EXPECT_GT(stored(script_path).stored.size(), 3 * 4096u);
}

// Matching is byte for byte: no case folding, no trimming of a trailing slash or space, and "/"
// does not fall back to the index page.
TEST(EmbeddedFiles, LookupIsExactMatchOnly) {
    const auto files = fixture_page_files();
    const struct {
        std::string_view path;
        bool found;
    } cases[] = {
        {"/index.html", true},  {"/assets/index-fixture.js", true},
        {"index.html", false},  {"/INDEX.HTML", false},
        {"/Index.html", false}, {"/index.html/", false},
        {"/index.htm", false},  {"", false},
        {"/", false},           {"/assets/index-fixture.js ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_embedded_file(files, c.path).has_value(), c.found) << c.path;
    }
}

// Each case cuts the script's stored stream short (empty, one byte, one 4096-byte piece, half, one
// byte short), adds one trailing zero, or replaces it with 8192 bytes of 0xa5. Each must decode to
// no value at all, never to a partial body.
TEST(EmbeddedFiles, DamagedStreamGivesNothing) {
    const auto& script = stored(script_path);
    const auto whole = script.stored;
    std::vector<std::uint8_t> with_tail(whole.begin(), whole.end());
    with_tail.push_back(0);
    std::vector<std::uint8_t> garbage(4096 * 2, 0xa5);
    const std::span<const std::uint8_t> cases[] = {
        whole.first(0),
        whole.first(1),
        whole.first(4096),
        whole.first(whole.size() / 2),
        whole.first(whole.size() - 1),
        with_tail,
        garbage,
    };
    for (const auto& bytes : cases) {
        // A one-entry table holding only the damaged bytes, with the other two fields left empty.
        const EmbeddedFile table[] = {{script_path, bytes}};
        const EmbeddedFiles files{table, {}, {}};
        EXPECT_FALSE(find_embedded_file(files, script_path).has_value()) << bytes.size();
    }
}

// The expected text is the quoted hash-source form a Content-Security-Policy uses. The 32-byte
// SHA-256 digest of the decoded script becomes 44 base64 characters, so the quote, "sha256-", the
// 44 characters and the closing quote make 1 + 7 + 44 + 1 = 53.
TEST(EmbeddedFiles, EveryPageGetsTheScriptHashOfTheServedScript) {
    ASSERT_GE(sodium_init(), 0);
    const auto script = find_embedded_file(fixture_page_files(), script_path);
    ASSERT_TRUE(script.has_value());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, script->data(), script->size());
    char base64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    const std::string expected = "'sha256-" + std::string(base64) + "'";
    ASSERT_EQ(expected.size(), 53u);

    // Both pages must carry exactly one hash, of kind script, computed from the bytes that are
    // actually served.
    for (std::string_view page : {"/index.html", "/other.html"}) {
        const auto hashes = policy_hashes_for(fixture_page_files(), page);
        ASSERT_EQ(hashes.size(), 1u) << page;
        EXPECT_EQ(hashes[0].kind, PolicyHashKind::script);
        EXPECT_EQ(hashes[0].source, expected);
    }
}

// The type follows the extension only: ".bin" has no known type, and "/js" has no dot, so both
// fall back to application/octet-stream.
TEST(EmbeddedFiles, ContentTypeFitsTheFile) {
    const struct {
        std::string_view path, type;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-QKXOsV6x.js", "text/javascript; charset=utf-8"},
        {"/assets/index-CJOMf_2B.css", "text/css; charset=utf-8"},
        {"/assets/logo.bin", "application/octet-stream"},
        {"/js", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
    }
}

}  // namespace
}  // namespace quillmark::app::config
