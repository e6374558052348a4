// How one step of VornDecoderProcessInput ends: the work goes on, or the call returns.

#pragma once

#include <vorn/decode.h>

#include <optional>

#include "vorn/base/status.h"

namespace vorn {

class [[nodiscard]] Outcome {
 public:
  static Outcome GoOn() { return Status::Ok(); }

  Outcome(VornDecoderStatus result) : result_(result) {}

  // Success goes on, so that VORN_TRY and VORN_REQUIRE serve in steps too.
  Outcome(Status status) {
    if (!status.ok()) result_ = status.needs_input() ? VORN_DEC_NEEDS_INPUT : VORN_DEC_ERROR;
  }

  bool goes_on() const { return !result_.has_value(); }
  bool Is(VornDecoderStatus result) const { return result_ == result; }

  // For a call that has nothing more to do.
  VornDecoderStatus ToPublic() const { return result_.value_or(VORN_DEC_SUCCESS); }

 private:
  std::optional<VornDecoderStatus> result_;
};

}  // namespace vorn

// Passes every outcome that does not go on up to the caller.
#define VORN_STEP(...)                                  \
  do {                                                  \
    const ::vorn::Outcome vorn_outcome = (__VA_ARGS__); \
    if (!vorn_outcome.goes_on()) return vorn_outcome;   \
  } while (false)
