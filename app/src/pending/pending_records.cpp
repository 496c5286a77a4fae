// Temporary stand-ins for the rig store's file operations.

#include <fstream>

#include "quillmark/app/core_records.hpp"
#include "varnel/model/json/json.hpp"
#include "varnel/model/project_json.hpp"

namespace quillmark::pending {

namespace model = varnel::model;
namespace json = varnel::model::json;

namespace {
// Maps Rig to JSON: project must be present, while speed and output take defaults when absent.
struct RigCodec {
    static constexpr auto spec = json::record<Rig>(
        "struct Rig", json::required<&Rig::project>("project"),
        json::with_default<&Rig::speed>("speed"), json::with_default<&Rig::output>("output"));
    static bool read(json::Reader& reader, Rig& out) {
        return json::read_record(reader, spec, out);
    }
    static void write(json::Writer& writer, const Rig& rig) {
        json::write_record(writer, spec, rig);
    }
};

// Appends the numeric OS code to the system message.
std::string os_error(const std::error_code& error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}
}  // namespace

// A file that can't be opened and doesn't exist yields default_rig(); an exists() check that
// itself fails also counts as absent. A file that exists but can't be opened is an error.
model::Result<Rig> load_rig(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            return default_rig();
        }
        return model::make_error("cannot open " + path.string());
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return json::read_json<Rig, RigCodec>(text);
}

model::Result<void> save_rig(const Rig& rig, const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return model::make_error(os_error(error));
    }
    // For example rig.json is written as rig.json.tmp and then renamed over the target, so the old
    // file is replaced only after the whole text is written.
    std::filesystem::path temporary = path;
    temporary.replace_extension("json.tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << json::write_json_pretty<Rig, RigCodec>(rig);
        if (!out) {
            return model::make_error("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        return model::make_error(os_error(error));
    }
    return {};
}

}  // namespace quillmark::pending
