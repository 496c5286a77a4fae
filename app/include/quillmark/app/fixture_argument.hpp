#pragma once

#include "quillmark/base/result.hpp"
#include "varnel/json/value.hpp"
#include "varnel/model/fixture.hpp"

namespace quillmark::app {

// The `fixture` argument of fixture_update, by the rig file's rules: keys in ascending byte
// order, no line and column in errors.
base::Result<varnel::model::Fixture> read_fixture(const varnel::json::Value& value);

}  // namespace quillmark::app
