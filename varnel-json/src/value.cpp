/*
 * Parses JSON text into a Value tree with a TextReader. For command arguments it then rewrites
 * every object in the tree so its members stand in ascending byte order of key, with one member
 * per key. find_member and Number::as_double work on the finished tree. find_member scans from the
 * back, so on an unsorted tree a repeated key still yields the last value, the same one sort_keys
 * keeps.
 */
#include "varnel/json/value.hpp"

#include <algorithm>

#include "varnel/json/text_reader.hpp"

namespace varnel::json {
namespace {

// Ascending byte order of the keys; of repeated keys the last one stays.
void sort_keys(Value& value) {
    for (Value& item : value.items) {
        sort_keys(item);
    }
    if (value.kind != Value::Kind::Object) {
        return;
    }
    for (Member& member : value.members) {
        sort_keys(member.value);
    }
    // A stable sort keeps members with equal keys in document order, so the loop below lets the
    // later one overwrite the earlier: b=1, a=0, b=2 sorts to a=0, b=1, b=2 and ends as a=0, b=2.
    std::stable_sort(value.members.begin(), value.members.end(),
                     [](const Member& a, const Member& b) { return a.key < b.key; });
    std::vector<Member> unique;
    unique.reserve(value.members.size());
    for (Member& member : value.members) {
        if (!unique.empty() && unique.back().key == member.key) {
            unique.back() = std::move(member);
        } else {
            unique.push_back(std::move(member));
        }
    }
    value.members = std::move(unique);
}

}  // namespace

double Number::as_double() const {
    switch (kind) {
        case Kind::Unsigned:
            // Only the two integer kinds are converted here; every other kind returns float_value
            // as stored.
            return static_cast<double>(unsigned_value);
        case Kind::Negative:
            return static_cast<double>(negative_value);
        case Kind::Float:
        case Kind::BigInteger:
        case Kind::OutOfRange:
            break;
    }
    return float_value;
}

const Value* find_member(const Value& object, std::string_view key) {
    if (object.kind != Value::Kind::Object) {
        return nullptr;
    }
    for (auto it = object.members.rbegin(); it != object.members.rend(); ++it) {
        if (it->key == key) {
            return &it->value;
        }
    }
    return nullptr;
}

quillmark::base::Result<Value> parse_value(std::string_view text) {
    TextReader reader(text);
    Value value;
    // Reading the value is not enough: finish must also accept what follows it, so extra text
    // after the value fails. The error message is the reader's display text, which carries a
    // position.
    if (!reader.collect(value) || !reader.finish()) {
        return quillmark::base::make_error(reader.error().display());
    }
    return value;
}

quillmark::base::Result<Value> parse_argument(std::string_view text) {
    quillmark::base::Result<Value> value = parse_value(text);
    if (value) {
        // On a parse failure the error passes through unchanged and no sorting happens.
        sort_keys(*value);
    }
    return value;
}

}  // namespace varnel::json
