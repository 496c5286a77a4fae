// Feeds arbitrary bytes to the JSON readers: no crash, no sanitizer report, every failure a
// message with a position, and whatever reads writes back to text that reads the same.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "json_example_records.hpp"
#include "varnel/json/value.hpp"
#include "varnel/model/fixture_json.hpp"

namespace {

namespace json = varnel::json;

// Printing the detail and then aborting makes the fuzzer keep the input as a crash.
[[noreturn]] void die(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// The message may hold line breaks of a found string; the suffix ends it.
bool has_position(const std::string& message) {
    // [\s\S] matches line breaks where '.' would not. regex_match needs the whole message to fit,
    // so the position must come last, with a line counted from 1 and a column from 0.
    static const std::regex kSuffix("[\\s\\S]+ at line [1-9][0-9]* column [0-9]+");
    return std::regex_match(message, kSuffix);
}

template <class T>
void expect_position(const quillmark::base::Result<T>& result) {
    // Successful reads pass. Only failures must carry a position.
    if (!result && !has_position(result.message())) {
        die("failure without a position", result.message());
    }
}

// Checks the rotation, every origin coordinate, and the strip pitch or ring radius when the body
// is pixels of those shapes. Other bodies add no floats to the check.
bool finite_floats(const example::Fixture& fixture) {
    bool finite = std::isfinite(fixture.rotation) && std::isfinite(fixture.origin.x) &&
                  std::isfinite(fixture.origin.y) && std::isfinite(fixture.origin.z);
    if (const auto* pixels = std::get_if<example::Pixels>(&fixture.body)) {
        if (const auto* strip = std::get_if<example::Strip>(&pixels->shape)) {
            finite = finite && std::isfinite(strip->pitch);
        } else if (const auto* ring = std::get_if<example::Ring>(&pixels->shape)) {
            finite = finite && std::isfinite(ring->radius);
        }
    }
    return finite;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto fixture = json::read_json<example::Fixture>(text);
    expect_position(fixture);
    // The write-and-read-back check runs only when the fixture read and all its floats are finite.
    if (fixture && finite_floats(*fixture)) {
        const std::string pretty = json::write_json_pretty(*fixture);
        const auto again = json::read_json<example::Fixture>(pretty);
        if (!again) {
            die("written text does not read back", again.message());
        }
        // Reading the pretty text back must reproduce the pretty text. Its compact form must also
        // equal the compact form of the first read.
        if (json::write_json_pretty(*again) != pretty ||
            json::write_json_compact(*again) != json::write_json_compact(*fixture)) {
            die("round trip changed the text", pretty);
        }
    }

    // These targets are only held to the rule that a failure names its position.
    expect_position(json::read_json<std::vector<example::Body>>(text));
    expect_position(json::read_json<std::vector<varnel::model::Fixture>>(text));
    expect_position(json::read_json<example::Order>(text));
    expect_position(json::read_json<varnel::model::Id>(text));

    const auto argument = json::parse_argument(text);
    expect_position(argument);
    if (argument) {
        const auto from_argument = json::read_argument<example::Fixture>(*argument);
        // Reading from an already parsed argument has no text to point into, so its failures must
        // not carry a position.
        if (!from_argument && has_position(from_argument.message())) {
            die("argument failure with a position", from_argument.message());
        }
    }
    return 0;
}
