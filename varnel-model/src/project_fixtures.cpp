/*
 * Reads the fixtures list by skipping its JSON value, leaving out unchanged, and writes an empty
 * array.
 */
#include "project_fixtures.hpp"

namespace varnel::model::json {

bool ProjectFixturesCodec::read(Reader& reader, std::vector<Fixture>& out) {
    (void)out;
    return reader.skip_value();
}

void ProjectFixturesCodec::write(Writer& writer, const std::vector<Fixture>&) {
    writer.begin_array();
    writer.end_array();
}

}  // namespace varnel::model::json
