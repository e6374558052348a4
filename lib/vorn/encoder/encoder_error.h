// Behind the public functions, a refusal travels as the VornEncoderError that it will store.

#pragma once

#include <vorn/encode.h>

#include "vorn/base/status.h"

namespace vorn {

constexpr VornEncoderError ErrorUnless(bool condition, VornEncoderError error) {
  return condition ? VORN_ENC_ERR_NONE : error;
}

constexpr VornEncoderError InternalErrorUnlessOk(Status status) {
  return ErrorUnless(status.ok(), VORN_ENC_ERR_INTERNAL);
}

}  // namespace vorn

// Passes an error up to the caller.
#define VORN_ENC_TRY(...)                                   \
  do {                                                      \
    const VornEncoderError vorn_error = (__VA_ARGS__);      \
    if (vorn_error != VORN_ENC_ERR_NONE) return vorn_error; \
  } while (false)

// Returns VORN_ENC_ERR_<reason> unless the condition holds.
#define VORN_ENC_REQUIRE(reason, ...) \
  VORN_ENC_TRY(::vorn::ErrorUnless((__VA_ARGS__), VORN_ENC_ERR_##reason))
