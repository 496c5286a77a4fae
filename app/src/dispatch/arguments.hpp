#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmark/app/host.hpp"
#include "quillmark/base/result.hpp"
#include "varnel/json/json.hpp"
#include "varnel/model/id_json.hpp"

namespace quillmark::app {

// A command's arguments, looked up by key. Every failure is the full answer text:
// "invalid args `key` for command `name`: reason".
class Arguments {
  public:
    Arguments(const Args& args, std::string_view command);

    // The value under `key`, or the failure for a missing key or a bytes payload.
    base::Result<const varnel::json::Value*> find(std::string_view key) const;
    // The same, with none for a missing key or a null value.
    base::Result<const varnel::json::Value*> find_optional(std::string_view key) const;

    // Reads `key` with `read` (a function from a value to a Result).
    template <typename Read>
    auto read(std::string_view key, Read&& read) const
        -> decltype(read(std::declval<const varnel::json::Value&>())) {
        auto value = find(key);
        if (!value) {
            return value.error();
        }
        auto result = read(**value);
        if (!result) {
            return wrap(key, result.message());
        }
        return result;
    }

    // Reads `key` as a T by the model's codecs.
    template <typename T>
    base::Result<T> get(std::string_view key) const {
        return read(key, [](const varnel::json::Value& value) {
            return varnel::json::read_argument<T>(value);
        });
    }

    // Reads `key` as a T, or none when the key is missing or its value is null.
    template <typename T>
    base::Result<std::optional<T>> get_optional(std::string_view key) const {
        auto value = find_optional(key);
        if (!value) {
            return value.error();
        }
        if (*value == nullptr) {
            return std::optional<T>{};
        }
        auto read = varnel::json::read_argument<T>(**value);
        if (!read) {
            return wrap(key, read.message());
        }
        return std::optional<T>{std::move(read.value())};
    }

    base::Error wrap(std::string_view key, std::string_view reason) const;

  private:
    bool is_bytes_ = false;
    // The JSON reader's message when the body is not JSON at all.
    std::optional<std::string> body_error_;
    std::optional<varnel::json::Value> object_;
    std::string command_;
};

}  // namespace quillmark::app
