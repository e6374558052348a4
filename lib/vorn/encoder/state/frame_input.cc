/*
 * Serves the pixels of a frame through one set of callbacks, whether they lie in buffers or come
 * from a source that the application supplies. SetChannel fills the in-memory channels,
 * SetCallerSource takes precedence over them, and Source hands out either the application's
 * callbacks or ones that read the channel array. A region obtained through HeldRegion goes back
 * through the same callbacks when the holder is destroyed. DetachFromCaller copies what the
 * application still owns into the channels, after which the in-memory callbacks serve it.
 */
#include "vorn/encoder/state/frame_input.h"

#include <algorithm>
#include <cstring>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// What a source that leaves the record untouched is taken to mean.
constexpr VornPixelFormat kFallbackFormat = {4, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0};

const FrameInputChannel& ChannelOf(void* channels, size_t index) {
  return static_cast<const FrameInputChannel*>(channels)[index];
}

const void* RegionOf(const FrameInputChannel& channel, size_t x, size_t y, size_t* row_stride) {
  *row_stride = channel.row_stride();
  return channel.PixelAt(x, y);
}

// The const_cast only suits the type of `opaque`, since the callbacks read the channels through
// const references. The array has to outlive the returned source.
VornChunkedFrameInputSource InMemoryFrameSource(const FrameInputChannel* channels) {
  VornChunkedFrameInputSource source{};
  source.opaque = const_cast<FrameInputChannel*>(channels);
  source.get_color_format = [](void* opaque, VornPixelFormat* format) {
    *format = ChannelOf(opaque, 0).format();
  };
  // The requested size is ignored: the whole buffer is present, and the stride is enough to step
  // through it.
  source.get_color_region = [](void* opaque, size_t x, size_t y, size_t, size_t, size_t* stride) {
    return RegionOf(ChannelOf(opaque, 0), x, y, stride);
  };
  source.get_extra_format = [](void* opaque, size_t index, VornPixelFormat* format) {
    *format = ChannelOf(opaque, index + 1).format();
  };
  source.get_extra_region = [](void* opaque, size_t index, size_t x, size_t y, size_t, size_t,
                               size_t* stride) {
    return RegionOf(ChannelOf(opaque, index + 1), x, y, stride);
  };
  // The channels keep their memory, so a release has nothing to do.
  source.release_region = [](void*, const void*) {};
  return source;
}

}  // namespace

// A missing callback counts as one that returned null. The result holds its own copy of the
// callbacks, so the release reaches the source that lent the pixels even if the input switches to
// another one meanwhile.
HeldRegion HeldRegion::OfColor(const VornChunkedFrameInputSource& source, const Rect& rect) {
  size_t row_stride = 0;
  const void* data = nullptr;
  if (source.get_color_region != nullptr) {
    data = source.get_color_region(source.opaque, rect.x0, rect.y0, rect.xsize, rect.ysize,
                                   &row_stride);
  }
  return {source, data, row_stride};
}

HeldRegion HeldRegion::OfExtraChannel(const VornChunkedFrameInputSource& source, size_t index,
                                      const Rect& rect) {
  size_t row_stride = 0;
  const void* data = nullptr;
  if (source.get_extra_region != nullptr) {
    data = source.get_extra_region(source.opaque, index, rect.x0, rect.y0, rect.xsize, rect.ysize,
                                   &row_stride);
  }
  return {source, data, row_stride};
}

HeldRegion::~HeldRegion() {
  if (data_ != nullptr && source_.release_region != nullptr) {
    source_.release_region(source_.opaque, data_);
  }
}

// The last row counts without its padding, so a buffer may end right after the final pixel. Five
// pixels of three 8-bit channels with an align of 4 give 15 bytes per row and a stride of 16, so
// two rows span 16 + 15 = 31 bytes. The products are checked, so a size that overflows fails
// instead of wrapping.
ValueOrStatus<size_t> FrameInputChannel::SetFormat(const VornPixelFormat& format, size_t xsize,
                                                   size_t ysize) {
  VORN_REQUIRE(IsValidPixelFormat(format) && xsize > 0 && ysize > 0);
  format_ = format;
  bytes_per_pixel_ = format.num_channels * BytesPerSample(format.data_type);
  VORN_TRY_ASSIGN(const size_t row_bytes, CheckedMul(xsize, bytes_per_pixel_));
  // An align of 0 acts like 1: the rows follow each other directly.
  const size_t align = std::max<size_t>(format.align, 1);
  VORN_TRY_ASSIGN(row_stride_, CheckedMul(DivCeil(row_bytes, align), align));
  VORN_TRY_ASSIGN(const size_t last_row, CheckedMul(ysize - 1, row_stride_));
  return CheckedAdd(last_row, row_bytes);
}

