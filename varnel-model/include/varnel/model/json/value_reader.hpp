#pragma once

#include <optional>
#include <vector>

#include "varnel/model/json/reader.hpp"
#include "varnel/model/json/value.hpp"

namespace varnel::model::json {

// Reads from a collected value. Every error gets the same position: the end of the value in
// the text it came from, or none for a command argument.
class ValueReader final : public Reader {
  public:
    ValueReader(const Value& root, Origin origin, std::optional<TextPosition> anchor,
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
    std::optional<TextPosition> position() const override { return anchor_; }
    std::optional<TextPosition> peek_position() const override { return anchor_; }

  private:
    struct Frame {
        const Value* container;
        std::size_t next;
    };
    const Value* take();

    const Value* next_;
    std::optional<TextPosition> anchor_;
    std::vector<Frame> frames_;
};

}  // namespace varnel::model::json
