/*
 * Walks an already built Value tree through the Reader interface, so the generic codecs can read a
 * parsed argument just as they read text. next_ points at the one value the next read will
 * consume, and take clears it. A second read with no step in between therefore sees End. Each
 * begin_object or begin_array pushes a Frame holding its container and a cursor. Each next_key or
 * next_element points next_ at the following member or item, and pops the frame once the cursor
 * reaches the end. Callers must call begin, then one step before each value they read.
 */
#include "varnel/json/value_reader.hpp"

namespace varnel::json {

ValueReader::ValueReader(const Value& root, Origin origin, const Reader* anchor,
                         std::size_t anchor_mark, std::string_view null_text)
    : Reader(origin, null_text), next_(&root), anchor_(anchor), anchor_mark_(anchor_mark) {}

// Hands out the pending value and leaves none pending, so a value is consumed once; the result is
// null when nothing is pending.
const Value* ValueReader::take() {
    const Value* value = next_;
    next_ = nullptr;
    return value;
}

Kind ValueReader::peek() {
    // A failure is checked first, so after any failure every read that goes through peek stops.
    if (failed()) {
        return Kind::Failed;
    }
    if (next_ == nullptr) {
        return Kind::End;
    }
    switch (next_->kind) {
        case Value::Kind::Null:
            return Kind::Null;
        case Value::Kind::Boolean:
            return Kind::Boolean;
        case Value::Kind::Number:
            return Kind::Number;
        case Value::Kind::String:
            return Kind::String;
        case Value::Kind::Array:
            return Kind::Array;
        case Value::Kind::Object:
            return Kind::Object;
    }
    return Kind::Invalid;
}

bool ValueReader::read_null() {
    if (peek() != Kind::Null) {
        return fail_unexpected("null");
    }
    take();
    return true;
}

bool ValueReader::read_boolean(bool& out) {
    if (peek() != Kind::Boolean) {
        return fail_unexpected("a boolean");
    }
    out = take()->boolean;
    return true;
}

bool ValueReader::read_number(Number& out) {
    if (peek() != Kind::Number) {
        return fail_unexpected("a number");
    }
    out = take()->number;
    // An OutOfRange number is still copied into out, but the read fails with out_of_range_text. A
    // number beyond the double range fails only when a reader asks for a number; skip_value and
    // collect pass it over.
    return out.kind != Number::Kind::OutOfRange || fail(std::string(out_of_range_text));
}

bool ValueReader::read_string(std::string_view& out) {
    if (peek() != Kind::String) {
        return fail_unexpected("a string");
    }
    out = take()->text;
    return true;
}

bool ValueReader::begin_object() {
    if (peek() != Kind::Object) {
        return fail_unexpected("a map");
    }
    // next_ stays null until next_key runs, so reading a member's value before stepping finds End
    // rather than the object.
    frames_.push_back(Frame{take(), 0});
    return true;
}

Step ValueReader::next_key(std::string_view& key) {
    if (failed()) {
        return Step::Failed;
    }
    // A frame must be open from begin_object; the back of an empty stack is not valid.
    Frame& frame = frames_.back();
    if (frame.next == frame.container->members.size()) {
        // Popping at the end puts the enclosing container's frame back on top, so nested
        // containers resume where they stopped.
        frames_.pop_back();
        return Step::End;
    }
    const Member& member = frame.container->members[frame.next++];
    key = member.key;
    next_ = &member.value;
    return Step::Item;
}

bool ValueReader::begin_array() {
    if (peek() != Kind::Array) {
        return fail_unexpected("a sequence");
    }
    frames_.push_back(Frame{take(), 0});
    return true;
}

Step ValueReader::next_element() {
    if (failed()) {
        return Step::Failed;
    }
    Frame& frame = frames_.back();
    if (frame.next == frame.container->items.size()) {
        frames_.pop_back();
        return Step::End;
    }
    next_ = &frame.container->items[frame.next++];
    return Step::Item;
}

bool ValueReader::skip_value() {
    if (peek() == Kind::Failed) {
        return false;
    }
    // Consumes whatever is pending without looking at its kind, and succeeds even when nothing is
    // pending.
    take();
    return true;
}

bool ValueReader::collect(Value& out) {
    if (peek() == Kind::Failed) {
        return false;
    }
    // With nothing pending, out is left unchanged and the call still succeeds.
    if (const Value* value = take()) {
        out = *value;
    }
    return true;
}

bool ValueReader::end_record_array(std::size_t fields) {
    // The frame is copied before the pop destroys it. This succeeds only if every item was stepped
    // over.
    const Frame frame = frames_.back();
    frames_.pop_back();
    const std::size_t length = frame.container->items.size();
    if (frame.next == length) {
        return true;
    }
    // Example: 4 items read as a 3-field record gives "invalid length 4, expected 3 elements in
    // sequence". When origin is Argument, the message says "fewer elements in array" instead.
    std::string message = "invalid length " + std::to_string(length) + ", expected ";
    if (origin() == Origin::Argument) {
        message.append("fewer elements in array");
    } else {
        message.append(std::to_string(fields))
            .append(fields == 1 ? " element in sequence" : " elements in sequence");
    }
    return fail(std::move(message));
}

}  // namespace varnel::json
