// The result of every internal operation that can fail.

#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "vorn/base/compiler.h"

namespace vorn {

// Does nothing. Every failure begins with a call to it, so a breakpoint here shows the cause.
VORN_COLD void NoteFailure();

class [[nodiscard]] Status {
 public:
  static constexpr Status Ok() { return Status(kOk); }

  // Invalid input, an impossible size, no memory, or a callback that failed.
  static Status Error() {
    NoteFailure();
    return Status(kError);
  }

  // The input ended inside the structure being read; the caller may retry with more.
  static constexpr Status NeedsInput() { return Status(kNeedsInput); }

  constexpr bool ok() const { return code_ == kOk; }
  constexpr bool is_error() const { return code_ == kError; }
  constexpr bool needs_input() const { return code_ == kNeedsInput; }
  constexpr int32_t code() const { return code_; }

 private:
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kError = 1;
  static constexpr int32_t kNeedsInput = -1;

  constexpr explicit Status(int32_t code) : code_(code) {}

  int32_t code_;
};

// A value, or the status that says why there is none.
template <typename T>
class [[nodiscard]] ValueOrStatus {
 public:
  ValueOrStatus(Status failure) : status_(failure) { VORN_ASSERT(!failure.ok()); }

  template <typename U = T, typename = std::enable_if_t<std::is_convertible_v<U&&, T>>>
  ValueOrStatus(U&& value) : value_(std::in_place, std::forward<U>(value)), status_(Status::Ok()) {}

  bool ok() const { return status_.ok(); }
  Status status() const { return status_; }

  T& value() & {
    VORN_ASSERT(ok());
    return *value_;
  }
  const T& value() const& {
    VORN_ASSERT(ok());
    return *value_;
  }
  T value() && {
    VORN_ASSERT(ok());
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace vorn

// Passes any status but success up to the caller, unchanged.
#define VORN_TRY(...) VORN_TRY_VIA(VORN_JOIN(vorn_status_, __COUNTER__), __VA_ARGS__)
#define VORN_TRY_VIA(status, ...)                   \
  do {                                              \
    const ::vorn::Status status = (__VA_ARGS__);    \
    if (VORN_UNLIKELY(!status.ok())) return status; \
  } while (false)

// Fails unless the condition holds. This is how input is judged.
#define VORN_REQUIRE(...)                                              \
  do {                                                                 \
    if (VORN_UNLIKELY(!(__VA_ARGS__))) return ::vorn::Status::Error(); \
  } while (false)

// VORN_TRY for a ValueOrStatus. `target` is a declaration or something assignable:
//   VORN_TRY_ASSIGN(FloatPlane plane, FloatPlane::Create(memory, xsize, ysize));
#define VORN_TRY_ASSIGN(target, ...) \
  VORN_TRY_ASSIGN_VIA(VORN_JOIN(vorn_result_, __COUNTER__), target, __VA_ARGS__)
#define VORN_TRY_ASSIGN_VIA(result, target, ...)           \
  auto result = (__VA_ARGS__);                             \
  if (VORN_UNLIKELY(!result.ok())) return result.status(); \
  target = std::move(result).value()
#define VORN_JOIN(a, b) VORN_JOIN_EXPANDED(a, b)
#define VORN_JOIN_EXPANDED(a, b) a##b
