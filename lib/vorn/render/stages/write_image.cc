/*
 * Both stages end in the same copy of a rendered segment to its place in a full-size plane.
 * AcceptInputSizes has to run before the first RenderRow, because it creates the planes that the
 * rows are copied to. The stages only read the pipeline's rows, and they write through references
 * to objects that the caller owns.
 */
#include "vorn/render/stages/write_image.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// The source starts at the segment's first pixel but the plane at the image's, hence segment.x on
// one side only. The segment must lie within the plane: nothing is clipped here.
void CopySegment(const ChannelRows& rows, const RowSegment& segment, FloatPlane& plane) {
  VORN_ASSERT(segment.x + segment.xsize <= plane.xsize());
  std::copy_n(rows.In(), segment.xsize, plane.Row(segment.y) + segment.x);
}

void CopyColorSegment(StageRows rows, const RowSegment& segment, FloatImage& image) {
  for (size_t c = 0; c < kNumColorChannels; ++c) CopySegment(rows[c], segment, image[c]);
}

class StageWriteImage final : public RenderStage {
 public:
  // The encoding is copied, so only the target has to outlive the stage.
  StageWriteImage(ImageWithMetadata* target, const ColorEncoding& encoding,
                  size_t num_extra_channels)
      : target_(*target), encoding_(encoding), num_extra_channels_(num_extra_channels) {}

  const char* Name() const override { return "WriteIB"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < kNumColorChannels + num_extra_channels_ ? StageChannelUse::kReadOnly
                                                             : StageChannelUse::kNotUsed;
  }

  Status AcceptInputSizes(Span<const ChannelSize> sizes) override {
    // This also guards sizes[0], whose dimensions serve for every plane, extra channels included.
    VORN_REQUIRE(sizes.size() >= kNumColorChannels + num_extra_channels_);
    const auto [xsize, ysize] = sizes[0];
    const VornMemoryManager* memory = target_.memory_manager;
    // The target gives up its former planes before new ones are created. If a later step fails,
    // they are not brought back.
    target_.color = {};
    target_.extra_channels.clear();
    VORN_TRY_ASSIGN(FloatImage color, FloatImage::Create(memory, xsize, ysize));
    VORN_TRY(target_.SetColorImage(std::move(color), encoding_));
    std::vector<FloatPlane> extra_channels(num_extra_channels_);
    for (FloatPlane& plane : extra_channels) {
      VORN_TRY_ASSIGN(plane, FloatPlane::Create(memory, xsize, ysize));
    }
    return target_.SetExtraChannels(std::move(extra_channels));
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    CopyColorSegment(rows, segment, target_.color);
    // Extra channel i follows the colour channels in the pipeline but has index i in the target.
    for (size_t i = 0; i < num_extra_channels_; ++i) {
      CopySegment(rows[kNumColorChannels + i], segment, target_.extra_channels[i]);
    }
    return Status::Ok();
  }

 private:
  ImageWithMetadata& target_;
  const ColorEncoding encoding_;
  const size_t num_extra_channels_;
};

class StageWritePlanes final : public RenderStage {
 public:
  StageWritePlanes(const VornMemoryManager* memory, FloatImage* target)
      : memory_(memory), target_(*target) {}

  const char* Name() const override { return "WriteI3F"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < kNumColorChannels ? StageChannelUse::kReadOnly : StageChannelUse::kNotUsed;
  }

  // The caller's image is replaced by one of the size of the first channel, whatever it held
  // before.
  Status AcceptInputSizes(Span<const ChannelSize> sizes) override {
    VORN_REQUIRE(sizes.size() >= kNumColorChannels);
    VORN_TRY_ASSIGN(target_, FloatImage::Create(memory_, sizes[0].xsize, sizes[0].ysize));
    return Status::Ok();
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    CopyColorSegment(rows, segment, target_);
    return Status::Ok();
  }

 private:
  const VornMemoryManager* memory_;
  FloatImage& target_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageWriteImage(ImageWithMetadata* target,
                                                 const ColorEncoding& encoding,
                                                 size_t num_extra_channels) {
  return std::make_unique<StageWriteImage>(target, encoding, num_extra_channels);
}

std::unique_ptr<RenderStage> MakeStageWritePlanes(const VornMemoryManager* memory,
                                                  FloatImage* target) {
  return std::make_unique<StageWritePlanes>(memory, target);
}

}  // namespace vorn
