#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/model/result.hpp"

namespace quillmark::rig_file {

// The system's message for an error code, then " (os error N)".
std::string describe_os_error(int code);

struct ReadOutcome {
    enum class Status { read, missing, failed };
    Status status = Status::failed;
    std::string bytes;  // read
    std::string error;  // failed
};

// The whole file; a file that does not exist is told apart from one that cannot be read.
ReadOutcome read_whole_file(const std::filesystem::path& path);

// "rig.json" becomes "rig.json.tmp" beside it.
std::filesystem::path temporary_path(const std::filesystem::path& path);

// Creates the folder that holds `path` with every missing folder above it.
varnel::model::Result<void> create_folder_for(const std::filesystem::path& path);

// Writes the bytes to the temporary path, flushes them to disk, renames the temporary file
// over `path` and flushes the folder, so `path` holds either its old or its new bytes whole.
varnel::model::Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// True when `path` names a regular file (not a link, a folder or nothing).
bool is_regular_file(const std::filesystem::path& path);

// Keeps the file at `path` under another name beside it ("rig.json.unreadable", then
// "rig.json.unreadable.2" and so on) before it is replaced. When its bytes could be read, a
// kept copy with the same bytes is reused, so a file that stays unreadable over many saves is
// kept once.
varnel::model::Result<std::filesystem::path> keep_aside(const std::filesystem::path& path,
                                                        std::optional<std::string_view> bytes);

}  // namespace quillmark::rig_file
