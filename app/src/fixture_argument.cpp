#include "quillmark/app/fixture_argument.hpp"

#include "varnel/model/json/fixture_json.hpp"
#include "varnel/model/json/json.hpp"

namespace quillmark::app {

varnel::model::Result<varnel::model::Fixture> read_fixture(
    const varnel::model::json::Value& value) {
    return varnel::model::json::read_argument<varnel::model::Fixture>(value);
}

}  // namespace quillmark::app
