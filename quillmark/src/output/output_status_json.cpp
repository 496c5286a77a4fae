/*
 * Writes the status as JSON with the keys universes, error and check in that order, null standing
 * for an absent error, check or pixel. With universes 1 and 2 and no error or check, the object
 * holds the array [1, 2] and two nulls.
 */
#include "quillmark/output_status_json.hpp"

#include "varnel/json/writer.hpp"

namespace quillmark {

namespace json = varnel::json;

std::string write_output_status(const OutputStatus& status) {
    json::Writer writer(json::Layout::Compact);
    writer.begin_object();
    writer.key("universes");
    writer.begin_array();
    for (std::uint16_t universe : status.universes) {
        writer.unsigned_integer(universe);
    }
    writer.end_array();
    writer.key("error");
    if (status.error) {
        writer.string(*status.error);
    } else {
        writer.null();
    }
    writer.key("check");
    if (status.check) {
        writer.begin_object();
        writer.key("label");
        writer.string(status.check->label);
        writer.key("universe");
        writer.unsigned_integer(status.check->universe);
        writer.key("address");
        writer.unsigned_integer(status.check->address);
        writer.key("pixel");
        // A pixel is written as a two-element array: its number, then the count.
        if (status.check->pixel) {
            writer.begin_array();
            writer.unsigned_integer(status.check->pixel->number);
            writer.unsigned_integer(status.check->pixel->count);
            writer.end_array();
        } else {
            writer.null();
        }
        writer.end_object();
    } else {
        writer.null();
    }
    writer.end_object();
    return writer.take();
}

}  // namespace quillmark
