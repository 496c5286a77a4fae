#pragma once

#include "quillmark/base/result.hpp"
#include "quillmark/rig_test_state.hpp"
#include "varnel/json/value.hpp"
#include "varnel/json/writer.hpp"

namespace quillmark::app {

// The `source` and `check` arguments as the page sends them; errors carry no position.
base::Result<Source> read_source(const varnel::json::Value& value);
base::Result<Check> read_check(const varnel::json::Value& value);

// Their compact form inside the view: {"type":"chase","chase":"white"} and the six check keys.
void write_source(varnel::json::Writer& writer, const Source& source);
void write_check(varnel::json::Writer& writer, const Check& check);

}  // namespace quillmark::app
