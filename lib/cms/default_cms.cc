// The C face of the default colour-management system.

#include <vorn/cms.h>

#include <memory>
#include <new>

#include "cms/cms_state.h"
#include "cms/describe_profile.h"

namespace vorn {
namespace {

DefaultCmsState* AsState(void* state) { return static_cast<DefaultCmsState*>(state); }

VORN_BOOL DefaultCmsColorFromIcc(void*, const uint8_t* icc_data, size_t icc_size,
                                 VornColorEncoding* color_encoding, VORN_BOOL* is_cmyk) {
  if (color_encoding == nullptr || is_cmyk == nullptr) return VORN_FALSE;
  // Set before parsing, so a profile that cannot be described still leaves these two fields
  // unknown and the CMYK flag false. The rest of the record is written on success alone.
  color_encoding->color_space = VORN_COLOR_SPACE_UNKNOWN;
  color_encoding->transfer_function = VORN_TRANSFER_FUNCTION_UNKNOWN;
  *is_cmyk = VORN_FALSE;
  const ValueOrStatus<ColorEncoding> encoding = DescribeProfile({icc_data, icc_size});
  if (!encoding.ok()) return VORN_FALSE;
  *color_encoding = encoding.value().ToPublic();
  *is_cmyk = encoding.value().cmyk ? VORN_TRUE : VORN_FALSE;
  return VORN_TRUE;
}

// Reads `init_data` as the VornCmsInterface through which the state describes both profiles, so it
// must point to such a table.
void* DefaultCmsInit(void* init_data, size_t num_threads, size_t pixels_per_thread,
                     const VornColorProfile* input, const VornColorProfile* output,
                     float intensity_target) {
  if (init_data == nullptr || input == nullptr || output == nullptr) return nullptr;
  std::unique_ptr<DefaultCmsState> state(new (std::nothrow) DefaultCmsState());
  if (state == nullptr) return nullptr;
  const Status status = state->Init(*static_cast<const VornCmsInterface*>(init_data), num_threads,
                                    pixels_per_thread, *input, *output, intensity_target);
  // On failure the unique_ptr frees the state. On success the caller owns it and ends it with
  // DefaultCmsDestroy.
  return status.ok() ? state.release() : nullptr;
}

// When a conversion has both a source curve and a profile transform, DefaultCmsRun writes its
// linear samples here, so input placed in this buffer does not survive the run.
float* DefaultCmsSourceBuffer(void* state, size_t thread) {
  return AsState(state)->SourceBuffer(thread);
}

float* DefaultCmsDestinationBuffer(void* state, size_t thread) {
  return AsState(state)->DestinationBuffer(thread);
}

VORN_BOOL DefaultCmsRun(void* state, size_t thread, const float* input, float* output,
                        size_t num_pixels) {
  return AsState(state)->Transform(thread, input, output, num_pixels).ok() ? VORN_TRUE : VORN_FALSE;
}

void DefaultCmsDestroy(void* state) { delete AsState(state); }

// The table carries its own address as the `init_data` that DefaultCmsInit expects. The object is
// constant, and DefaultCmsInit casts the pointer back to const before reading it.
constexpr VornCmsInterface kDefaultCms = {
    nullptr,        DefaultCmsColorFromIcc, const_cast<VornCmsInterface*>(&kDefaultCms),
    DefaultCmsInit, DefaultCmsSourceBuffer, DefaultCmsDestinationBuffer,
    DefaultCmsRun,  DefaultCmsDestroy,
};

}  // namespace
}  // namespace vorn

const VornCmsInterface* VornGetDefaultCms() { return &vorn::kDefaultCms; }
