/*
 * Draws patches into the colour and extra channels in place. RenderRow does no blending itself: it
 * collects the row pointers in a list of its thread's own and hands them to PatchTable::AddToRow
 * with the segment's position. ReserveThreadScratch has to come first, as it creates both the
 * lists and the patch scratch that are indexed by thread.
 */
#include "vorn/render/stages/patches.h"

#include <vector>

#include "vorn/render/thread_scratch.h"

namespace vorn {
namespace {

class StagePatches final : public RenderStage {
 public:
  StagePatches(const VornMemoryManager* memory, const PatchTable& patches,
               Span<const ExtraChannelInfo> extra_channels)
      : memory_(memory), patches_(patches), extra_channels_(extra_channels), row_lists_(memory) {}

  const char* Name() const override { return "Patches"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < NumChannels() ? StageChannelUse::kInPlace : StageChannelUse::kNotUsed;
  }

  // The patch scratch only grows, so a later call with fewer threads keeps what is there.
  Status ReserveThreadScratch(size_t num_threads, size_t /*max_xsize*/) override {
    while (scratch_.size() < num_threads) scratch_.emplace_back(memory_);
    return row_lists_.Reserve(num_threads, NumChannels());
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    float** const row_list = row_lists_.ForThread(segment.thread);
    for (size_t c = 0; c < NumChannels(); ++c) row_list[c] = rows[c].In();
    return patches_.AddToRow(row_list, segment.y, segment.x, segment.xsize, extra_channels_,
                             &scratch_[segment.thread]);
  }

 private:
  // The channels claimed, the reserved list length and the loop in RenderRow all follow this
  // count, and must stay in step.
  size_t NumChannels() const { return kNumColorChannels + extra_channels_.size(); }

  const VornMemoryManager* memory_;
  const PatchTable& patches_;
  const Span<const ExtraChannelInfo> extra_channels_;
  ThreadScratch<float*> row_lists_;
  // By thread.
  std::vector<PatchScratch> scratch_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStagePatches(const VornMemoryManager* memory,
                                              const PatchTable& patches,
                                              Span<const ExtraChannelInfo> extra_channels) {
  return std::make_unique<StagePatches>(memory, patches, extra_channels);
}

}  // namespace vorn
