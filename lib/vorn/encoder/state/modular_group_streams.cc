// Cuts the large channels of the global Modular image into the streams of LF groups and groups.

#include <algorithm>
#include <climits>
#include <utility>

#include "vorn/base/plane_ops.h"
#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/encoder/state/modular_stream_tuning.h"

namespace vorn {
namespace {

// Channels at an eighth of the resolution or less go with the LF groups.
constexpr PassShiftRange kLfGroupShifts = {3, INT_MAX};

// Numbers tiles row by row. With 3 tiles per row and a dim of 256, index 5 lies in column 2 of row
// 1 and begins at (512, 256). Tiles at the right and bottom edges may reach past the image, so
// ExtractGroupStream clips them.
Rect TileRect(size_t index, size_t tiles_per_row, size_t dim) {
  return {index % tiles_per_row * dim, index / tiles_per_row * dim, dim, dim};
}

}  // namespace

// The rectangles count from the corner of `region`, while the stream keys count across the frame;
// this is why `lf_group` goes into the keys alone. One LF group with 4 groups and 2 passes gives 1
// + 4 * 2 = 9 jobs.
std::vector<ModularEncoderState::GroupExtractionJob> ModularEncoderState::ListGroupJobs(
    const PassesInfo& passes, const FrameSizes& region, size_t lf_group) const {
  std::vector<GroupExtractionJob> jobs;
  for (size_t i = 0; i < region.num_lf_groups; ++i) {
    jobs.push_back({TileRect(i, region.xsize_lf_groups, region.lf_group_dim), kLfGroupShifts,
                    ModularStreamKey::ModularLf(lf_group + i)});
  }
  for (size_t i = 0; i < region.num_groups; ++i) {
    for (size_t pass = 0; pass < passes.num_passes; ++pass) {
      jobs.push_back({TileRect(i, region.xsize_groups, region.group_dim),
                      GetPassShiftRange(passes, pass),
                      ModularStreamKey::PassGroup(GlobalGroupIndex(lf_group, i, region), pass)});
    }
  }
  return jobs;
}

Status ModularEncoderState::ExtractGroups(const PassesInfo& passes, const FrameSizes& region,
                                          size_t lf_group, RunnerHandle runner) {
  ModularImage& global = streams_[0];
  VORN_TRY(global.CheckGroupShifts(region.group_dim));

  // However small a region is, the frame's channels are too large for the global stream.
  const size_t first_channel =
      streaming_ ? global.num_meta_channels : global.NumLeadingChannelsWithin(region.group_dim);
  const std::vector<GroupExtractionJob> jobs = ListGroupJobs(passes, region, lf_group);
  // The jobs may run at once because each writes the entries of its own key and just reads those
  // of stream 0, which must not change before all of them are done.
  VORN_TRY(RunParallel(runner, jobs.size(), NoopThreadInit, [&](uint32_t i, size_t /*thread*/) {
    return ExtractGroupStream(jobs[i], first_channel);
  }));
  // The groups now hold copies of these samples. The planes go, but the channels stay in the list
  // with their sizes and shifts.
  for (size_t c = first_channel; c < global.channels.size(); ++c) {
    global.channels[c].plane = Int32Plane();
  }

  // The only group of a frame is the global stream itself.
  if (frame_sizes_.num_groups > 1 || passes.num_passes > 1) return Status::Ok();
  VORN_TRY(ApplyBestRct(params_, global, runner));
  return ChooseWeightedParameterSet(params_, global, stream_options_[0]);
}

Status ModularEncoderState::ExtractGroupStream(const GroupExtractionJob& job,
                                               size_t first_channel) {
  const ModularImage& global = streams_[0];
  const size_t index = IndexOf(job.key);
  ModularImage image(memory_, job.rect.xsize, job.rect.ysize, global.bit_depth);

  for (size_t c = first_channel; c < global.channels.size(); ++c) {
    const ModularChannel& whole = global.channels[c];
    // The smaller shift decides, so a channel with shifts of 3 and 2 counts as 2 and stays out of
    // the LF groups.
    const int shift = std::min(whole.hshift, whole.vshift);
    if (shift < job.shifts.min_shift || shift > job.shifts.max_shift) continue;
    // Scales the tile to the channel's resolution before clipping. A tile at x0 = 512 of width 256
    // with an hshift of 1 becomes 256 and 128; in a channel 300 wide, 44 columns remain.
    const Rect rect = Rect{job.rect.x0 >> whole.hshift, job.rect.y0 >> whole.vshift,
                           job.rect.xsize >> whole.hshift, job.rect.ysize >> whole.vshift}
                          .ClippedTo(whole.width, whole.height);
    if (rect.empty()) continue;

    VORN_TRY_ASSIGN(ModularChannel part, CreateModularChannel(memory_, rect.xsize, rect.ysize,
                                                              whole.hshift, whole.vshift));
    VORN_TRY(CopyPlaneRect(rect, whole.plane, Rect::Of(part.plane), &part.plane));
    image.channels.push_back(std::move(part));
    // Appended in step with `image.channels`, so that each part finds the step of the channel it
    // was cut from.
    if (!channel_quantizers_.empty()) {
      channel_quantizers_[index].push_back(channel_quantizers_[0][c]);
    }
  }
  // Without a channel in range, the stream and its options stay as they were.
  if (image.channels.empty()) return Status::Ok();

  // The copy comes first because the parameter set chosen below is written into it. Palettes come
  // before the RCT, as they can change which channels it would act on.
  stream_options_[index] = stream_options_[0];
  VORN_TRY(TryGroupPalettes(params_, image));
  VORN_TRY(ApplyBestRct(params_, image, RunnerHandle()));
  VORN_TRY(ChooseWeightedParameterSet(params_, image, stream_options_[index]));
  streams_[index] = std::move(image);
  return Status::Ok();
}

}  // namespace vorn
