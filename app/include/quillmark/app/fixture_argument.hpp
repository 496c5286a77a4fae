#pragma once

#include "varnel/model/fixture.hpp"
#include "varnel/model/json/value.hpp"
#include "varnel/model/result.hpp"

namespace quillmark::app {

// The `fixture` argument of fixture_update, by the rig file's rules: keys in ascending byte
// order, no line and column in errors.
varnel::model::Result<varnel::model::Fixture> read_fixture(const varnel::model::json::Value& value);

}  // namespace quillmark::app
