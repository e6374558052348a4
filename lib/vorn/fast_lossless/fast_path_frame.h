// The encoder of the lowest effort: one lossless Modular frame with fixed choices.
//
// Prefix codes are built from a sample of rows; every group is then coded in a single pass. Its
// buffers come from malloc, not from the application's memory manager.

#pragma once

#include <vorn/encode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/base/bit_writer.h"
#include "vorn/base/parallel.h"
#include "vorn/encoder/state/output_sink.h"
#include "vorn/fast_lossless/fast_prefix_code.h"
#include "vorn/fast_lossless/group_coder.h"
#include "vorn/frame/frame_toc.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

struct FastPathInput {
  VornChunkedFrameInputSource source{};
  size_t width = 0;
  size_t height = 0;
  FastSampleLayout layout;
  // Regions are cheap to read more than once, so every group is sampled and a palette is tried.
  bool one_shot = false;
};

class LosslessFastPathFrame {
 public:
  // Codes all groups and keeps them. The source is not needed afterwards.
  Status CodeGroups(RunnerHandle runner);

  // Writes the frame. Groups that are not coded yet are coded and written a few at a time.
  Status Process(bool is_last, RunnerHandle runner, OutputSink& sink);

 private:
  friend ValueOrStatus<std::unique_ptr<LosslessFastPathFrame>> PrepareLosslessFastPath(
      const FastPathInput& input);

  using ChannelCounts = std::array<FastTokenCounts, kFastMaxChannels>;

  explicit LosslessFastPathFrame(const FastPathInput& input);

  size_t SectionOf(size_t group) const { return section_layout_.PassGroup(/*pass=*/0, group); }
  Status ReadGroup(size_t group, FunctionRef<Status(const PixelRows&)> use) const;
  Status ReserveCoders(size_t count);

  Status Prepare();
  Status DetectPalette();
  Status SampleGroups(ChannelCounts* counts);
  void AddPriors(ChannelCounts* counts) const;

  Status CodeGroupRange(size_t first, size_t count, RunnerHandle runner);
  Status WriteSections(size_t first, size_t count, OutputSink& sink);
  ValueOrStatus<BitWriter> HeaderAndToc(bool is_last) const;
  Status Stream(bool is_last, RunnerHandle runner, OutputSink& sink);

  const FastPathInput input_;
  const FrameSizes sizes_;
  const SectionLayout section_layout_;
  FastCodingPlan plan_;
  FastPrefixCodes codes_;
  std::vector<FastGroupCoder> coders_;  // By thread.

  // In the order of the TOC. Those of the LF groups and HF global stay empty.
  std::vector<BitWriter> sections_;
  std::vector<uint32_t> section_sizes_;
  bool groups_coded_ = false;
};

// Decides the palette, builds the codes and writes the global section.
ValueOrStatus<std::unique_ptr<LosslessFastPathFrame>> PrepareLosslessFastPath(
    const FastPathInput& input);

}  // namespace vorn
