#pragma once

#include <vector>

#include "varnel/model/fixture.hpp"
#include "varnel/model/json/codec.hpp"

namespace varnel::model::json {

// The project's "fixtures" list. The fixture records' own JSON form lives with the fixture
// codecs; this is the one place the project reaches it.
struct ProjectFixturesCodec {
    static bool read(Reader& reader, std::vector<Fixture>& out);
    static void write(Writer& writer, const std::vector<Fixture>& fixtures);
};

}  // namespace varnel::model::json
