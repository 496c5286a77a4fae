/*
 * Reads the head of an internally tagged union: it finds which variant is named and gathers
 * everything else into a Value for a later pass. read_union_head accepts an object, where the tag
 * sits under tag_key among the other members. It also accepts an array whose first element is the
 * tag and whose remaining elements become the content. Other members and elements are gathered
 * with reader.collect in input order. On success head.end records reader.mark() once the container
 * is closed, and read_tag matches a name against tags or, in Content origin, takes an unsigned
 * index.
 */
#include "varnel/json/tagged_union.hpp"

namespace varnel::json {
namespace detail {
namespace {

// A variant name; inside another union's content also the variant's index.
bool read_tag(Reader& reader, std::span<const std::string_view> tags, std::size_t& index) {
    const Kind kind = reader.peek();
    if (kind == Kind::String) {
        std::string_view name;
        if (!reader.read_string(name)) {
            return false;
        }
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i] == name) {
                index = i;
                return true;
            }
        }
        return reader.fail(unknown_variant(name, tags));
    }
    // Numeric tags are taken only in Content origin. With three tags, 1 selects tags[1], 3 fails
    // as outside "0 <= i < 3", and -1 or 1.5 fails as the wrong type.
    if (kind == Kind::Number && reader.origin() == Origin::Content) {
        Number number;
        if (!reader.read_number(number)) {
            return false;
        }
        if (number.kind != Number::Kind::Unsigned) {
            return reader.fail_invalid_type(describe_number(number), "variant identifier");
        }
        if (number.unsigned_value >= tags.size()) {
            return reader.fail_invalid_value(
                describe_number(number), "variant index 0 <= i < " + std::to_string(tags.size()));
        }
        index = static_cast<std::size_t>(number.unsigned_value);
        return true;
    }
    // A failure already recorded by peek is passed on as false without a second message.
    return kind == Kind::Failed ? false : reader.fail_unexpected("variant identifier");
}

bool read_object_head(Reader& reader, std::string_view tag_key,
                      std::span<const std::string_view> tags, UnionHead& head) {
    if (!reader.begin_object()) {
        return false;
    }
    // Set before any member is read, so even a partly read head has an object as its content.
    head.content.kind = Value::Kind::Object;
    bool have_tag = false;
    for (;;) {
        std::string_view key;
        const Step step = reader.next_key(key);
        if (step == Step::Failed) {
            return false;
        }
        if (step == Step::End) {
            break;
        }
        // The tag may stand anywhere among the keys and is not copied into content. A second tag
        // key fails as a duplicate, and its absence is reported only after the closing brace.
        if (key == tag_key) {
            if (have_tag) {
                return fail_duplicate(reader, tag_key);
            }
            if (!read_tag(reader, tags, head.variant)) {
                return false;
            }
            have_tag = true;
            continue;
        }
        // The member is appended before its value is collected, so member order follows the input.
        head.content.members.push_back(Member{std::string(key), Value{}});
        if (!reader.collect(head.content.members.back().value)) {
            return false;
        }
    }
    return have_tag || fail_missing(reader, tag_key);
}

bool read_array_head(Reader& reader, std::string_view tag_key,
                     std::span<const std::string_view> tags, UnionHead& head) {
    if (!reader.begin_array()) {
        return false;
    }
    head.content.kind = Value::Kind::Array;
    Step step = reader.next_element();
    if (step == Step::Failed) {
        return false;
    }
    // An empty array has no tag, so it is reported as a missing tag_key.
    if (step == Step::End) {
        return fail_missing(reader, tag_key);
    }
    if (!read_tag(reader, tags, head.variant)) {
        return false;
    }
    for (;;) {
        step = reader.next_element();
        if (step == Step::Failed) {
            return false;
        }
        if (step == Step::End) {
            return true;
        }
        head.content.items.emplace_back();
        if (!reader.collect(head.content.items.back())) {
            return false;
        }
    }
}

}  // namespace

bool read_union_head(Reader& reader, std::string_view name, std::string_view tag_key,
                     std::span<const std::string_view> tags, UnionHead& head) {
    bool ok = false;
    switch (reader.peek()) {
        case Kind::Object:
            ok = read_object_head(reader, tag_key, tags, head);
            break;
        case Kind::Array:
            ok = read_array_head(reader, tag_key, tags, head);
            break;
        case Kind::Failed:
            return false;
        default:
            // Any other value is consumed when it is a scalar and reported as an invalid type
            // against the union's name.
            return reader.fail_unexpected(std::string("internally tagged enum ").append(name));
    }
    if (ok) {
        // Both head readers return true only after next_key or next_element returned End, so the
        // mark is taken past the closing bracket.
        head.end = reader.mark();
    }
    return ok;
}

}  // namespace detail
}  // namespace varnel::json
