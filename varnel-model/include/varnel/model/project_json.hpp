#pragma once

#include "varnel/json/codec.hpp"
#include "varnel/model/id_json.hpp"
#include "varnel/model/project.hpp"

namespace varnel::json {

template <>
struct Codec<model::Project> {
    static bool read(Reader& reader, model::Project& out);
    static void write(Writer& writer, const model::Project& project);
};

}  // namespace varnel::json

namespace varnel::model {

// The value of the rig file's key project, in the object or the array form. On failure the
// reader holds the error.
bool read_project(json::Reader& reader, Project& out);

// Writes the project's object where the writer stands, every key in declaration order.
void write_project_pretty(json::Writer& writer, const Project& project);

}  // namespace varnel::model
