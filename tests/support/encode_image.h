// Encodes pictures through the public interface. Independent of GoogleTest.

#pragma once

#include <vorn/encode.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "support/random.h"
#include "vorn/base/parallel.h"
#include "vorn/base/span.h"

namespace vorn::test {

using EncoderPtr = std::unique_ptr<VornEncoder, decltype(&VornEncoderDestroy)>;

inline EncoderPtr MakeEncoder(const VornMemoryManager* memory = nullptr) {
  return {VornEncoderCreate(memory), VornEncoderDestroy};
}

// Interleaved samples without row padding.
struct Picture {
  Picture() = default;
  Picture(size_t width, size_t height, uint32_t channels, VornSampleType type = VORN_SAMPLE_UINT8);

  size_t BytesPerPixel() const;
  size_t Stride() const { return xsize * BytesPerPixel(); }

  // The raw bits of a sample, in the format's byte order.
  uint32_t Get(size_t x, size_t y, size_t c) const;
  void Set(size_t x, size_t y, size_t c, uint32_t bits);

  size_t xsize = 0;
  size_t ysize = 0;
  VornPixelFormat format{};
  std::vector<uint8_t> bytes;
};

// Something like a photograph: gradients, edges and a little grain. Integer samples have `bits`
// bits; VORN_SAMPLE_FLOAT32 lies in 0 to 1.
Picture MakePhoto(size_t xsize, size_t ysize, uint32_t channels,
                  VornSampleType type = VORN_SAMPLE_UINT8, uint32_t bits = 8, uint64_t seed = 1);

// The picture's size, channels and sample type, with `original_profile` unless `xyb`.
VornBasicInfo BasicInfoOf(const Picture& picture, bool xyb);

// Serves pictures as a chunked source, each region as an exact-size copy.
class PictureSource {
 public:
  // `extra` has an entry for each extra channel that is not the colour picture's alpha.
  PictureSource(const Picture& color, Span<const Picture> extra = {})
      : color_(color), extra_(extra) {}

  VornChunkedFrameInputSource Callbacks();
  int held_regions() const { return held_; }

  // Returns null from the request with this number on, counting from 0.
  void FailFrom(int request) { failing_from_ = request; }
  int requests() const { return requests_; }

 private:
  const Picture* Extra(size_t index) const;
  const void* Copy(const Picture* picture, size_t x, size_t y, size_t width, size_t height,
                   size_t* stride);

  const Picture& color_;
  Span<const Picture> extra_;
  int failing_from_ = INT32_MAX;
  std::atomic<int> requests_{0};
  std::atomic<int> held_{0};
};

// An output processor that lends buffers of random sizes and aborts if its contract is broken.
class OutputRecorder {
 public:
  explicit OutputRecorder(bool can_seek, size_t max_buffer = 4096)
      : can_seek_(can_seek), max_buffer_(max_buffer) {}

  VornEncoderOutputProcessor Callbacks();
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint64_t final_position() const { return final_position_; }

  // Gives no room from the request with this number on, counting from 0.
  void FailFrom(size_t request) { failing_from_ = request; }
  size_t requests() const { return requests_; }

 private:
  void* Acquire(size_t* size);
  void Return(size_t written);

  const bool can_seek_;
  const size_t max_buffer_;
  Random random_{1};
  size_t failing_from_ = SIZE_MAX;
  size_t requests_ = 0;
  std::vector<uint8_t> lent_;
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  uint64_t final_position_ = 0;
};

// Runs VornEncoderProcessOutput to its end with buffers of `room` bytes; nothing on an error.
std::optional<std::vector<uint8_t>> CollectOutput(VornEncoder* enc, size_t room = 65536);

enum class EncodeRoute {
  kBuffers,
  kChunkedToBuffer,
  kChunkedToSeekingProcessor,
  kChunkedToPlainProcessor,
};

struct EncodeSettings {
  // Lossless implies `original_profile`.
  bool lossless = false;
  float distance = 1.0f;
  int effort = 7;
  std::vector<std::pair<VornOptionId, int64_t>> options;
  std::vector<std::pair<VornOptionId, float>> float_options;

  // In place of BasicInfoOf(picture, !lossless).
  std::optional<VornBasicInfo> info;
  // With neither: sRGB.
  std::optional<VornColorEncoding> color;
  std::vector<uint8_t> icc;
  // Integer samples span the image's depth, not their type.
  bool samples_at_image_depth = false;

  // One-channel pictures that follow the picture's own alpha, if any. Without `extra_infos` they
  // are depth channels as deep as their sample type.
  std::vector<Picture> extra_channels;
  std::vector<VornExtraChannelInfo> extra_infos;
  // For every extra channel, alpha included.
  float extra_distance = 0;

  EncodeRoute route = EncodeRoute::kBuffers;
  RunnerHandle runner;
  const VornMemoryManager* memory = nullptr;
  VornEncoderStats* stats = nullptr;
};

struct EncodeResult {
  bool ok() const { return error == VORN_ENC_ERR_NONE; }

  VornEncoderError error = VORN_ENC_ERR_NONE;
  std::vector<uint8_t> bytes;
};

// Sets up `enc` for the picture. Null if any call is refused.
VornEncoderFrameSettings* Configure(VornEncoder* enc, const Picture& picture,
                                    const EncodeSettings& settings);

// Adds the picture as a buffer, followed by the settings' extra channels.
bool AddPicture(VornEncoderFrameSettings* frame, const Picture& picture,
                const EncodeSettings& settings = {});

EncodeResult EncodeImage(const Picture& picture, const EncodeSettings& settings);

// Recompresses with reconstruction data. Uses the settings' effort, options, runner and memory.
EncodeResult EncodeJpeg(ByteSpan jpeg, const EncodeSettings& settings = {});

}  // namespace vorn::test