Status FrameInputChannel::Borrow(ByteSpan bytes, const VornPixelFormat& format, size_t xsize,
                                 size_t ysize) {
  VORN_TRY_ASSIGN(const size_t needed, SetFormat(format, xsize, ysize));
  VORN_REQUIRE(bytes.data() != nullptr && bytes.size() >= needed);
  // Bytes beyond the last pixel are dropped here, which keeps TakeCopy from copying them.
  bytes_ = bytes.first(needed);
  return Status::Ok();
}

Status FrameInputChannel::TakeCopy(const VornMemoryManager* memory) {
  if (bytes_.data() == owned_.data()) return Status::Ok();
  PaddedBytes copy(memory);
  VORN_TRY(copy.Append(bytes_));
  // Until this point a failed copy leaves the borrowed bytes in use. Afterwards `bytes_` has to be
  // pointed at the new storage.
  owned_ = std::move(copy);
  bytes_ = owned_;
  return Status::Ok();
}

Status FrameInputChannel::CopyRegion(const VornMemoryManager* memory, const HeldRegion& region,
                                     const VornPixelFormat& format, size_t xsize, size_t ysize) {
  VornPixelFormat packed = format;
  // Without padding, the stride equals the bytes of the pixels in a row. The copy below therefore
  // reads nothing past the last pixel of a source row, whatever stride the source uses.
  packed.align = 0;
  VORN_TRY_ASSIGN(const size_t size, SetFormat(packed, xsize, ysize));
  VORN_TRY_ASSIGN(owned_, CreatePaddedBytes(memory, size));
  for (size_t y = 0; y < ysize; ++y) {
    std::memcpy(owned_.data() + y * row_stride_, region.data() + y * region.row_stride(),
                row_stride_);
  }
  bytes_ = owned_;
  return Status::Ok();
}

const uint8_t* FrameInputChannel::PixelAt(size_t x, size_t y) const {
  return bytes_.empty() ? nullptr : bytes_.data() + y * row_stride_ + x * bytes_per_pixel_;
}

Status FrameInput::SetChannel(size_t index, ByteSpan bytes, const VornPixelFormat& format) {
  VORN_REQUIRE(index < channels_.size());
  const bool is_extra = index > 0;
  VornPixelFormat actual = format;
  if (is_extra) actual.num_channels = 1;

  // A refused buffer leaves an earlier one in place.
  FrameInputChannel channel;
  VORN_TRY(channel.Borrow(bytes, actual, width_, height_));
  if (is_extra) VORN_TRY(channel.TakeCopy(memory_));
  channels_[index] = std::move(channel);
  return Status::Ok();
}

void FrameInput::SetCallerSource(const VornChunkedFrameInputSource& source) {
  caller_source_ = source;
  has_caller_source_ = true;
}

Status FrameInput::DetachFromCaller() {
  if (!has_caller_source_) return channels_[0].TakeCopy(memory_);

  const Rect frame{0, 0, width_, height_};
  {
    // The inner scope gives the colour region back before the first extra channel is requested.
    const VornPixelFormat format = ColorFormat();
    const HeldRegion color = HeldRegion::OfColor(caller_source_, frame);
    VORN_REQUIRE(color.data() != nullptr);
    VORN_TRY(channels_[0].CopyRegion(memory_, color, format, width_, height_));
  }
  for (size_t i = 0; i + 1 < channels_.size(); ++i) {
    const VornPixelFormat format = ExtraFormat(i);
    const HeldRegion extra = HeldRegion::OfExtraChannel(caller_source_, i, frame);
    // Alpha may have come with the colour. Any other gap fails when the frame is encoded.
    if (extra.data() == nullptr) continue;
    VORN_TRY(channels_[i + 1].CopyRegion(memory_, extra, format, width_, height_));
  }
  // Cleared last, because ColorFormat and ExtraFormat go through Source, which has to lead to the
  // application until everything is copied. After a failure the input still reads from the
  // application.
  has_caller_source_ = false;
  return Status::Ok();
}

VornChunkedFrameInputSource FrameInput::Source() const {
  return has_caller_source_ ? caller_source_ : InMemoryFrameSource(channels_.data());
}

VornPixelFormat FrameInput::ColorFormat() const {
  const VornChunkedFrameInputSource source = Source();
  VornPixelFormat format = kFallbackFormat;
  if (source.get_color_format != nullptr) source.get_color_format(source.opaque, &format);
  return format;
}

VornPixelFormat FrameInput::ExtraFormat(size_t index) const {
  const VornChunkedFrameInputSource source = Source();
  VornPixelFormat format = kFallbackFormat;
  if (source.get_extra_format != nullptr) source.get_extra_format(source.opaque, index, &format);
  // Overrides the four channels of the fallback as well as whatever the source wrote.
  format.num_channels = 1;
  return format;
}

}  // namespace vorn
