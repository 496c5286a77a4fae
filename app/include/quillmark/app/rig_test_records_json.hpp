#pragma once

#include "quillmark/rig_test_state.hpp"
#include "varnel/model/json/value.hpp"
#include "varnel/model/json/writer.hpp"
#include "varnel/model/result.hpp"

namespace quillmark::app {

// The `source` and `check` arguments as the page sends them; errors carry no position.
varnel::model::Result<Source> read_source(const varnel::model::json::Value& value);
varnel::model::Result<Check> read_check(const varnel::model::json::Value& value);

// Their compact form inside the view: {"type":"chase","chase":"white"} and the six check keys.
void write_source(varnel::model::json::Writer& writer, const Source& source);
void write_check(varnel::model::json::Writer& writer, const Check& check);

}  // namespace quillmark::app
