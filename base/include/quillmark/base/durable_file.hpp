#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string_view>

#include "quillmark/base/result.hpp"

namespace quillmark::base {

// Writes every byte to `fd`, going on after short writes and interruptions; the error is the
// os error of the failed write.
Result<void> write_all(int fd, std::span<const char> bytes);

// Creates the file at `path` anew with `mode`, writes the bytes whole and flushes them to disk
// before closing it. An entry already there (a stale file, or a link planted in its place) is
// removed first and never followed; one that comes back before the file is made fails the
// write.
Result<void> write_file_synced(const std::filesystem::path& path, std::string_view bytes,
                               mode_t mode);

// The same for a file that must not exist yet: an entry at `path` fails the write and is left
// as it is.
Result<void> write_new_file_synced(const std::filesystem::path& path, std::string_view bytes,
                                   mode_t mode);

// Flushes the folder so a rename or a new name in it survives a power cut. Best effort: a
// folder that cannot be opened is left as it is.
void sync_folder(const std::filesystem::path& folder);

// Renames `from` over `to` and flushes the folder of `to`, so `to` holds either its old or its
// new bytes whole. A failed rename leaves both as they were.
Result<void> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quillmark::base
