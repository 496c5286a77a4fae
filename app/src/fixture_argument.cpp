#include "quillmark/app/fixture_argument.hpp"

#include "quillmark/app/core_records.hpp"

namespace quillmark::app {

varnel::model::Result<varnel::model::Fixture> read_fixture(
    const varnel::model::json::Value& value) {
    return pending::read_fixture(value);
}

}  // namespace quillmark::app
