#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

#include "varnel/engine/media.hpp"

namespace varnel::engine {

using SharedMedia = std::shared_ptr<const DecodedMedia>;

// Shares decoded media between renderers by content hash without keeping any alive.
class MediaCache {
  public:
    // The decoded media for the bytes, decoded now unless a living copy is cached.
    quillmark::base::Result<SharedMedia> get_media(std::span<const std::uint8_t> bytes);

  private:
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::weak_ptr<const DecodedMedia>> entries_;
    std::atomic<bool> bypassed_{false};  // set for good when a locked section failed
};

// The one cache of the process, created on first use.
MediaCache& process_media_cache();

// The content hash: SipHash-1-3 with zero keys over the length (64-bit little-endian) and bytes.
std::uint64_t media_content_hash(std::span<const std::uint8_t> bytes);

// SipHash with c compression and d finalisation rounds over a message.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::span<const std::uint8_t> message);

// get_media through the process cache.
quillmark::base::Result<SharedMedia> get_media(std::span<const std::uint8_t> bytes);
// get_media with the error text dropped.
SharedMedia load_media(std::span<const std::uint8_t> bytes, MediaCache& cache);
SharedMedia load_media(std::span<const std::uint8_t> bytes);

}  // namespace varnel::engine
