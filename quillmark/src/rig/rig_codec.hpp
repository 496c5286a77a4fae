#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quillmark/rig_json.hpp"
#include "quillmark/rig_store.hpp"
#include "rig_file.hpp"
#include "varnel/json/json.hpp"

namespace quillmark::rig_codec {

namespace json = varnel::json;

// The rig file's form around the project, whose own form `ProjectCodec` gives.
template <class ProjectCodec>
struct RigCodec {
    static constexpr auto spec = json::record<Rig>(
        "struct Rig", json::required<&Rig::project, ProjectCodec>("project"),
        json::with_default<&Rig::speed>("speed"), json::with_default<&Rig::output>("output"));

    static bool read(json::Reader& reader, Rig& out) {
        return json::read_record(reader, spec, out);
    }
    static void write(json::Writer& writer, const Rig& rig) {
        json::write_record(writer, spec, rig);
    }
};

template <class ProjectCodec>
base::Result<Rig> parse_rig(std::string_view text) {
    return json::read_json<Rig, RigCodec<ProjectCodec>>(text);
}

template <class ProjectCodec>
std::string write_rig_pretty(const Rig& rig) {
    return json::write_json_pretty<Rig, RigCodec<ProjectCodec>>(rig);
}

// A missing file is the first start: the default rig.
template <class ProjectCodec>
base::Result<Rig> load_rig(const std::filesystem::path& path) {
    rig_file::ReadOutcome file = rig_file::read_whole_file(path);
    switch (file.status) {
        case rig_file::ReadOutcome::Status::missing:
            return default_rig();
        case rig_file::ReadOutcome::Status::failed:
            return base::make_error(std::move(file.error));
        case rig_file::ReadOutcome::Status::read:
            break;
    }
    return parse_rig<ProjectCodec>(file.bytes);
}

// Writes the rig through a temporary file and a rename. An entry already there that does not
// read as a rig (a folder too) is the user's work this program could not load: it is kept
// beside the new one first, and the save fails rather than lose it.
template <class ProjectCodec>
base::Result<void> save_rig(const Rig& rig, const std::filesystem::path& path) {
    if (auto folder = rig_file::create_folder_for(path); !folder) {
        return folder;
    }
    if (auto written = rig_file::write_temporary(path, write_rig_pretty<ProjectCodec>(rig));
        !written) {
        return written;
    }
    // A folder in the way cannot be read as a rig either: it is moved aside whole, or the
    // rename below would fail on it at every save.
    if (rig_file::holds_folder(path)) {
        if (auto kept = rig_file::keep_aside(path, std::nullopt); !kept) {
            return kept.error();
        }
    } else if (rig_file::holds_non_folder(path)) {
        const rig_file::ReadOutcome old = rig_file::read_whole_file(path);
        const bool read = old.status == rig_file::ReadOutcome::Status::read;
        const bool missing = old.status == rig_file::ReadOutcome::Status::missing;
        if (!missing && (!read || !parse_rig<ProjectCodec>(old.bytes).ok())) {
            auto kept = rig_file::keep_aside(
                path, read ? std::optional<std::string_view>(old.bytes) : std::nullopt);
            if (!kept) {
                return kept.error();
            }
        }
    }
    return rig_file::commit_temporary(path);
}

}  // namespace quillmark::rig_codec
