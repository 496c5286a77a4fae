/*
 * Shares decoded GIFs by a hash of their bytes. Entries hold only weak references, so media lives
 * as long as some caller keeps it. If a lookup or insert throws, the cache switches to bypass for
 * good and decodes every request directly. load_media hides decode errors behind a null result.
 */
#include "varnel/engine/media_cache.hpp"

#include <exception>

namespace varnel::engine {
namespace {

quillmark::base::Result<SharedMedia> decode_shared(std::span<const std::uint8_t> bytes) {
    auto decoded = decode_gif(bytes);
    if (!decoded)
        return decoded.error();
    return SharedMedia(std::make_shared<const DecodedMedia>(std::move(decoded).value()));
}

}  // namespace

quillmark::base::Result<SharedMedia> MediaCache::get_media(std::span<const std::uint8_t> bytes) {
    if (bypassed_.load())
        return decode_shared(bytes);
    const std::uint64_t hash = media_content_hash(bytes);
    try {
        std::lock_guard lock(mutex_);
        // A live entry is shared. An expired one falls through and is decoded again.
        if (auto found = entries_.find(hash); found != entries_.end()) {
            if (SharedMedia alive = found->second.lock())
                return alive;
        }
    } catch (const std::exception&) {
        bypassed_.store(true);
        return decode_shared(bytes);
    }
    // Decoding runs outside the lock, so two threads may decode the same bytes; the later insert
    // wins.
    auto decoded = decode_shared(bytes);
    if (!decoded || bypassed_.load())
        return decoded;
    try {
        std::lock_guard lock(mutex_);
        // Expired entries are pruned on each insert so the map does not grow with dead media.
        std::erase_if(entries_, [](const auto& entry) { return entry.second.expired(); });
        entries_[hash] = decoded.value();
    } catch (const std::exception&) {
        bypassed_.store(true);
    }
    return decoded;
}

MediaCache& process_media_cache() {
    // A function-local static, created on first use.
    static MediaCache cache;
    return cache;
}

quillmark::base::Result<SharedMedia> get_media(std::span<const std::uint8_t> bytes) {
    return process_media_cache().get_media(bytes);
}

SharedMedia load_media(std::span<const std::uint8_t> bytes, MediaCache& cache) {
    auto media = cache.get_media(bytes);
    // The decode error is dropped, and the caller sees only null.
    if (!media)
        return nullptr;
    return std::move(media).value();
}

SharedMedia load_media(std::span<const std::uint8_t> bytes) {
    return load_media(bytes, process_media_cache());
}

}  // namespace varnel::engine
