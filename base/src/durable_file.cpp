/*
 * Writes files so their bytes reach the disk before success is reported, and renames them with the
 * folder entry synced as well. write_file_synced clears whatever stood at the path. It then lets
 * write_new_file_synced create the file exclusively, write it in full through write_all, fsync it
 * and close it. rename_durably moves a finished file over its target, then syncs the target's
 * folder.
 */
#include "quillmark/base/durable_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/os_error.hpp"

namespace quillmark::base {

// Loops because write may accept fewer bytes than offered; an interrupted call is retried, and any
// other failure stops with errno's text.
Result<void> write_all(int fd, std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_os_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> write_file_synced(const std::filesystem::path& path, std::string_view bytes,
                               mode_t mode) {
    // Removing the entry removes a link itself, never what it points at.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return last_os_error();
    }
    return write_new_file_synced(path, bytes, mode);
}

Result<void> write_new_file_synced(const std::filesystem::path& path, std::string_view bytes,
                                   mode_t mode) {
    // O_EXCL with O_NOFOLLOW refuses any existing entry, a symbolic link included, so success
    // means the file was created here with mode less the umask.
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) {
        return last_os_error();
    }
    if (auto written = write_all(fd.get(), bytes); !written) {
        return written;
    }
    // Close is checked as well as fsync, because a write error can surface at either; with ||,
    // close is skipped once fsync fails.
    if (::fsync(fd.get()) != 0 || fd.close() != 0) {
        return last_os_error();
    }
    return {};
}

void sync_folder(const std::filesystem::path& folder) {
    // An empty parent path, as for a bare file name, means the current folder.
    Descriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened or synced is not reported.
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

Result<void> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return last_os_error();
    }
    // The file's bytes were synced when it was written; this sync makes the changed folder entry
    // durable.
    sync_folder(to.parent_path());
    return {};
}

}  // namespace quillmark::base
