/*
 * Holds the application's outputs and turns them into the ImageOutput of one frame. The setters
 * build a fresh target and pass it to Replace, which refuses a change while in_use_ is set. A
 * buffer's size is not judged when it is set: ForFrame does that through FitToFrame and
 * ComputeLayout, once the frame's size is known. FitToFrame writes stride and depth into copies,
 * so the stored targets can serve another frame of a different size.
 */
#include "vorn/decoder/output_settings.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/base/pixel_format.h"

namespace vorn {
namespace {

struct BufferLayout {
  size_t stride;
  size_t size;
};

// The last row counts without its padding, so a buffer may end right after the last pixel. With 3
// channels of 8 bits, align 4 and a size of 5x2, row_bytes is 15, stride is 16 and size is 16 + 15
// = 31. `size.ysize` must be at least 1, because ysize - 1 would wrap around at 0.
ValueOrStatus<BufferLayout> ComputeLayout(const VornPixelFormat& format, OutputSize size) {
  VORN_TRY(CheckPixelFormat(format));
  const size_t pixel_bytes = format.num_channels * BytesPerSample(format.data_type);
  // An align of 0 means the same as 1, and must not reach the division below.
  const size_t align = std::max<size_t>(format.align, 1);
  BufferLayout layout;
  VORN_TRY_ASSIGN(const size_t row_bytes, CheckedMul(size.xsize, pixel_bytes));
  VORN_TRY_ASSIGN(layout.stride, CheckedMul(DivCeil(row_bytes, align), align));
  VORN_TRY_ASSIGN(const size_t last_row_offset, CheckedMul(layout.stride, size.ysize - 1));
  VORN_TRY_ASSIGN(layout.size, CheckedAdd(last_row_offset, row_bytes));
  return layout;
}

// Fails for a depth that samples of `type` cannot have.
ValueOrStatus<uint32_t> OutputBitsPerSample(const VornBitDepth& wanted, const BitDepth& stored,
                                            VornSampleType type) {
  const auto type_bits = static_cast<uint32_t>(8 * BytesPerSample(type));
  // Stays 0 for a type that matches none of the three cases, which the check below then refuses.
  uint32_t bits = 0;
  if (wanted.type == VORN_BIT_DEPTH_FROM_PIXEL_FORMAT) bits = type_bits;
  if (wanted.type == VORN_BIT_DEPTH_FROM_CODESTREAM) bits = stored.bits_per_sample;
  if (wanted.type == VORN_BIT_DEPTH_EXPLICIT) bits = wanted.bits_per_sample;
  // The upper limit holds for integer samples alone: 12 bits pass for VORN_SAMPLE_UINT16 but fail
  // for VORN_SAMPLE_UINT8. Other sample types take any depth above 0.
  const bool is_integer = type == VORN_SAMPLE_UINT8 || type == VORN_SAMPLE_UINT16;
  VORN_REQUIRE(bits > 0 && (!is_integer || bits <= type_bits));
  return bits;
}

// Completes `target` with what depends on the frame. An absent target passes untouched, which lets
// extra channels go without an output. A callback target gets its depth but no stride, as there is
// no memory to measure.
Status FitToFrame(OutputSize size, const VornBitDepth& wanted, const BitDepth& stored,
                  ImageOutputTarget* target) {
  if (!target->IsPresent()) return Status::Ok();
  VORN_TRY_ASSIGN(target->bits_per_sample,
                  OutputBitsPerSample(wanted, stored, target->format.data_type));
  if (target->buffer == nullptr) return Status::Ok();
  VORN_TRY_ASSIGN(const BufferLayout layout, ComputeLayout(target->format, size));
  // A buffer larger than needed is fine; the surplus at its end is not part of the layout.
  VORN_REQUIRE(layout.size <= target->buffer_size);
  target->stride = layout.stride;
  return Status::Ok();
}

ImageOutputTarget BufferTarget(const VornPixelFormat& format, void* buffer, size_t size) {
  ImageOutputTarget target;
  target.format = format;
  target.buffer = buffer;
  target.buffer_size = size;
  return target;
}

// What the application chose, without the depth and stride that FitToFrame derives. The tuple
// holds references, so both targets must outlive the comparison.
auto Identity(const ImageOutputTarget& t) {
  return std::tie(t.format.num_channels, t.format.data_type, t.format.endianness, t.format.align,
                  t.buffer, t.buffer_size, t.callbacks.init, t.callbacks.run, t.callbacks.destroy,
                  t.callbacks.init_opaque);
}

}  // namespace

Status CheckPixelFormat(const VornPixelFormat& format) {
  VORN_REQUIRE(IsValidPixelFormat(format));
  // The fields come from a C caller, so an enum may hold a number outside its named values.
  VORN_REQUIRE(format.endianness >= VORN_ENDIAN_NATIVE && format.endianness <= VORN_ENDIAN_BIG);
  return Status::Ok();
}

ValueOrStatus<size_t> ComputeOutBufferSize(const VornPixelFormat& format, OutputSize size) {
  VORN_TRY_ASSIGN(const BufferLayout layout, ComputeLayout(format, size));
  return layout.size;
}

// Setting the same output again while in use succeeds, so an application may repeat its calls. The
// method is const because it writes through `current` and touches no member by itself.
Status OutputSettings::Replace(const ImageOutputTarget& target, ImageOutputTarget* current) const {
  VORN_REQUIRE(!in_use_ || Identity(target) == Identity(*current));
  *current = target;
  return Status::Ok();
}

Status OutputSettings::SetBuffer(const VornPixelFormat& format, void* buffer, size_t size) {
  VORN_REQUIRE(buffer != nullptr);
  return Replace(BufferTarget(format, buffer, size), &main_);
}

Status OutputSettings::SetCallbacks(const VornPixelFormat& format,
                                    const ImageOutCallbacks& callbacks) {
  VORN_REQUIRE(callbacks.init && callbacks.run && callbacks.destroy);
  ImageOutputTarget target;
  target.format = format;
  target.callbacks = callbacks;
  return Replace(target, &main_);
}

Status OutputSettings::SetCallback(const VornPixelFormat& format, VornImageOutCallback callback,
                                   void* opaque) {
  VORN_REQUIRE(callback != nullptr);
  // Replace cannot tell two single callbacks apart: both come with the same adapter functions and
  // with the address of single_callback_ as init_opaque. Hence the callback and its opaque pointer
  // are compared here.
  VORN_REQUIRE(!in_use_ ||
               (callback == single_callback_.callback && opaque == single_callback_.opaque));
  ImageOutCallbacks adapter;
  // The SingleCallback itself serves as the run state, so there is nothing to allocate here or to
  // free in `destroy`.
  adapter.init = [](void* single, size_t, size_t) { return single; };
  adapter.run = [](void* single, size_t, size_t x, size_t y, size_t count, const void* pixels) {
    const auto& target = *static_cast<const SingleCallback*>(single);
    target.callback(target.opaque, x, y, count, pixels);
  };
  adapter.destroy = [](void*) {};
  // Points into this object, which therefore has to stay at its address for as long as the target
  // is used.
  adapter.init_opaque = &single_callback_;
  VORN_TRY(SetCallbacks(format, adapter));
  // Stored after SetCallbacks has succeeded, so that a refused call leaves the earlier callback
  // working.
  single_callback_ = {callback, opaque};
  return Status::Ok();
}

Status OutputSettings::SetExtraChannelBuffer(size_t index, const VornPixelFormat& format,
                                             void* buffer, size_t size) {
  // Skipped indices get default targets. `index` must be below the image's number of extra
  // channels, because ForFrame looks up the metadata for each entry of extra_.
  if (index >= extra_.size()) extra_.resize(index + 1);
  return Replace(BufferTarget(format, buffer, size), &extra_[index]);
}

Status OutputSettings::SetBitDepth(const VornBitDepth& bit_depth, const ImageMetadata& metadata) {
  VORN_REQUIRE(is_set());
  // Tried against the main output's sample type, which is why a main output must be set first.
  // Extra channels may differ in type and stored depth, so theirs are checked in ForFrame.
  VORN_TRY(OutputBitsPerSample(bit_depth, metadata.bit_depth, main_.format.data_type).status());
  VORN_REQUIRE(!in_use_ || (bit_depth.type == bit_depth_.type &&
                            bit_depth.bits_per_sample == bit_depth_.bits_per_sample));
  bit_depth_ = bit_depth;
  return Status::Ok();
}

ValueOrStatus<ImageOutput> OutputSettings::ForFrame(OutputSize size, const ImageMetadata& metadata,
                                                    const DecoderSettings& settings) const {
  ImageOutput output;
  output.main = main_;
  VORN_TRY(FitToFrame(size, bit_depth_, metadata.bit_depth, &output.main));
  output.extra = extra_;
  for (size_t i = 0; i < extra_.size(); ++i) {
    VORN_TRY(FitToFrame(size, bit_depth_, metadata.extra_channels[i].bit_depth, &output.extra[i]));
  }

  // The buffers were measured at the delivered size, but the pipeline gets the size before
  // orientation. If the orientation transposes, a delivered 600x800 becomes 800x600 here. With
  // keep_orientation the two are the same and output.orientation keeps its default.
  output.xsize = size.xsize;
  output.ysize = size.ysize;
  if (!settings.keep_orientation) {
    output.orientation = metadata.orientation;
    if (metadata.IsTransposed()) std::swap(output.xsize, output.ysize);
  }
  const std::optional<size_t> alpha = metadata.FindExtraChannel(ExtraChannelType::kAlpha);
  output.unpremultiply_alpha =
      settings.unpremultiply_alpha && alpha && metadata.extra_channels[*alpha].alpha_associated;
  return output;
}

// Leaves in_use_ and single_callback_ alone too; once main_ is reset, no target here points to the
// latter.
void OutputSettings::Clear() {
  main_ = {};
  extra_.clear();
}

}  // namespace vorn
