#pragma once

#include "varnel/model/json/codec.hpp"
#include "varnel/model/project.hpp"

namespace varnel::model {
namespace json {

template <>
struct Codec<Project> {
    static bool read(Reader& reader, Project& out);
    static void write(Writer& writer, const Project& project);
};

}  // namespace json

// The value of the rig file's key project, in the object or the array form. On failure the
// reader holds the error.
bool read_project(json::Reader& reader, Project& out);

// Writes the project's object where the writer stands, every key in declaration order.
void write_project_pretty(json::Writer& writer, const Project& project);

}  // namespace varnel::model
