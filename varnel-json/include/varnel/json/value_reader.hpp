#pragma once

#include <optional>
#include <vector>

#include "varnel/json/reader.hpp"
#include "varnel/json/value.hpp"

namespace varnel::json {

// Reads from a collected value. Every error gets the same position: the end of the value in
// the text it came from, or none for a command argument.
class ValueReader final : public Reader {
  public:
    // `anchor` and `anchor_mark` name the place of the value's end in the reader it came from;
    // no anchor for a command argument.
    ValueReader(const Value& root, Origin origin, const Reader* anchor, std::size_t anchor_mark,
                std::string_view null_text);

    Kind peek() override;
    bool read_null() override;
    bool read_boolean(bool& out) override;
    bool read_number(Number& out) override;
    bool read_string(std::string_view& out) override;
    bool begin_object() override;
    Step next_key(std::string_view& key) override;
    bool begin_array() override;
    Step next_element() override;
    bool skip_value() override;
    bool collect(Value& out) override;
    bool end_record_array(std::size_t fields) override;
    const Value* current() const override { return next_; }
    std::optional<TextPosition> position() const override { return position_at(anchor_mark_); }
    std::optional<TextPosition> peek_position() const override { return position(); }
    std::size_t mark() const override { return anchor_mark_; }
    std::optional<TextPosition> position_at(std::size_t mark) const override {
        return anchor_ != nullptr ? anchor_->position_at(mark) : std::nullopt;
    }

  private:
    struct Frame {
        const Value* container;
        std::size_t next;
    };
    const Value* take();

    const Value* next_;
    const Reader* anchor_;
    std::size_t anchor_mark_;
    std::vector<Frame> frames_;
};

}  // namespace varnel::json
