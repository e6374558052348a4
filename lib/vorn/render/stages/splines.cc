/*
 * Adds splines to the three colour rows in place by handing each row segment to the SplineSet.
 */
#include "vorn/render/stages/splines.h"

#include "vorn/render/stages/color_stage.h"

namespace vorn {
namespace {

class StageSplines final : public ColorStage {
 public:
  explicit StageSplines(const SplineSet& splines) : splines_(splines) {}

  const char* Name() const override { return "Splines"; }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    // The last argument is an end column, not a width: 256 pixels from column 512 are passed as
    // 512 and 768.
    splines_.AddToRow({rows[0].In(), rows[1].In(), rows[2].In()}, segment.y, segment.x,
                      segment.x + segment.xsize);
    return Status::Ok();
  }

 private:
  const SplineSet& splines_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageSplines(const SplineSet& splines) {
  return std::make_unique<StageSplines>(splines);
}

}  // namespace vorn
