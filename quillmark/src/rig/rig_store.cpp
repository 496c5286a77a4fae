#include "quillmark/rig_store.hpp"

#include "rig_codec.hpp"
#include "varnel/model/project_json.hpp"

namespace quillmark {
namespace {

using ProjectCodec = varnel::json::Codec<varnel::model::Project>;

}  // namespace

base::Result<Rig> load_rig(const std::filesystem::path& path) {
    return rig_codec::load_rig<ProjectCodec>(path);
}

base::Result<void> save_rig(const Rig& rig, const std::filesystem::path& path) {
    return rig_codec::save_rig<ProjectCodec>(rig, path);
}

std::string write_rig_pretty(const Rig& rig) {
    return rig_codec::write_rig_pretty<ProjectCodec>(rig);
}

}  // namespace quillmark
