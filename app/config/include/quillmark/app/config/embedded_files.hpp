#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillmark::app::config {

// One stored web file: its path ("/index.html") and its bytes as a bare Brotli stream.
struct EmbeddedFile {
    std::string_view path;
    std::span<const std::uint8_t> stored;
};

enum class PolicyHashKind { script };

// A source text for the page's security policy, such as "'sha256-...'".
struct PolicyHash {
    PolicyHashKind kind = PolicyHashKind::script;
    std::string_view source;
};

// The hashes that one page adds to the policy of its own.
struct PagePolicyHashes {
    std::string_view page;
    std::span<const PolicyHash> hashes;
};

// The page's files and policy hashes, all read-only data of the program; the record only
// points at it. Both tables are sorted by path, byte order.
struct EmbeddedFiles {
    std::span<const EmbeddedFile> files;
    std::span<const PolicyHash> global_hashes;
    std::span<const PagePolicyHashes> page_hashes;
};

// The decompressed bytes of the file at exactly `path` (case and the leading "/" matter), or
// nothing when there is no such file or its stream does not decode to the end.
std::optional<std::vector<std::uint8_t>> find_embedded_file(const EmbeddedFiles& files,
                                                            std::string_view path);

// Every stored file, in table order.
std::span<const EmbeddedFile> list_embedded_files(const EmbeddedFiles& files);

// The page's own hashes (none for a page without an entry) followed by the global ones.
std::vector<PolicyHash> policy_hashes_for(const EmbeddedFiles& files, std::string_view page);

// The content type a served file goes out with, chosen by its extension.
std::string_view content_type_for(std::string_view path);

// The program's own page, generated at build time from the page build.
EmbeddedFiles page_files();

}  // namespace quillmark::app::config
