// How fallible operations report errors without exceptions: a Result is a value or the Failure
// that says why there is none, a Status is success or a Failure for an operation that gives no
// value. Neither may be dropped unread; a caller that has nothing to do with a failure says so.
//
//   Result<int> parsed = parsePort(text);
//   if (!parsed) Log::shared().error("bad port: " + parsed.error());
//   Status written = AtomicFile::write(path, bytes, durability);
//   if (!written) report(written.error());
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace KivoApp {

// The error side of a Result or a Status: a description a person can act on.
struct Failure {
  std::string description;
};

template <class T>
class [[nodiscard]] Result {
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

  // Requires !ok(). failure() hands the error on to a caller's own Result or Status.
  const Failure& failure() const {
    assert(!ok());
    return std::get<1>(storage_);
  }
  const std::string& error() const { return failure().description; }

 private:
  std::variant<T, Failure> storage_;
};

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  Status(Failure failure) : failure_(std::move(failure)) {}

  static Status success() { return Status(); }

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }

  // Requires !ok(). failure() hands the error on to a caller's own Result or Status.
  const Failure& failure() const {
    assert(!ok());
    return *failure_;
  }
  const std::string& error() const { return failure().description; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace KivoApp
