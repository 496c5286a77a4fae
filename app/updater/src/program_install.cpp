/*
 * Installs an update in two steps. InstallLock takes an exclusive, non-blocking flock on the
 * program file. install_verified then streams the download into a private copy beside the program,
 * feeding the same bytes to the signature verifier. Only after the signature verifies, the copy is
 * an ELF program for this machine, and a trial start succeeds is the copy renamed over the
 * program. Every early return leaves the program untouched, and the PrivateFile destructor unlinks
 * the copy.
 */
#include "program_install.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "private_file.hpp"
#include "program_header.hpp"
#include "quillmark/base/durable_file.hpp"
#include "start_check.hpp"

namespace quillmark::app {

base::Result<InstallLock> InstallLock::acquire(const std::filesystem::path& program) {
    // Read-only is enough for flock, and the lock lives as long as this descriptor, so moving the
    // InstallLock keeps it.
    InstallLock lock(open(program.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lock.fd_.valid()) {
        return base::make_error("Can't open the program file " + program.string() + ": " +
                                os_error_text(errno));
    }
    // LOCK_NB makes a second install fail at once with EWOULDBLOCK instead of waiting for the
    // first.
    if (flock(lock.fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error == EWOULDBLOCK) {
            return base::make_error("An update is already being installed");
        }
        return base::make_error("Can't lock the program file " + program.string() + ": " +
                                os_error_text(error));
    }
    return lock;
}

base::Result<void> install_verified(int download_fd, const MinisignPublicKey& key,
                                    const MinisignSignature& signature,
                                    const std::filesystem::path& program, std::string_view version,
                                    std::chrono::milliseconds start_limit) {
    base::Result<MinisignVerifier> verifier = MinisignVerifier::start(key, signature);
    if (!verifier) {
        return verifier.error();
    }
    // A bare name such as "quillmark" has an empty parent path; "." keeps the copy in the
    // program's own directory.
    std::filesystem::path dir = program.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    base::Result<PrivateFile> staged = PrivateFile::create(dir, staged_prefix(program));
    if (!staged) {
        return staged.error();
    }
    // The download may have been left at its end; reading from offset 0 lets the verifier see the
    // whole file.
    if (lseek(download_fd, 0, SEEK_SET) != 0) {
        return base::make_error("Can't read the downloaded installer: " + os_error_text(errno));
    }
    std::vector<char> buffer(1 << 16);
    while (true) {
        ssize_t n = read(download_fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return base::make_error("Can't read the downloaded installer: " + os_error_text(errno));
        }
        if (n == 0) {
            break;
        }
        std::span<const char> bytes(buffer.data(), static_cast<std::size_t>(n));
        // Each chunk goes to the verifier before it is written, so the signature covers exactly
        // the bytes staged.
        verifier->update(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        if (base::Result<void> written = staged->write_all(bytes); !written) {
            return written.error();
        }
    }
    if (base::Result<void> verified = verifier->finish(); !verified) {
        return verified.error();
    }
    // Signed bytes that this computer cannot run would leave no program to start.
    if (base::Result<void> runs = check_runs_here(staged->fd()); !runs) {
        return runs.error();
    }
    // The calls short-circuit, so errno belongs to whichever call failed.
    if (fchmod(staged->fd(), 0755) != 0 || fsync(staged->fd()) != 0 || staged->close() != 0) {
        return base::make_error("Can't write " + staged->path().string() + ": " +
                                os_error_text(errno));
    }
    // Bytes that look like a program may still not start; the restart would find that out
    // with no program left. The copy is closed first: no program starts from a file open for
    // writing. The install lock keeps a start-up clean-up away from it.
    if (base::Result<void> starts = check_starts(staged->path(), version, start_limit); !starts) {
        return starts.error();
    }
    if (auto replaced = base::rename_durably(staged->path(), program); !replaced) {
        return base::make_error("Can't replace the program file " + program.string() + ": " +
                                replaced.message());
    }
    // After the rename the path names the installed program; without keep() the destructor would
    // unlink it.
    staged->keep();
    return {};
}

}  // namespace quillmark::app
