// The public functions that say where pixels go.

#include <vorn/decode.h>

#include "vorn/decoder/decoder_object.h"

namespace vorn {
namespace {

// Without coalescing, every frame has a size of its own.
Status CheckSizeIsKnown(const VornDecoder& dec) {
  // Missing basic info is reported as a need for input, so the caller can try again later. A
  // missing frame header is an error.
  if (!dec.image().has_basic_info()) return Status::NeedsInput();
  VORN_REQUIRE(dec.settings.coalescing || dec.frames().current_header() != nullptr);
  return Status::Ok();
}

// Refuses a buffer for an event the application has not subscribed to. Missing basic info is an
// error here, not a need for input as in CheckSizeIsKnown. The buffer setters run this check
// first, so the error is what they report.
Status CheckCanBeDelivered(const VornDecoder& dec, VornDecoderStatus event) {
  VORN_REQUIRE(dec.image().has_basic_info() && dec.settings.Subscribes(event));
  return Status::Ok();
}

Status CheckColorBufferFormat(const VornDecoder& dec, const VornPixelFormat& format) {
  // One or two channels are enough only for gray output. Formats with three or more pass for gray
  // images too.
  VORN_REQUIRE(format.num_channels >= 3 || dec.image().IsOutputGray());
  return CheckSizeIsKnown(dec);
}

ValueOrStatus<size_t> PreviewBufferSize(const VornDecoder& dec, const VornPixelFormat& format) {
  VORN_TRY(CheckColorBufferFormat(dec, format));
  // The metadata can be read at this point because the check above has already returned if the
  // basic info is not known.
  VORN_REQUIRE(dec.image().metadata().have_preview);
  return ComputeOutBufferSize(format, dec.frames().PreviewSize());
}

// Both the size query and SetImageBuffer use this, so a buffer of the size that was reported
// passes the later check, as long as the format and the current frame are the same.
ValueOrStatus<size_t> ImageBufferSize(const VornDecoder& dec, const VornPixelFormat& format) {
  VORN_TRY(CheckColorBufferFormat(dec, format));
  return ComputeOutBufferSize(format, dec.frames().GetOutputSize());
}

// An extra channel is a single plane, so the caller may pass the format it uses for colour. The
// parameter is a copy, which leaves the caller's format unchanged.
VornPixelFormat WithOneChannel(VornPixelFormat format) {
  format.num_channels = 1;
  return format;
}

ValueOrStatus<size_t> ExtraChannelBufferSize(const VornDecoder& dec, const VornPixelFormat& format,
                                             size_t index) {
  // Has to come before the index check, which reads the metadata and so needs the basic info.
  VORN_TRY(CheckCanBeDelivered(dec, VORN_DEC_IMAGE_READY));
  VORN_REQUIRE(index < dec.image().metadata().extra_channels.size());
  VORN_TRY(CheckSizeIsKnown(dec));
  // Tests the format as the caller gave it, before the channel count is replaced by one.
  VORN_TRY(CheckPixelFormat(format));
  return ComputeOutBufferSize(WithOneChannel(format), dec.frames().GetOutputSize());
}

Status SetPreviewBuffer(VornDecoder& dec, const VornPixelFormat& format, void* buffer,
                        size_t size) {
  VORN_TRY(CheckCanBeDelivered(dec, VORN_DEC_PREVIEW_READY));
  VORN_TRY_ASSIGN(const size_t needed, PreviewBufferSize(dec, format));
  // A larger buffer is fine, and its full size is passed on. The preview goes through the same
  // SetBuffer call as the image.
  VORN_REQUIRE(size >= needed);
  return dec.output().SetBuffer(format, buffer, size);
}

Status SetImageBuffer(VornDecoder& dec, const VornPixelFormat& format, void* buffer, size_t size) {
  VORN_TRY(CheckCanBeDelivered(dec, VORN_DEC_IMAGE_READY));
  VORN_TRY_ASSIGN(const size_t needed, ImageBufferSize(dec, format));
  // Pixels go either to a buffer or to callbacks. CheckCanSetCallbacks keeps the same rule from
  // the other side, so whichever is set first blocks the other.
  VORN_REQUIRE(size >= needed && !dec.output().has_callbacks());
  return dec.output().SetBuffer(format, buffer, size);
}

Status SetExtraChannelBuffer(VornDecoder& dec, const VornPixelFormat& format, void* buffer,
                             size_t size, size_t index) {
  VORN_TRY_ASSIGN(const size_t needed, ExtraChannelBufferSize(dec, format, index));
  VORN_REQUIRE(size >= needed);
  // The format is narrowed to one channel here as well, to match the one the needed size was
  // computed with.
  return dec.output().SetExtraChannelBuffer(index, WithOneChannel(format), buffer, size);
}

// Shared by the single callback and the multithreaded set. Unlike a buffer, callbacks do not
// require a subscription to VORN_DEC_IMAGE_READY.
Status CheckCanSetCallbacks(VornDecoder& dec, const VornPixelFormat& format) {
  VORN_REQUIRE(!dec.output().has_buffer());
  VORN_TRY(CheckSizeIsKnown(dec));
  return CheckPixelFormat(format);
}

// The size is written only on success. The pointer must not be null then, unlike in the calls that
// report box and ICC profile sizes.
VornDecoderStatus ReportSize(const ValueOrStatus<size_t>& result, size_t* size) {
  if (result.ok()) *size = result.value();
  return ToPublic(result.status());
}

}  // namespace
}  // namespace vorn

