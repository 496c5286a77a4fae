#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "quillmark/base/result.hpp"
#include "quillmark/rig.hpp"

namespace quillmark {

// The rig of a first start: project "Quillmark", nothing in it, speed 1, default output.
Rig default_rig();

// Brings a loaded rig into the shape this tool works with: only its own fixtures, no
// controllers on their patches, the default canvas, speed within 0.1-10, priority at most 200,
// no non-finite numbers and no pixel fixture larger than fixture editing allows.
void normalise_rig(Rig& rig);

// Far above any rig this program writes; a larger file is not read into memory.
inline constexpr std::size_t max_rig_file_size = 64 * 1024 * 1024;

// The rig file's text, both ways.
struct RigText {
    std::string (*write)(const Rig& rig);
    base::Result<Rig> (*parse)(std::string_view text);
};

// The program's own: the form of rig_json.hpp around the model's whole project.
RigText rig_file_text();

// Reads the rig file; a missing file gives the default rig. Only a regular file of at most
// `max_rig_file_size` bytes is read, and opening it never waits (a named pipe or a device in
// its place is refused). A read or JSON failure gives the error text (JSON messages end with the
// line and column).
base::Result<Rig> load_rig(const std::filesystem::path& path,
                           const RigText& text = rig_file_text());

// Writes the rig file whole through "rig.json.tmp" and a rename. A file already there that does
// not read as a rig is kept beside it as "rig.json.unreadable" first; a folder at either name
// is kept aside the same way ("rig.json.tmp.unreadable" for the temporary one).
base::Result<void> save_rig(const Rig& rig, const std::filesystem::path& path,
                            const RigText& text = rig_file_text());

// The rig file's pretty JSON, with no line break after the closing brace.
std::string write_rig_pretty(const Rig& rig);

}  // namespace quillmark
