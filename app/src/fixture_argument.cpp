/*
 * Reads one fixture from a command argument through the varnel JSON argument reader.
 */
#include "quillmark/app/fixture_argument.hpp"

#include "varnel/json/json.hpp"
#include "varnel/model/fixture_json.hpp"

namespace quillmark::app {

base::Result<varnel::model::Fixture> read_fixture(const varnel::json::Value& value) {
    return varnel::json::read_argument<varnel::model::Fixture>(value);
}

}  // namespace quillmark::app
