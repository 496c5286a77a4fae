/*
 * Implements the POSIX file steps a rig load and save are built from. A read is bounded and never
 * waits, and it tells a missing file from one that failed. A save writes a synced temporary beside
 * the rig and renames it over the rig. Before that rename, an entry that does not read as a rig is
 * kept under a numbered name. keep_aside depends on read_whole_file to tell free names from taken
 * ones.
 */
#include "rig_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/durable_file.hpp"
#include "quillmark/base/os_error.hpp"

namespace quillmark::rig_file {
namespace {

using base::Descriptor;
using base::os_error;
using base::os_error_text;
using base::sync_folder;

// New files get mode 0644: the owner writes, anyone reads.
base::Result<void> write_synced(const std::filesystem::path& path, std::string_view bytes) {
    return base::write_file_synced(path, bytes, 0644);
}

}  // namespace

ReadOutcome read_whole_file(const std::filesystem::path& path) {
    const auto failed = [](std::string text) {
        return ReadOutcome{ReadOutcome::Status::failed, {}, std::move(text)};
    };
    // Messages are built before opening so each failure path can return one; 64 MiB prints as
    // "larger than 64 MiB".
    const std::string name = path.filename().string();
    const std::string not_regular = name + " is not a regular file";
    const std::string too_large =
        name + " is larger than " + std::to_string(max_file_size / (1024 * 1024)) + " MiB";
    // Not waiting: a named pipe would hold the open until a writer came.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // errno is saved at once, since the stat below may overwrite it.
        const int error = errno;
        if (error == ENOENT) {
            return {ReadOutcome::Status::missing, {}, {}};
        }
        struct stat info {};
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return failed(not_regular);  // a socket
        }
        return failed(os_error_text(error));
    }
    struct stat info {};
    // fstat checks the opened descriptor itself, so an entry swapped after the open cannot pass
    // the type and size checks.
    if (::fstat(fd.get(), &info) != 0) {
        return failed(os_error_text(errno));
    }
    // A folder opens read-only without error, so it is caught here and reported as EISDIR.
    if (S_ISDIR(info.st_mode)) {
        return failed(os_error_text(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(not_regular);
    }
    // Checked before reserving, so an oversized file is refused without allocating for it.
    if (info.st_size > static_cast<off_t>(max_file_size)) {
        return failed(too_large);
    }
    ReadOutcome outcome{ReadOutcome::Status::read, {}, {}};
    outcome.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(os_error_text(errno));
        }
        if (got == 0) {
            return outcome;
        }
        // It may grow while it is read.
        if (outcome.bytes.size() + static_cast<std::size_t>(got) > max_file_size) {
            return failed(too_large);
        }
        outcome.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// replace_extension swaps only the last extension: "rig.json" and "rig" both give "rig.json.tmp".
std::filesystem::path temporary_path(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary.replace_extension("json.tmp");
    return temporary;
}

base::Result<void> create_folder_for(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    // A bare file name has no parent, and the current folder needs no creating.
    if (folder.empty()) {
        return {};
    }
    std::error_code error;
    // Folders that already exist are no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return os_error(error.value());
    }
    return {};
}

base::Result<void> write_temporary(const std::filesystem::path& path, std::string_view bytes) {
    return write_synced(temporary_path(path), bytes);
}

base::Result<void> commit_temporary(const std::filesystem::path& path) {
    return base::rename_durably(temporary_path(path), path);
}

bool holds_non_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool holds_folder(const std::filesystem::path& path) {
    struct stat info {};
    // Both checks are false when lstat fails, as when nothing stands at the path.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

base::Result<std::filesystem::path> keep_aside(const std::filesystem::path& path,
                                               std::optional<std::string_view> bytes) {
    // "/x/rig.json" gives "/x/rig.json.unreadable" for n = 1 and "/x/rig.json.unreadable.7" for n
    // = 7.
    const std::string base = path.string() + ".unreadable";
    for (int n = 1; n <= 1000; ++n) {
        const std::filesystem::path kept = n == 1 ? base : base + "." + std::to_string(n);
        const ReadOutcome existing = read_whole_file(kept);
        if (bytes && existing.status == ReadOutcome::Status::read && existing.bytes == *bytes) {
            return kept;
        }
        // A name held by other bytes, a folder or an unreadable entry is passed over for the next
        // number.
        if (existing.status != ReadOutcome::Status::missing) {
            continue;
        }
        // A second name for the same file: nothing is copied, and the rename that replaces
        // `path` later leaves this name in place.
        if (::link(path.c_str(), kept.c_str()) == 0) {
            sync_folder(path.parent_path());
            return kept;
        }
        // The name was taken between the read above and the link; the next number is tried.
        if (errno == EEXIST) {
            continue;
        }
        // A second name is refused for a file of another owner that we cannot read
        // (protected hard links), but moving it within our own folder is allowed.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
            sync_folder(path.parent_path());
            return kept;
        }
        if (errno == EEXIST) {
            continue;
        }
        // Without bytes (a folder, or a file that could not be read) nothing can be copied, so the
        // rename's error is returned.
        if (!bytes) {
            return os_error(errno);
        }
        // The copy leaves `path` in place and writes the caller's bytes; the file is not read
        // again.
        if (auto copied = base::write_new_file_synced(kept, *bytes, 0644); !copied) {
            return copied.error();
        }
        sync_folder(path.parent_path());
        return kept;
    }
    // Reached once all 1000 names hold other entries; the save then fails rather than replace one.
    return base::make_error("too many unreadable rig files are kept already");
}

}  // namespace quillmark::rig_file
