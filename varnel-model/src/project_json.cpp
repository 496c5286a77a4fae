/*
 * Reads a project through a record spec and writes it by hand, one field at a time, in the spec's
 * key order. Lists use their element codecs. Timelines and triggers go through helpers that write
 * their own key, and canvas goes through write_canvas_pretty. read_project and
 * write_project_pretty simply forward to the codec.
 */
#include "varnel/model/project_json.hpp"

#include "varnel/json/record.hpp"
#include "varnel/model/canvas_json.hpp"
#include "varnel/model/fixture_json.hpp"
#include "varnel/model/group_json.hpp"
#include "varnel/model/json_expectations.hpp"
#include "varnel/model/layer_json.hpp"
#include "varnel/model/timeline_json.hpp"
#include "varnel/model/trigger_json.hpp"

namespace varnel::json {

constexpr auto kProjectSpec = record<model::Project>(
    model::expect::kProject, required<&model::Project::format_version>("format_version"),
    required<&model::Project::name>("name"),
    with_default<&model::Project::controllers>("controllers"),
    with_default<&model::Project::fixtures>("fixtures"),
    with_default<&model::Project::groups>("groups"),
    with_default<&model::Project::layers>("layers"),
    with_default<&model::Project::timelines>("timelines"),
    with_default<&model::Project::triggers>("triggers"),
    with_default<&model::Project::media>("media"), with_default<&model::Project::canvas>("canvas"));

bool Codec<model::Project>::read(Reader& reader, model::Project& out) {
    // Resets out first so nothing from a reused Project survives, whatever read_record does with
    // fields absent from the input.
    out = model::Project{};
    return read_record(reader, kProjectSpec, out);
}

// Keys come out in call order, so keep these calls in step with kProjectSpec; moving a call moves
// that key in the output.
void Codec<model::Project>::write(Writer& writer, const model::Project& project) {
    writer.begin_object();
    writer.key("format_version");
    writer.unsigned_integer(project.format_version);
    writer.key("name");
    writer.string(project.name);
    writer.key("controllers");
    Codec<std::vector<model::Controller>>::write(writer, project.controllers);
    writer.key("fixtures");
    Codec<std::vector<model::Fixture>>::write(writer, project.fixtures);
    writer.key("groups");
    Codec<std::vector<model::Group>>::write(writer, project.groups);
    writer.key("layers");
    Codec<std::vector<model::Layer>>::write(writer, project.layers);
    write_timelines_pretty(writer, project.timelines);
    write_triggers_pretty(writer, project.triggers);
    writer.key("media");
    Codec<std::vector<model::Media>>::write(writer, project.media);
    write_canvas_pretty(writer, project.canvas);
    writer.end_object();
}

}  // namespace varnel::json

namespace varnel::model {

bool read_project(json::Reader& reader, Project& out) {
    return json::Codec<Project>::read(reader, out);
}

void write_project_pretty(json::Writer& writer, const Project& project) {
    json::Codec<Project>::write(writer, project);
}

}  // namespace varnel::model
