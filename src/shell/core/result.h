// Result<T>: a value or an error text, for functions that can fail on outside
// input, and TRY, which passes a failure on to the caller in one line.
// Fatal start-up failures use FatalError (fatal.h) instead.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace wshell {

struct Error {
  std::string message;
};

// `E`, the error, is an Error unless a caller needs to say more than a text.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : m_value(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return m_value.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_value); }
  const T& value() const& { return std::get<0>(m_value); }
  T&& value() && { return std::get<0>(std::move(m_value)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(m_value); }

 private:
  std::variant<T, E> m_value;
};

template <>
class [[nodiscard]] Result<void, Error> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error)), m_failed(true) {}  // NOLINT: implicit by design

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return m_error; }
  // Nothing to give; there so that TRY reads alike for every Result.
  void value() const {}

 private:
  Error m_error;
  bool m_failed = false;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace wshell

// TRY(expression): the value of the Result `expression`, moved out of it; on
// a failure the enclosing function returns the error instead, so a function
// that reads five arguments reads as five lines, not ten. The function's own
// return type must be constructible from the error (a Result, a Reply). A GNU
// statement expression (g++ and clang alike), the one form that is both an
// expression and able to return; __extension__ marks it as meant.
#define TRY(expression)                                                        \
  __extension__({                                                              \
    auto&& wshellTryResult_ = (expression);                                    \
    if (!wshellTryResult_) return wshellTryResult_.error();                    \
    std::move(wshellTryResult_).value();                                       \
  })
