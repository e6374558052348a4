// What the tests of the decoder's interface share.

#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vorn/decode.h>

#include <memory>
#include <vector>

#include "support/boxes.h"
#include "support/decode_file.h"
#include "support/stream_builder.h"

namespace vorn::test {

inline constexpr VornPixelFormat kRgb8 = {3, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0};

inline DecodeOptions AsRgb8() { return DecodeOptions().Format(3, VORN_SAMPLE_UINT8); }

// 8-bit samples that tell channels, neighbours and frames apart.
inline SampleFunction Pattern(size_t seed = 0) {
  return [seed](size_t c, size_t x, size_t y) {
    return static_cast<int32_t>((seed * 31 + c * 67 + x * 3 + y * 13 + x / 251) % 256);
  };
}

inline Bytes Rgb8Of(const SampleFunction& sample, size_t xsize, size_t ysize) {
  Bytes bytes;
  for (size_t i = 0; i < xsize * ysize * 3; ++i) {
    bytes.push_back(static_cast<uint8_t>(sample(i % 3, i / 3 % xsize, i / 3 / xsize)));
  }
  return bytes;
}

inline FrameRecipe PatternFrame(const StreamBuilder& stream, size_t seed = 0) {
  FrameRecipe frame = stream.ModularFrame();
  frame.sample = Pattern(seed);
  return frame;
}

inline Bytes PatternImage(uint32_t xsize, uint32_t ysize) {
  StreamBuilder stream(xsize, ysize);
  stream.AddFrame(PatternFrame(stream));
  return stream.bytes();
}

// Gives the stream a preview that shows Pattern(9). To come before any other frame.
inline void AddPreview(StreamBuilder& stream, uint32_t xsize, uint32_t ysize) {
  stream.headers.metadata.have_preview = true;
  stream.headers.metadata.preview.xsize = xsize;
  stream.headers.metadata.preview.ysize = ysize;
  FrameRecipe preview = PatternFrame(stream, 9);
  preview.header.is_preview = true;
  stream.AddFrame(preview);
}

// A decoder that a test drives call by call.
class Decoder {
 public:
  explicit Decoder(int events = 0) { VornDecoderSubscribeEvents(*this, events); }

  // With all of the file as input, but not closed.
  Decoder(int events, ByteSpan file) : Decoder(events) { Give(file); }

  operator VornDecoder*() const { return decoder_.get(); }

  // Replaces the input with a copy of `bytes`, in a block of exactly their size.
  void Give(ByteSpan bytes) {
    VornDecoderReleaseInput(*this);
    input_ = Bytes(bytes.begin(), bytes.end());
    EXPECT_EQ(VornDecoderSetInput(*this, input_.data(), input_.size()), VORN_DEC_SUCCESS);
  }

  // Gives `bytes` after those that are left over.
  void GiveMore(ByteSpan bytes) {
    Give(Join({ByteSpan(input_).subspan(input_.size() - VornDecoderReleaseInput(*this)), bytes}));
  }

  VornDecoderStatus Next() { return VornDecoderProcessInput(*this); }

  VornDecoderStatus SetBuffer(Bytes& buffer, const VornPixelFormat& format = kRgb8) {
    return VornDecoderSetImageOutBuffer(*this, &format, buffer.data(), buffer.size());
  }

 private:
  Bytes input_;
  std::unique_ptr<VornDecoder, decltype(&VornDecoderDestroy)> decoder_{VornDecoderCreate(nullptr),
                                                                       VornDecoderDestroy};
};

}  // namespace vorn::test
