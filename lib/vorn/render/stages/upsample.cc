/*
 * Adapts the shared upsampler to the pipeline: the stage declares the border and the enlargement,
 * then passes on row pointers for its one channel and leaves the others alone.
 */
#include "vorn/render/stages/upsample.h"

#include <utility>

namespace vorn {
namespace {

class StageUpsample final : public RenderStage {
 public:
  // Bases are initialised before members, so the shift is read before the pointer is moved from.
  StageUpsample(std::shared_ptr<const Upsampler> upsampler, size_t channel)
      : RenderStage(
            {Upsampler::kBorder, Upsampler::kBorder, upsampler->shift(), upsampler->shift()}),
        upsampler_(std::move(upsampler)),
        channel_(channel) {}

  const char* Name() const override { return "Upsample"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel == channel_ ? StageChannelUse::kNewRow : StageChannelUse::kNotUsed;
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    const ChannelRows& channel = rows[channel_];
    // UpsampleRow expects the topmost row of its window first, so the pointers start kBorder rows
    // above the current one.
    upsampler_->UpsampleRow(&channel.in[kMaxStageBorder - Upsampler::kBorder], segment.xsize,
                            channel.out.data());
    return Status::Ok();
  }

 private:
  const std::shared_ptr<const Upsampler> upsampler_;
  const size_t channel_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageUpsample(std::shared_ptr<const Upsampler> upsampler,
                                               size_t channel) {
  return std::make_unique<StageUpsample>(std::move(upsampler), channel);
}

}  // namespace vorn
