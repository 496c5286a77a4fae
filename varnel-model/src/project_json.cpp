#include "varnel/model/project_json.hpp"

#include "varnel/model/canvas_json.hpp"
#include "varnel/model/group_json.hpp"
#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/fixture_json.hpp"
#include "varnel/model/json/record.hpp"
#include "varnel/model/layer_json.hpp"
#include "varnel/model/timeline_json.hpp"
#include "varnel/model/trigger_json.hpp"

namespace varnel::model {
namespace json {

constexpr auto kProjectSpec = record<Project>(
    expect::kProject, required<&Project::format_version>("format_version"),
    required<&Project::name>("name"), with_default<&Project::controllers>("controllers"),
    with_default<&Project::fixtures>("fixtures"), with_default<&Project::groups>("groups"),
    with_default<&Project::layers>("layers"), with_default<&Project::timelines>("timelines"),
    with_default<&Project::triggers>("triggers"), with_default<&Project::media>("media"),
    with_default<&Project::canvas>("canvas"));

bool Codec<Project>::read(Reader& reader, Project& out) {
    out = Project{};
    return read_record(reader, kProjectSpec, out);
}

void Codec<Project>::write(Writer& writer, const Project& project) {
    writer.begin_object();
    writer.key("format_version");
    writer.unsigned_integer(project.format_version);
    writer.key("name");
    writer.string(project.name);
    writer.key("controllers");
    Codec<std::vector<Controller>>::write(writer, project.controllers);
    writer.key("fixtures");
    Codec<std::vector<Fixture>>::write(writer, project.fixtures);
    writer.key("groups");
    Codec<std::vector<Group>>::write(writer, project.groups);
    writer.key("layers");
    Codec<std::vector<Layer>>::write(writer, project.layers);
    write_timelines_pretty(writer, project.timelines);
    write_triggers_pretty(writer, project.triggers);
    writer.key("media");
    Codec<std::vector<Media>>::write(writer, project.media);
    write_canvas_pretty(writer, project.canvas);
    writer.end_object();
}

}  // namespace json

bool read_project(json::Reader& reader, Project& out) {
    return json::Codec<Project>::read(reader, out);
}

void write_project_pretty(json::Writer& writer, const Project& project) {
    json::Codec<Project>::write(writer, project);
}

}  // namespace varnel::model
