/*
 * Looks up and decompresses the page files stored in the program and answers the per-page
 * policy-hash and content-type questions asked when files are served. Both table lookups go
 * through find_sorted, a binary search that relies on the tables being sorted by byte order. A
 * file hit is handed to decode_stream, which runs a Brotli decoder over the stored bytes in fixed
 * pieces and keeps the output only when the stream ends exactly at the last stored byte.
 */
#include "quillmark/app/config/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quillmark::app::config {
namespace {

// Both the input pieces fed to the decoder and the output buffer drained per step have this size;
// a 10000-byte stream is fed as 4096, 4096 and 1808 bytes.
constexpr std::size_t piece_size = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

template <typename Entry, typename Key>
const Entry* find_sorted(std::span<const Entry> table, std::string_view key, Key key_of) {
    // The table must be sorted by key in the byte order string_view's < uses; lower_bound gives
    // the first entry not below the key, so with duplicate keys the first one is returned.
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [&](const Entry& e, auto k) { return key_of(e) < k; });
    if (it == table.end() || key_of(*it) != key) {
        return nullptr;
    }
    return &*it;
}

// Decodes a whole stream, feeding and collecting it in pieces; nothing unless it ends cleanly.
std::optional<std::vector<std::uint8_t>> decode_stream(std::span<const std::uint8_t> stored) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(stored.size());
    std::array<std::uint8_t, piece_size> chunk{};
    std::size_t fed = 0;
    const std::uint8_t* next_in = nullptr;
    std::size_t avail_in = 0;
    for (;;) {
        // Refills only once the decoder has taken all of the previous piece, so no unconsumed
        // input is skipped.
        if (avail_in == 0 && fed < stored.size()) {
            next_in = stored.data() + fed;
            avail_in = std::min(piece_size, stored.size() - fed);
            fed += avail_in;
        }
        std::uint8_t* next_out = chunk.data();
        std::size_t avail_out = chunk.size();
        const auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                          &avail_out, &next_out, nullptr);
        // Copies whatever this step produced, possibly nothing, before looking at the result, so
        // output made on the final step is kept.
        out.insert(out.end(), chunk.data(), next_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean it is not the file we stored.
                if (avail_in != 0 || fed != stored.size()) {
                    return std::nullopt;
                }
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // Every stored byte has been fed and taken yet the decoder wants more, so the
                // stream is truncated; otherwise the next pass feeds the next piece.
                if (avail_in == 0 && fed == stored.size()) {
                    return std::nullopt;  // cut short
                }
                break;
            // The chunk was filled; the next pass drains into a fresh chunk without feeding more
            // input.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                break;
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> find_embedded_file(const EmbeddedFiles& files,
                                                            std::string_view path) {
    const auto* file = find_sorted(files.files, path, [](const EmbeddedFile& f) { return f.path; });
    if (!file) {
        return std::nullopt;
    }
    return decode_stream(file->stored);
}

std::span<const EmbeddedFile> list_embedded_files(const EmbeddedFiles& files) {
    return files.files;
}

// Own hashes come first: for a page whose entry lists A and B, with global hash G, the result is
// A, B, G; a page with no entry gets only G.
std::vector<PolicyHash> policy_hashes_for(const EmbeddedFiles& files, std::string_view page) {
    std::vector<PolicyHash> hashes;
    if (const auto* own = find_sorted(files.page_hashes, page,
                                      [](const PagePolicyHashes& p) { return p.page; })) {
        hashes.assign(own->hashes.begin(), own->hashes.end());
    }
    hashes.insert(hashes.end(), files.global_hashes.begin(), files.global_hashes.end());
    return hashes;
}

// Matched by suffix with exact case, so "/app.JS" or "/data.json" fall back to
// application/octet-stream.
std::string_view content_type_for(std::string_view path) {
    if (ends_with(path, ".html")) {
        return "text/html; charset=utf-8";
    }
    if (ends_with(path, ".js")) {
        return "text/javascript; charset=utf-8";
    }
    if (ends_with(path, ".css")) {
        return "text/css; charset=utf-8";
    }
    return "application/octet-stream";
}

}  // namespace quillmark::app::config