using vorn::ToPublic;

VornDecoderStatus VornDecoderPreviewOutBufferSize(const VornDecoder* dec,
                                                  const VornPixelFormat* format, size_t* size) {
  return vorn::ReportSize(vorn::PreviewBufferSize(*dec, *format), size);
}

VornDecoderStatus VornDecoderSetPreviewOutBuffer(VornDecoder* dec, const VornPixelFormat* format,
                                                 void* buffer, size_t size) {
  return ToPublic(vorn::SetPreviewBuffer(*dec, *format, buffer, size));
}

VornDecoderStatus VornDecoderImageOutBufferSize(const VornDecoder* dec,
                                                const VornPixelFormat* format, size_t* size) {
  return vorn::ReportSize(vorn::ImageBufferSize(*dec, *format), size);
}

VornDecoderStatus VornDecoderSetImageOutBuffer(VornDecoder* dec, const VornPixelFormat* format,
                                               void* buffer, size_t size) {
  return ToPublic(vorn::SetImageBuffer(*dec, *format, buffer, size));
}

VornDecoderStatus VornDecoderSetImageOutCallback(VornDecoder* dec, const VornPixelFormat* format,
                                                 VornImageOutCallback callback, void* opaque) {
  const vorn::Status allowed = vorn::CheckCanSetCallbacks(*dec, *format);
  // The output settings are touched only when the check has passed. Otherwise the refusal itself
  // becomes the result.
  return ToPublic(allowed.ok() ? dec->output().SetCallback(*format, callback, opaque) : allowed);
}

VornDecoderStatus VornDecoderSetMultithreadedImageOutCallback(
    VornDecoder* dec, const VornPixelFormat* format, VornImageOutInitCallback init_callback,
    VornImageOutRunCallback run_callback, VornImageOutDestroyCallback destroy_callback,
    void* init_opaque) {
  const vorn::ImageOutCallbacks callbacks{init_callback, run_callback, destroy_callback,
                                          init_opaque};
  const vorn::Status allowed = vorn::CheckCanSetCallbacks(*dec, *format);
  return ToPublic(allowed.ok() ? dec->output().SetCallbacks(*format, callbacks) : allowed);
}

VornDecoderStatus VornDecoderExtraChannelBufferSize(const VornDecoder* dec,
                                                    const VornPixelFormat* format, size_t* size,
                                                    uint32_t index) {
  return vorn::ReportSize(vorn::ExtraChannelBufferSize(*dec, *format, index), size);
}

VornDecoderStatus VornDecoderSetExtraChannelBuffer(VornDecoder* dec, const VornPixelFormat* format,
                                                   void* buffer, size_t size, uint32_t index) {
  return ToPublic(vorn::SetExtraChannelBuffer(*dec, *format, buffer, size, index));
}

VornDecoderStatus VornDecoderSetImageOutBitDepth(VornDecoder* dec, const VornBitDepth* bit_depth) {
  return ToPublic(dec->output().SetBitDepth(*bit_depth, dec->image().metadata()));
}

VornDecoderStatus VornDecoderFlushImage(VornDecoder* dec) {
  // A file that has failed stays failed, so there is no flushing of what was decoded before the
  // error.
  if (dec->file->has_failed()) return VORN_DEC_ERROR;
  return ToPublic(dec->frames().Flush());
}
