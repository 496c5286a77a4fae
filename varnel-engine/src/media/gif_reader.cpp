/*
 * Lets giflib read from a memory span instead of a file. The read callback advances a position
 * kept in the MemorySource that giflib carries as user data. The closer lets a unique_ptr close
 * the giflib handle.
 */
#include "media/gif_reader.hpp"

#include <algorithm>
#include <cstring>

namespace varnel::engine::gif {
namespace {

// Copies up to length bytes from the current position and advances it. Near the end it returns
// fewer bytes, and 0 once the data is exhausted.
int read_from_memory(GifFileType* file, GifByteType* out, int length) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    if (length <= 0)
        return 0;
    const std::size_t left = source->bytes.size() - source->position;
    const std::size_t n = std::min(left, static_cast<std::size_t>(length));
    if (n > 0)
        std::memcpy(out, source->bytes.data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

}  // namespace

void GifCloser::operator()(GifFileType* file) const {
    int error = 0;
    // A close error is discarded.
    DGifCloseFile(file, &error);
}

GifHandle open_memory_gif(MemorySource& source, int& error) {
    error = 0;
    return GifHandle(DGifOpen(&source, read_from_memory, &error));
}

std::string describe_gif_error(int code) {
    const char* text = GifErrorString(code);
    // Unknown codes fall back to a message carrying the number.
    if (text == nullptr)
        return "unknown GIF error " + std::to_string(code);
    return text;
}

}  // namespace varnel::engine::gif
