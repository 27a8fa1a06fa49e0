// A value or the description of why there is none: how fallible operations report errors
// without exceptions.
//
//   Result<int> parsed = parsePort(text);
//   if (!parsed) Log::shared().error("bad port: " + parsed.error());
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace KivoApp {

// The error side of a Result: a description a person can act on.
struct Failure {
  std::string description;
};

template <class T>
class Result {
 public:
  Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : storage_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return storage_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Requires ok().
  const T& value() const& {
    assert(ok());
    return std::get<0>(storage_);
  }
  T& value() & {
    assert(ok());
    return std::get<0>(storage_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(storage_));
  }

  // Requires !ok().
  const std::string& error() const {
    assert(!ok());
    return std::get<1>(storage_).description;
  }

 private:
  std::variant<T, Failure> storage_;
};

}  // namespace KivoApp
