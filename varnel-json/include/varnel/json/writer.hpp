#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::json {

// Pretty: the rig file's layout, two spaces per level, nothing after the last bracket.
// Compact: the same tokens without any white space.
enum class Layout : std::uint8_t { Pretty, Compact };

class Writer {
  public:
    explicit Writer(Layout layout) : layout_(layout) {}

    void begin_object();
    void key(std::string_view name);
    void end_object();
    void begin_array();
    void end_array();

    void null();
    void boolean(bool value);
    void unsigned_integer(std::uint64_t value);
    // Shortest text that reads back as the same value; null for NaN and the infinities.
    void f32(float value);
    void string(std::string_view text);

    // Room for about this many bytes, so a large text is not copied as it grows.
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    void before_value();
    void new_line();
    void open(char bracket);
    void close(char bracket);

    Layout layout_;
    std::string out_;
    std::vector<bool> has_entries_;  // one per open array or object
    bool after_key_ = false;
};

// The string's text between double quotes with the rig file's escapes. Every JSON string the
// program writes goes through here, so a text reads the same in every answer.
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

}  // namespace varnel::json
