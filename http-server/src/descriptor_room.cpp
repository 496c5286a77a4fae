#include "descriptor_room.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>

namespace http {

namespace {

constexpr std::size_t unknown = std::numeric_limits<std::size_t>::max();

// The descriptors open in this process, the one that reads them left out; none when they
// can't be read.
std::optional<std::size_t> open_descriptors(bool& out_of_descriptors) {
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        out_of_descriptors = errno == EMFILE || errno == ENFILE;
        return std::nullopt;
    }
    std::size_t count = 0;
    alignas(dirent64) char entries[8192];
    for (;;) {
        const ssize_t got = getdents64(folder, entries, sizeof entries);
        if (got <= 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            count += entry->d_name[0] != '.';
            at += entry->d_reclen;
        }
    }
    ::close(folder);
    return count > 0 ? count - 1 : 0;
}

}  // namespace

std::size_t descriptors_to_spare(std::size_t reserve) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return unknown;
    }
    bool out_of_descriptors = false;
    const auto open = open_descriptors(out_of_descriptors);
    if (!open) {
        // Without /proc the accept's own EMFILE is the only sign left.
        return out_of_descriptors ? 0 : unknown;
    }
    const auto limit = static_cast<std::size_t>(files.rlim_cur);
    return *open + reserve >= limit ? 0 : limit - *open - reserve;
}

}  // namespace http
