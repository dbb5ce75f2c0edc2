// The companion's one way of reporting a failure: a value that carries what the user is told
// and the exit status the command ends with, up through every layer to the command.
#pragma once

#include <cerrno>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace quadcalc {

// The command line's exit statuses.
inline constexpr int status_failure = 1;  // the calculation, the model or an output failed
inline constexpr int status_usage = 2;
inline constexpr int status_nec2c_missing = 3;
inline constexpr int status_nec2c_failed = 4;
inline constexpr int status_timed_out = 5;

// What went wrong, said as the user reads it after "quadcalc: ".
struct Failure {
  int status = status_failure;
  std::string message;
};

// A value, or the failure that stands in its place.
template <typename Value>
class Outcome {
 public:
  Outcome(Value value) : value_(std::move(value)) {}
  Outcome(Failure failure) : failure_(std::move(failure)) {}

  explicit operator bool() const { return value_.has_value(); }
  Value& operator*() { return *value_; }
  const Value& operator*() const { return *value_; }
  Value* operator->() { return &*value_; }
  const Value* operator->() const { return &*value_; }
  const Failure& failure() const { return failure_; }

 private:
  std::optional<Value> value_;
  Failure failure_;
};

// An outcome with nothing to hand back but success.
struct Done {};
using Checked = Outcome<Done>;

// An exception that abandoned a run as its failure: running out of memory or of threads says
// so and what was being done ("out of memory while checking the quad"); any other exception
// says what it is.
inline Failure failure_of_exception(const std::exception& error, const std::string& doing) {
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  const bool exhausted = system && (system->code() == std::errc::resource_unavailable_try_again ||
                                    system->code() == std::errc::not_enough_memory);
  if (exhausted)
    return {status_failure, "out of memory while " + doing + " (no thread could start)"};
  if (dynamic_cast<const std::bad_alloc*>(&error))
    return {status_failure, "out of memory while " + doing};
  return {status_failure, error.what()};
}

}  // namespace quadcalc
