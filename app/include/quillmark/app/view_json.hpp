#pragma once

#include <string>

#include "quillmark/rig.hpp"
#include "varnel/json/writer.hpp"
#include "varnel/model/patch.hpp"
#include "varnel/model/project.hpp"

namespace quillmark::app {

// The pieces of the view's JSON, each where the writer stands.
void write_project_json(varnel::json::Writer& writer, const varnel::model::Project& project);
void write_patch_report(varnel::json::Writer& writer, const varnel::model::PatchReport& report);

}  // namespace quillmark::app
