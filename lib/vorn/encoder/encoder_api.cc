// The public functions that create an encoder, set its switches and describe the image.

#include <vorn/encode.h>

#include "vorn/base/version.h"
#include "vorn/encoder/encoder.h"
#include "vorn/encoder/encoder_error.h"

namespace vorn {
namespace {

// For switches that must not change once the headers are out. A refused call leaves the field as
// it was and records the error.
template <typename T>
VornEncoderStatus SetBeforeHeaders(VornEncoder* enc, T* field, T value) {
  if (enc->job.headers_written) return enc->Report(VORN_ENC_ERR_MISUSE);
  *field = value;
  return VORN_ENC_SUCCESS;
}

// Tries `change` on a copy of the description, which replaces it unless that would go against the
// headers or a frame that is queued.
template <typename Change>
VornEncoderError ChangeImage(EncodeJob& job, const Change& change) {
  VORN_ENC_REQUIRE(MISUSE, !job.headers_written);
  // `change` may fail halfway, and its partial edits are then lost with the copy.
  ImageDescription changed = job.image;
  VORN_ENC_TRY(change(changed));
  VORN_ENC_REQUIRE(MISUSE, job.queue.num_frames() == 0 || changed.HasSameFrameLayout(job.image));
  job.image = std::move(changed);
  return VORN_ENC_ERR_NONE;
}

}  // namespace
}  // namespace vorn

using vorn::ChangeImage;
using vorn::ErrorUnless;
using vorn::ImageDescription;
using vorn::SetBeforeHeaders;

uint32_t VornEncoderVersion() { return vorn::kVersion; }

VornEncoder* VornEncoderCreate(const VornMemoryManager* memory_manager) {
  VornMemoryManager memory;
  if (!vorn::InitMemoryManager(&memory, memory_manager).ok()) return nullptr;
  // The first argument provides the allocation, the second becomes the encoder's own copy of the
  // manager, which VornEncoderDestroy needs to free it.
  return vorn::MakeManaged<VornEncoder>(memory, memory).release();
}

// The memory manager, color management, last error, expert switch and Brotli quality live outside
// the job and survive. The runner is part of the job, so it has to be set again.
void VornEncoderReset(VornEncoder* enc) { enc->job = vorn::EncodeJob(&enc->memory); }

void VornEncoderDestroy(VornEncoder* enc) {
  if (enc != nullptr) vorn::ManagedDeleter{enc->memory}(enc);
}

// A later success does not clear the error, and neither does VornEncoderReset, so ask for it right
// after a call has failed.
VornEncoderError VornEncoderGetError(const VornEncoder* enc) { return enc->error; }

// VornEncoderSetICCProfile uses the interface set at that moment, so a custom one must be set
// before the profile.
void VornEncoderSetCms(VornEncoder* enc, VornCmsInterface cms) { enc->cms = cms; }

VornEncoderStatus VornEncoderSetParallelRunner(VornEncoder* enc, VornParallelRunner runner,
                                               void* opaque) {
  // One runner per job: a second call fails even with the same arguments, until VornEncoderReset.
  if (enc->job.runner) return enc->Report(VORN_ENC_ERR_MISUSE);
  enc->job.runner = {runner, opaque};
  return VORN_ENC_SUCCESS;
}

void VornEncoderAllowExpertOptions(VornEncoder* enc) { enc->expert_options = true; }

VornEncoderStatus VornEncoderUseContainer(VornEncoder* enc, VORN_BOOL use_container) {
  return SetBeforeHeaders(enc, &enc->job.use_container, use_container != 0);
}

VornEncoderStatus VornEncoderUseBoxes(VornEncoder* enc) {
  return SetBeforeHeaders(enc, &enc->job.use_boxes, true);
}

VornEncoderStatus VornEncoderStoreJPEGMetadata(VornEncoder* enc, VORN_BOOL store) {
  // With a JPEG frame queued and jbrd_bytes empty, there is no reconstruction data to store for
  // it. Turning the switch off passes this check, as does turning it on when the data is there.
  const bool too_late = store && enc->job.queue.HasJpegFrame() && enc->job.jbrd_bytes.empty();
  if (too_late) return enc->Report(VORN_ENC_ERR_MISUSE);
  return SetBeforeHeaders(enc, &enc->job.store_jpeg_metadata, store != 0);
}

