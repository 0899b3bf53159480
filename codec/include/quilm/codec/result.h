/*
 * Result holds either a T at variant index 0 or an E at index 1. A bare T converts to success, but
 * an error has to be wrapped in Failure, so an E is never taken for a value. The accessors assert
 * which side is held, and [[nodiscard]] warns whenever a returned Result is ignored.
 */
#pragma once
// A small success-or-failure value: failures travel as values, never as exceptions.
#include <cassert>
#include <utility>
#include <variant>

namespace quilm {

template <class E>
struct Failure {
  E error;
};
// Lets Failure{CartridgeError::...()} deduce E without naming it.
template <class E>
Failure(E) -> Failure<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure<E> f) : v_(std::in_place_index<1>, std::move(f.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  E& error() & { assert(!ok()); return std::get<1>(v_); }
  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

}  // namespace quilm
