#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/base/result.hpp"

namespace quillmark::rig_file {

struct ReadOutcome {
    enum class Status { read, missing, failed };
    Status status = Status::failed;
    std::string bytes;  // read
    std::string error;  // failed
};

// Far above any rig this program writes; a larger file is not read into memory.
inline constexpr std::size_t max_file_size = 64 * 1024 * 1024;

// The whole file; a file that does not exist is told apart from one that cannot be read. Only a
// regular file of at most `max_file_size` bytes is read, and opening it never waits (a named
// pipe or a device in its place is refused, not read).
ReadOutcome read_whole_file(const std::filesystem::path& path);

// "rig.json" becomes "rig.json.tmp" beside it.
std::filesystem::path temporary_path(const std::filesystem::path& path);

// Creates the folder that holds `path` with every missing folder above it.
base::Result<void> create_folder_for(const std::filesystem::path& path);

// Writes the bytes to the temporary path and flushes them to disk.
base::Result<void> write_temporary(const std::filesystem::path& path, std::string_view bytes);

// Renames the temporary file over `path` and flushes the folder, so `path` holds either its old
// or its new bytes whole. A failed rename leaves the temporary file.
base::Result<void> commit_temporary(const std::filesystem::path& path);

// True when something other than a folder stands at `path` (a file, a link, a pipe, ...).
bool holds_non_folder(const std::filesystem::path& path);

// True when a folder itself (not a link to one) stands at `path`.
bool holds_folder(const std::filesystem::path& path);

// Keeps the entry at `path` under another name beside it ("rig.json.unreadable", then
// "rig.json.unreadable.2" and so on) before it is replaced: a second name for it, else the
// entry itself moved there, else (when its bytes could be read) a copy. When its bytes could be
// read, a kept copy with the same bytes is reused, so a file that stays unreadable over many
// saves is kept once. A folder is moved. No kept name is ever replaced.
base::Result<std::filesystem::path> keep_aside(const std::filesystem::path& path,
                                               std::optional<std::string_view> bytes);

}  // namespace quillmark::rig_file
