// Errors as values: every fallible boundary of the framework returns a Result.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace deskview {

// Carries either a value or an Error back to the caller, who tests the Result before reading it;
// the implicit constructors let a function return a plain value or make_error(...) directly.
struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
    Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    // Throws std::bad_variant_access when the Result holds an Error, so check ok() first; -> and *
    // come through here too.
    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    // Refers into the expiring Result, so move the value out before that Result is destroyed.
    T&& value() && { return std::get<T>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

    const Error& error() const { return std::get<Error>(state_); }

  private:
    std::variant<T, Error> state_;
};

// A variant cannot hold void, so a flag marks failure and `return {};` means success.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // After success this is an Error with an empty message, where the general template throws.
    const Error& error() const { return error_; }

  private:
    Error error_;
    bool failed_ = false;
};

inline Error make_error(std::string message) {
    return Error{std::move(message)};
}

}  // namespace deskview
