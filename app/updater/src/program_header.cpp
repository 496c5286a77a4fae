#include "program_header.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/os_error.hpp"

namespace quillmark::app {

namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);

// This build's own class and byte order: a program of any other cannot be this program's kind,
// and one of these is read with the native structures.
constexpr unsigned char native_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char native_data =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// What decides whether a file starts as a program here.
struct ProgramImage {
    std::uint16_t machine = 0;
    std::optional<std::string> interpreter;  // none: a static program or a shared library
};

bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// [offset, offset + size) inside a file of `file_size` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    return offset <= file_size && size <= file_size - offset;
}

// The program read from `fd`, or none when it is not a whole native executable.
std::optional<ProgramImage> read_program(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    Header header{};
    if (!inside(0, sizeof header, file_size) || !read_at(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != native_class || header.e_ident[EI_DATA] != native_data ||
        header.e_ident[EI_VERSION] != EV_CURRENT ||
        (header.e_type != ET_EXEC && header.e_type != ET_DYN)) {
        return std::nullopt;
    }
    if (header.e_phentsize != sizeof(Segment) || header.e_phnum == 0 ||
        !inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Segment), file_size)) {
        return std::nullopt;
    }
    std::vector<Segment> segments(header.e_phnum);
    if (!read_at(fd, segments.data(), segments.size() * sizeof(Segment), header.e_phoff)) {
        return std::nullopt;
    }
    ProgramImage image;
    image.machine = header.e_machine;
    bool entry_loaded = false;
    for (const Segment& segment : segments) {
        if (segment.p_type == PT_LOAD) {
            // A file cut short would be mapped past its end and die where it reads there.
            if (!inside(segment.p_offset, segment.p_filesz, file_size)) {
                return std::nullopt;
            }
            entry_loaded = entry_loaded || (header.e_entry >= segment.p_vaddr &&
                                            header.e_entry - segment.p_vaddr < segment.p_memsz);
        } else if (segment.p_type == PT_INTERP && !image.interpreter) {
            // The loader takes the first; its path ends in a NUL.
            if (segment.p_filesz < 2 || segment.p_filesz > PATH_MAX ||
                !inside(segment.p_offset, segment.p_filesz, file_size)) {
                return std::nullopt;
            }
            std::string path(segment.p_filesz, '\0');
            if (!read_at(fd, path.data(), path.size(), segment.p_offset) || path.back() != '\0') {
                return std::nullopt;
            }
            path.resize(std::strlen(path.c_str()));
            image.interpreter = std::move(path);
        }
    }
    if (header.e_entry == 0 || !entry_loaded) {
        return std::nullopt;
    }
    return image;
}

}  // namespace

base::Result<void> check_runs_like(int fd, int own_fd) {
    const std::optional<ProgramImage> own = read_program(own_fd);
    if (!own) {
        return base::make_error("Can't read this program's own file: it is not an ELF program");
    }
    const std::optional<ProgramImage> offered = read_program(fd);
    if (!offered || offered->machine != own->machine || offered->interpreter != own->interpreter) {
        return base::make_error(std::string(not_a_program_text));
    }
    return {};
}

base::Result<void> check_runs_here(int fd) {
    const base::Descriptor self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!self.valid()) {
        return base::make_error("Can't read this program's own file: " +
                                base::os_error_text(errno));
    }
    return check_runs_like(fd, self.get());
}

}  // namespace quillmark::app
