#include "program_header.hpp"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/os_error.hpp"

namespace quillmark::app {

namespace {

// What decides whether a file runs here: e_ident, then e_type and e_machine, which stand at
// the same place in both classes.
struct ElfIdentity {
    unsigned char elf_class = 0;
    unsigned char data = 0;
    unsigned char version = 0;
    std::uint16_t type = 0;
    std::uint16_t machine = 0;
};

std::optional<ElfIdentity> read_identity(int fd) {
    std::array<unsigned char, EI_NIDENT + 4> head{};
    ssize_t got = 0;
    do {
        got = ::pread(fd, head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(head.size()) ||
        std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) {
        return std::nullopt;
    }
    ElfIdentity identity;
    identity.elf_class = head[EI_CLASS];
    identity.data = head[EI_DATA];
    identity.version = head[EI_VERSION];
    const auto half = [&](std::size_t at) -> std::optional<std::uint16_t> {
        if (identity.data == ELFDATA2LSB) {
            return static_cast<std::uint16_t>(head[at] | (head[at + 1] << 8));
        }
        if (identity.data == ELFDATA2MSB) {
            return static_cast<std::uint16_t>((head[at] << 8) | head[at + 1]);
        }
        return std::nullopt;
    };
    const auto type = half(EI_NIDENT);
    const auto machine = half(EI_NIDENT + 2);
    if (!type || !machine) {
        return std::nullopt;
    }
    identity.type = *type;
    identity.machine = *machine;
    return identity;
}

}  // namespace

base::Result<void> check_runs_here(int fd) {
    const base::Descriptor self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!self.valid()) {
        return base::make_error("Can't read this program's own file: " +
                                base::os_error_text(errno));
    }
    const std::optional<ElfIdentity> own = read_identity(self.get());
    if (!own) {
        return base::make_error("Can't read this program's own file: it is not an ELF program");
    }
    const std::optional<ElfIdentity> offered = read_identity(fd);
    if (!offered || offered->version != EV_CURRENT ||
        (offered->type != ET_EXEC && offered->type != ET_DYN) ||
        offered->elf_class != own->elf_class || offered->data != own->data ||
        offered->machine != own->machine) {
        return base::make_error(std::string(not_a_program_text));
    }
    return {};
}

}  // namespace quillmark::app
