#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "varnel/json/reader.hpp"

namespace varnel::json {

// Reads straight from JSON text, interpreting as it goes, so the first error in document order
// wins. Nesting is limited: 127 arrays and objects read, the 128th fails.
class TextReader final : public Reader {
  public:
    explicit TextReader(std::string_view text);

    // After the top value only white space may follow.
    bool finish();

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
    const Value* current() const override { return nullptr; }
    std::optional<TextPosition> position() const override;
    std::optional<TextPosition> peek_position() const override;
    std::size_t mark() const override { return static_cast<std::size_t>(cur_ - begin_); }
    std::optional<TextPosition> position_at(std::size_t mark) const override {
        return position_of(mark);
    }
    bool read_enum_object(std::span<const std::string_view> names, std::size_t& index) override;

  private:
    static constexpr int kDepthAllowance = 128;

    void skip_white_space();
    bool descend();
    bool enter();
    Step next_entry(char close, const char* eof_message, const char* comma_message);
    bool fail_no_value();
    template <class F>
    bool walk_array(F&& on_element);
    template <class F>
    bool walk_object(F&& on_member);
    bool read_literal(std::string_view rest);
    bool scan_number(Number* out);
    bool scan_string(std::string_view& out);
    bool read_escape();
    bool read_hex4(unsigned& out);
    bool check_utf8();
    TextPosition position_of(std::size_t index) const;

    const char* begin_;
    const char* cur_;
    const char* end_;
    int depth_left_ = kDepthAllowance;
    bool expect_colon_ = false;
    bool fresh_ = false;  // just after "[" or "{"
    std::string scratch_;
};

}  // namespace varnel::json
