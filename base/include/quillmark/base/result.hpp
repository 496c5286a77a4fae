/*
 * Holds either a value of T or an error E in a std::variant, while the void form keeps a default
 * error and a failure flag instead. Callers test ok() or the bool conversion before reading
 * value() or error(); on the variant form, reading the side that is not held throws
 * std::bad_variant_access. Error wraps only the message text, and make_error builds one so a
 * function can return it straight into a Result.
 */
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillmark::base {

// The error half of a Result: the text the user will see.
struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

inline Error make_error(std::string message) {
    return Error{std::move(message)};
}

// Either a value or the error of a failed operation.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
  public:
    // Both constructors are implicit, so a function returning Result<T> can return a plain T or an
    // Error directly.
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    // The rvalue overload moves the value out, which is how move-only types such as unique_ptr
    // leave a Result.
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<1>(data_); }
    const std::string& message() const requires std::is_same_v<E, Error> { return error().message; }

    // Variant comparison checks the index first, so results are equal only when both hold the same
    // side with equal contents.
    bool operator==(const Result&) const = default;

  private:
    std::variant<T, E> data_;
};

// Success without a value, or the error.
template <typename E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    Result(E error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return error_; }
    const std::string& message() const requires std::is_same_v<E, Error> { return error_.message; }

    // Two successes are equal whatever error_ holds; two failures compare their errors.
    bool operator==(const Result& other) const {
        return failed_ == other.failed_ && (!failed_ || error_ == other.error_);
    }

  private:
    // Stays default-constructed on success, so E must be default-constructible.
    E error_{};
    bool failed_ = false;
};

}  // namespace quillmark::base
