#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace varnel::engine::gif {

// Feeds giflib from memory.
struct MemorySource {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

struct GifCloser {
    void operator()(GifFileType* file) const;
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Opens a GIF over the source, which must outlive the handle. On failure the handle is empty and
// error holds giflib's code.
GifHandle open_memory_gif(MemorySource& source, int& error);

// giflib's description of an error code.
std::string describe_gif_error(int code);

}  // namespace varnel::engine::gif
