/*
 * Converts linear-light rows to the output encoding in place, through one CmsTransform that all
 * render threads share. The factory first decides whether a conversion is needed at all.
 * ReserveThreadScratch then sets the transform up for the thread count and the widest row, so it
 * must succeed before RenderRow passes a segment's thread index on.
 */
#include "vorn/render/stages/cms.h"

#include <utility>

#include "vorn/headers/cms_transform.h"
#include "vorn/render/stages/color_stage.h"

namespace vorn {
namespace {

class StageCms final : public ColorStage {
 public:
  StageCms(ColorEncoding source, const OutputColorInfo& color)
      : source_(std::move(source)),
        destination_(color.output_encoding),
        intensity_target_(color.desired_intensity_target),
        transform_(*color.cms) {}

  const char* Name() const override { return "Cms"; }

  Status ReserveThreadScratch(size_t num_threads, size_t max_xsize) override {
    return transform_.Init(source_, destination_, intensity_target_, max_xsize, num_threads);
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    // Source and destination are the same three rows, so the result overwrites the input. The null
    // fourth source stands for black, which MakeStageCms has ruled out.
    return transform_.ConvertRow(segment.thread,
                                 {rows[0].In(), rows[1].In(), rows[2].In(), nullptr},
                                 {rows[0].In(), rows[1].In(), rows[2].In()}, segment.xsize);
  }

 private:
  const ColorEncoding source_;
  const ColorEncoding destination_;
  const float intensity_target_;
  CmsTransform transform_;
};

}  // namespace

ValueOrStatus<std::unique_ptr<RenderStage>> MakeStageCms(const OutputColorInfo& color) {
  if (!color.cms) return nullptr;
  // The stage has no black channel to read or to write.
  VORN_REQUIRE(!color.output_encoding.cmyk);
  VORN_TRY_ASSIGN(ColorEncoding linear, color.output_encoding.LinearTwin());
  if (linear.IsSameEncoding(color.output_encoding)) return nullptr;
  return std::make_unique<StageCms>(std::move(linear), color);
}

}  // namespace vorn
