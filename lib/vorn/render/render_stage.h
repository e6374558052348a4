// The contract of a render stage: one step, applied row by row, on the way from a frame's decoded
// channels to finished pixels.
//
// Channels 0 to 2 are colour; the extra channels follow, and then the three noise channels of a
// frame that has noise. All the channels that one stage uses have the same resolution there.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vorn/base/plane.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// Floats that may be read on either side of the columns that a stage is asked for. Past the stage's
// border their values mean nothing.
inline constexpr size_t kRowMargin = 16;

inline constexpr int kMaxStageBorder = 3;
inline constexpr int kMaxStageShift = 3;

enum class StageChannelUse : uint8_t {
  kNotUsed,
  // The current row is rewritten.
  kInPlace,
  // The rows around the current one are read, and new rows are written elsewhere.
  kNewRow,
  kReadOnly,
};

// How a stage's kNewRow channels are read and enlarged.
struct StageShape {
  // Context on each side of a sample. The pipeline mirrors it at the edges of the image.
  int border_x = 0;
  int border_y = 0;
  // The logarithm of the enlargement.
  int shift_x = 0;
  int shift_y = 0;
};

// One channel's rows for one call of a stage. Each points at the first column asked for.
struct ChannelRows {
  // The current row, or the one `dy` below it.
  float* In(int dy = 0) const { return in[kMaxStageBorder + dy]; }
  void SetIn(int dy, float* row) { in[kMaxStageBorder + dy] = row; }

  std::array<float*, 2 * kMaxStageBorder + 1> in{};
  // The 2^shift_y rows that the current one becomes.
  std::array<float*, 1 << kMaxStageShift> out{};
};

// By channel. Only the entries of the channels that the stage uses mean anything.
using StageRows = Span<const ChannelRows>;

// The samples that a stage is asked for, in the resolution of its input. They lie inside the frame,
// or inside the canvas once a stage has moved there.
struct RowSegment {
  // A multiple of 4 while it is a frame coordinate.
  size_t x = 0;
  size_t y = 0;
  // A stage may go on to the next multiple of 4.
  size_t xsize = 0;
  // Below the count given to ReserveThreadScratch.
  size_t thread = 0;
  // This thread's last call of the stage was for the same columns of the row above.
  bool follows_previous_row = false;
};

struct ChannelSize {
  friend bool operator==(ChannelSize a, ChannelSize b) {
    return a.xsize == b.xsize && a.ysize == b.ysize;
  }
  friend bool operator!=(ChannelSize a, ChannelSize b) { return !(a == b); }

  size_t xsize = 0;
  size_t ysize = 0;
};

// The whole image, and where the frame lies on it.
struct CanvasGeometry {
  ChannelSize size;
  int64_t frame_x0 = 0;
  int64_t frame_y0 = 0;
};

class RenderStage {
 public:
  explicit RenderStage(StageShape shape = {}) : shape_(shape) {}
  RenderStage(const RenderStage&) = delete;
  RenderStage& operator=(const RenderStage&) = delete;
  virtual ~RenderStage() = default;

  const StageShape& shape() const { return shape_; }

  virtual const char* Name() const = 0;
  virtual StageChannelUse ChannelUse(size_t channel) const = 0;

  // Whether the stage came out of its constructor usable. No pipeline is built otherwise.
  virtual Status InitStatus() const { return Status::Ok(); }

  // Tells the size of every channel at the stage's input, once, while the pipeline is built.
  virtual Status AcceptInputSizes(Span<const ChannelSize> /*sizes*/) { return Status::Ok(); }

  // Called before any row, and again whenever the thread count grows. No segment will be longer
  // than `max_xsize`.
  virtual Status ReserveThreadScratch(size_t /*num_threads*/, size_t /*max_xsize*/) {
    return Status::Ok();
  }

  // Runs on many threads at once, so it may change only the scratch of `segment.thread`.
  // Ahead of a stage with a border, some samples are rendered more than once.
  virtual Status RenderRow(StageRows rows, const RowSegment& segment) = 0;

  // Set for the one stage that puts the frame onto a canvas. That stage still gets frame
  // coordinates; those after it get canvas coordinates.
  virtual std::optional<CanvasGeometry> FullImageGeometry() const { return std::nullopt; }

  // Has that stage fill a segment of the canvas that the frame does not cover.
  virtual void RenderRowOutsideFrame(StageRows /*rows*/, const RowSegment& /*segment*/) const {}

 private:
  StageShape shape_;
};

}  // namespace vorn
