#include "descriptor_room.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace http {

namespace {

constexpr std::ptrdiff_t unknown = std::numeric_limits<std::ptrdiff_t>::max();

// The descriptors open in this process below `limit`, the one that reads them left out: a new
// one takes the lowest free number, so one numbered past the limit (inherited from a parent
// that allowed more) takes no room. None when they can't be read.
std::optional<std::size_t> open_below(std::size_t limit, bool& out_of_descriptors) {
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
            at += entry->d_reclen;
            std::size_t number = 0;
            const char* name = entry->d_name;
            const char* end = name + std::strlen(name);
            if (std::from_chars(name, end, number).ptr == end && name != end && number < limit &&
                static_cast<int>(number) != folder) {
                ++count;
            }
        }
    }
    ::close(folder);
    return count;
}

}  // namespace

std::ptrdiff_t descriptors_to_spare(std::size_t reserve) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return unknown;
    }
    const auto limit =
        static_cast<std::size_t>(std::min<rlim_t>(files.rlim_cur, static_cast<rlim_t>(unknown)));
    bool out_of_descriptors = false;
    const auto open = open_below(limit, out_of_descriptors);
    if (!open) {
        // Without /proc the accept's own EMFILE is the only sign left.
        return out_of_descriptors ? -1 : unknown;
    }
    return static_cast<std::ptrdiff_t>(limit) - static_cast<std::ptrdiff_t>(*open) -
           static_cast<std::ptrdiff_t>(reserve);
}

}  // namespace http
