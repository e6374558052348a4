// Drives one encoder through calls that the fuzzer chooses. A refused setting must change nothing,
// so the session goes on without it; refused input ends the session.

#pragma once

#include <vorn/encode.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "choices.h"
#include "drawn_samples.h"

namespace vorn::fuzz {

// What the encoder accepted, and so owes to the decoder.
struct EncodedFile {
  struct Frame {
    // Lossless, with no lossy step asked for.
    bool is_exact = false;
    std::vector<DrawnChannel> color;
    std::vector<DrawnChannel> extra_channels;
  };

  std::vector<uint8_t> bytes;
  VornBasicInfo info{};
  std::vector<VornExtraChannelInfo> extra_channels;
  std::vector<uint8_t> icc;
  std::vector<Frame> frames;
  std::vector<test::DecodedBox> boxes;
};

// None of this may change the bytes.
struct EncodeCircumstances {
  uint8_t memory_fill;
  size_t num_threads;
  size_t output_room;
};

// Nothing if the encoder refuses.
std::optional<EncodedFile> EncodeAsChosen(Choices choices, const EncodeCircumstances& circumstances,
                                          std::optional<size_t> failing_allocation);

}  // namespace vorn::fuzz
