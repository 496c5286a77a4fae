#include "quillmark/rig_store.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/durable_file.hpp"
#include "quillmark/base/os_error.hpp"
#include "quillmark/rig_json.hpp"
#include "varnel/json/json.hpp"
#include "varnel/model/project_json.hpp"

// A save writes the whole file beside the rig as "rig.json.tmp", flushes it and renames it over
// "rig.json", so the file holds either its old or its new rig whole. What stood there and did
// not read as a rig is the user's work this program could not load: it is kept aside first.

namespace quillmark {
namespace {

namespace json = varnel::json;

using base::Descriptor;
using base::os_error;
using base::os_error_text;
using base::sync_folder;

using RigFileCodec = RigCodec<json::Codec<varnel::model::Project>>;

base::Result<Rig> parse_rig(std::string_view text) {
    return json::read_json<Rig, RigFileCodec>(text);
}

struct ReadOutcome {
    enum class Status { read, missing, failed };
    Status status = Status::failed;
    std::string bytes;  // read
    std::string error;  // failed
};

// The whole file; a file that does not exist is told apart from one that cannot be read. Only a
// regular file of at most `max_rig_file_size` bytes is read, and opening it never waits.
ReadOutcome read_whole_file(const std::filesystem::path& path) {
    const auto failed = [](std::string text) {
        return ReadOutcome{ReadOutcome::Status::failed, {}, std::move(text)};
    };
    const std::string name = path.filename().string();
    const std::string not_regular = name + " is not a regular file";
    const std::string too_large =
        name + " is larger than " + std::to_string(max_rig_file_size / (1024 * 1024)) + " MiB";
    // Not waiting: a named pipe would hold the open until a writer came.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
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
    if (::fstat(fd.get(), &info) != 0) {
        return failed(os_error_text(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return failed(os_error_text(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(not_regular);
    }
    if (info.st_size > static_cast<off_t>(max_rig_file_size)) {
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
        if (outcome.bytes.size() + static_cast<std::size_t>(got) > max_rig_file_size) {
            return failed(too_large);
        }
        outcome.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// "rig.json" becomes "rig.json.tmp" beside it.
std::filesystem::path temporary_path(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary.replace_extension("json.tmp");
    return temporary;
}

// Creates the folder that holds `path` with every missing folder above it.
base::Result<void> create_folder_for(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return os_error(error.value());
    }
    return {};
}

// True when something other than a folder stands at `path` (a file, a link, a pipe, ...).
bool holds_non_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// True when a folder itself (not a link to one) stands at `path`.
bool holds_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Keeps the entry at `path` under another name beside it (for "rig.json": "rig.json.unreadable",
// then "rig.json.unreadable.2" and so on) before it is replaced: a second name for it, else the
// entry itself moved there, else (when its bytes could be read) a copy. When its bytes could be
// read, a kept copy with the same bytes is reused, so a file that stays unreadable over many
// saves is kept once. A folder is moved. No kept name is ever replaced.
base::Result<std::filesystem::path> keep_aside(const std::filesystem::path& path,
                                               std::optional<std::string_view> bytes) {
    const std::string base = path.string() + ".unreadable";
    for (int n = 1; n <= 1000; ++n) {
        const std::filesystem::path kept = n == 1 ? base : base + "." + std::to_string(n);
        const ReadOutcome existing = read_whole_file(kept);
        if (bytes && existing.status == ReadOutcome::Status::read && existing.bytes == *bytes) {
            return kept;
        }
        if (existing.status != ReadOutcome::Status::missing) {
            continue;
        }
        // A second name for the same file: nothing is copied, and the rename that replaces
        // `path` later leaves this name in place.
        if (::link(path.c_str(), kept.c_str()) == 0) {
            sync_folder(path.parent_path());
            return kept;
        }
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
        if (!bytes) {
            return os_error(errno);
        }
        if (auto copied = base::write_new_file_synced(kept, *bytes, 0644); !copied) {
            return copied.error();
        }
        sync_folder(path.parent_path());
        return kept;
    }
    return base::make_error("too many unreadable rig files are kept already");
}

}  // namespace

RigText rig_file_text() {
    return {write_rig_pretty, parse_rig};
}

std::string write_rig_pretty(const Rig& rig) {
    return json::write_json_pretty<Rig, RigFileCodec>(rig);
}

// A missing file is the first start: the default rig.
base::Result<Rig> load_rig(const std::filesystem::path& path, const RigText& text) {
    ReadOutcome file = read_whole_file(path);
    switch (file.status) {
        case ReadOutcome::Status::missing:
            return default_rig();
        case ReadOutcome::Status::failed:
            return base::make_error(std::move(file.error));
        case ReadOutcome::Status::read:
            break;
    }
    return text.parse(file.bytes);
}

base::Result<void> save_rig(const Rig& rig, const std::filesystem::path& path,
                            const RigText& text) {
    if (auto folder = create_folder_for(path); !folder) {
        return folder;
    }
    const std::filesystem::path temporary = temporary_path(path);
    // A folder at the temporary name cannot be replaced by the file: it is kept aside as a
    // folder at the rig's name is, never removed with what it holds.
    if (holds_folder(temporary)) {
        if (auto kept = keep_aside(temporary, std::nullopt); !kept) {
            return kept.error();
        }
    }
    // Whatever fails from here on, no half-written or stale temporary file is left behind.
    auto failed = [&temporary](base::Error error) -> base::Result<void> {
        ::unlink(temporary.c_str());
        return error;
    };
    if (auto written = base::write_file_synced(temporary, text.write(rig), 0644); !written) {
        return failed(written.error());
    }
    // A folder in the way cannot be read as a rig either: it is moved aside whole, or the
    // rename below would fail on it at every save.
    if (holds_folder(path)) {
        if (auto kept = keep_aside(path, std::nullopt); !kept) {
            return failed(kept.error());
        }
    } else if (holds_non_folder(path)) {
        const ReadOutcome old = read_whole_file(path);
        const bool read = old.status == ReadOutcome::Status::read;
        const bool missing = old.status == ReadOutcome::Status::missing;
        if (!missing && (!read || !text.parse(old.bytes).ok())) {
            auto kept =
                keep_aside(path, read ? std::optional<std::string_view>(old.bytes) : std::nullopt);
            if (!kept) {
                return failed(kept.error());
            }
        }
    }
    if (auto renamed = base::rename_durably(temporary, path); !renamed) {
        return failed(renamed.error());
    }
    return {};
}

}  // namespace quillmark