VornEncoderStatus VornEncoderSetCodestreamLevel(VornEncoder* enc, int level) {
  // -1 is the initial value and names no level. Choosing 10 also makes HasContainer true, while 5
  // does not.
  if (level != -1 && level != 5 && level != 10) return enc->Report(VORN_ENC_ERR_UNSUPPORTED);
  return SetBeforeHeaders(enc, &enc->job.codestream_level, level);
}

// Computed from the description as it stands, so the answer can change with later setters.
int VornEncoderGetRequiredCodestreamLevel(const VornEncoder* enc) {
  return enc->job.image.ComputeRequiredCodestreamLevel();
}

// Fields not named here are zero. Orientation 1 means upright, and 10/1 gives ten animation ticks
// per second.
void VornEncoderInitBasicInfo(VornBasicInfo* info) {
  *info = {};
  info->bits_per_sample = 8;
  info->orientation = 1;
  info->color_channels = 3;
  info->animation.tps_numerator = 10;
  info->animation.tps_denominator = 1;
}

VornEncoderStatus VornEncoderSetBasicInfo(VornEncoder* enc, const VornBasicInfo* info) {
  return enc->Report(ChangeImage(enc->job, [&](ImageDescription& image) {
    VORN_ENC_TRY(image.SetBasicInfo(*info));
    // Color and channels are checked here and in VornEncoderSetExtraChannelInfo, because either
    // call can break their agreement. The level check comes inside the change too, so a basic info
    // too demanding for the level is dropped as a whole.
    VORN_ENC_REQUIRE(MISUSE, image.ColorAgreesWithChannels());
    return ErrorUnless(image.FitsLevel(enc->job.codestream_level), VORN_ENC_ERR_MISUSE);
  }));
}

void VornEncoderInitExtraChannelInfo(VornExtraChannelType type, VornExtraChannelInfo* info) {
  *info = {};
  info->type = type;
  info->bits_per_sample = 8;
}

VornEncoderStatus VornEncoderSetExtraChannelInfo(VornEncoder* enc, size_t index,
                                                 const VornExtraChannelInfo* info) {
  // The level is left out of this change on purpose: an error in here would discard the record.
  const VornEncoderError error = ChangeImage(enc->job, [&](ImageDescription& image) {
    VORN_ENC_TRY(image.SetExtraChannelInfo(index, *info));
    return ErrorUnless(image.ColorAgreesWithChannels(), VORN_ENC_ERR_MISUSE);
  });
  if (error != VORN_ENC_ERR_NONE) return enc->Report(error);
  // The record stays even if the level is too low for it, so raising the level is enough.
  return enc->Report(
      ErrorUnless(enc->job.image.FitsLevel(enc->job.codestream_level), VORN_ENC_ERR_MISUSE));
}

// `size` bounds the name, so it needs no terminating zero.
VornEncoderStatus VornEncoderSetExtraChannelName(VornEncoder* enc, size_t index, const char* name,
                                                 size_t size) {
  return enc->Report(enc->job.image.SetExtraChannelName(index, {name, size}));
}

void VornColorEncodingSetToSRGB(VornColorEncoding* color, VORN_BOOL is_gray) {
  *color = vorn::SrgbColorEncoding(is_gray != 0).ToPublic();
}

void VornColorEncodingSetToLinearSRGB(VornColorEncoding* color, VORN_BOOL is_gray) {
  *color = vorn::LinearSrgbColorEncoding(is_gray != 0).ToPublic();
}

VornEncoderStatus VornEncoderSetColorEncoding(VornEncoder* enc, const VornColorEncoding* color) {
  return enc->Report(ChangeImage(
      enc->job, [&](ImageDescription& image) { return image.SetColorEncoding(*color); }));
}

// The profile is interpreted with the encoder's current color management. If that fails, the color
// description set before stays in force.
VornEncoderStatus VornEncoderSetICCProfile(VornEncoder* enc, const uint8_t* icc, size_t size) {
  return enc->Report(ChangeImage(enc->job, [&](ImageDescription& image) {
    return image.SetIccProfile(&enc->memory, {icc, size}, enc->cms);
  }));
}

// Both values are passed on at their full 64-bit width, and SetUpsamplingMode decides which pairs
// it accepts.
VornEncoderStatus VornEncoderSetUpsamplingMode(VornEncoder* enc, int64_t factor, int64_t mode) {
  return enc->Report(enc->job.image.SetUpsamplingMode(factor, mode));
}
