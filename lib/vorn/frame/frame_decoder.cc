/*
 * Decodes a frame from its header to finished pixels or JPEG coefficients. BeginFrame reads the
 * header and table of contents, SetUpFrameOutput prepares the shared state, DecodeSectionBatch
 * takes sections in as many batches as the caller likes, and CompleteFrame ends the frame;
 * `phase_` enforces this order. Within a batch, LF global comes first, then the LF groups, HF
 * global and the pass groups, either stage by stage or overlapped in one parallel run. What is
 * done is remembered in `consumed_` and `passes_decoded_`, so a later batch carries on from there.
 */
#include "vorn/frame/frame_decoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "vorn/base/shared_step.h"
#include "vorn/frame/global_sections.h"
#include "vorn/frame/group_lf_smoothing.h"
#include "vorn/frame/group_slots.h"
#include "vorn/frame/section_schedule.h"
#include "vorn/frame/vardct_group_decoder.h"

namespace vorn {
namespace {

// The reference slots that show through a frame, or around it.
uint32_t BackgroundSlotMask(const FrameHeader& header) {
  const auto slot_bit = [&](const BlendingInfo& blending) {
    // A frame with its own size or origin may leave parts of the canvas uncovered, where the
    // source slot shows even in replace mode. Source 2 gives the bit 4.
    const bool shows = header.custom_size_or_origin || blending.mode != BlendMode::kReplace;
    return shows ? 1u << blending.source : 0u;
  };
  uint32_t mask = slot_bit(header.blending);
  for (const BlendingInfo& blending : header.extra_channel_blending) mask |= slot_bit(blending);
  return mask;
}

// With threads, the orders of these kinds have room from the start, so that LF groups that come
// late rarely bring kinds that must wait for room.
constexpr uint32_t KindsUpTo64x64() {
  uint32_t kinds = 0;
  for (size_t i = 0; i < kNumTransformKinds; ++i) {
    const auto kind = static_cast<TransformKind>(i);
    if (CoveredBlocks(kind) <= CoveredBlocks(TransformKind::kDct64x64)) kinds |= KindBit(kind);
  }
  return kinds;
}

}  // namespace

FrameDecoder::FrameDecoder(FrameDecodingState& state, const CodestreamHeaders& headers,
                           RunnerHandle runner, bool whole_frame_pipeline)
    : state_(state),
      shared_(state.shared),
      runner_(runner),
      header_(&headers),
      modular_(header_, state) {
  options_.whole_frame = whole_frame_pipeline;
  options_.coalescing = true;
  options_.render_spot_colors = true;
  options_.render_noise = true;
}

// Can be called again from the start of the header after a failure, until SetUpFrameOutput has
// begun the decoding. `output` is kept and written to until the frame is complete.
Status FrameDecoder::BeginFrame(BitReader& reader, ImageWithMetadata* output, bool is_preview) {
  VORN_REQUIRE(phase_ != Phase::kDecoding);
  phase_ = Phase::kAwaitHeader;
  header_.is_preview = is_preview;
  VORN_TRY(ReadFrameHeader(reader, header_));
  sizes_ = ComputeFrameSizes(header_);
  // The number of sections follows from the frame's sizes and passes, and the table of contents
  // cannot be read without it.
  layout_ = SectionLayout(sizes_, num_passes());
  VORN_TRY_ASSIGN(toc_, ReadFrameToc(shared_.memory, layout_.NumSections(), reader));
  section_bytes_ = 0;
  for (const TocEntry& entry : toc_) section_bytes_ += entry.size;
  // LF smoothing looks at all three channels of a block together.
  VORN_REQUIRE(header_.IsModular() || IsChromaSubsamplingUniform(header_.chroma_subsampling) ||
               header_.HasFlag(FrameFlag::kSkipAdaptiveLfSmoothing));

  output_ = output;
  output_->color = FloatImage();
  output_->extra_channels.clear();
  output_->duration = header_.animation.duration;
  // Only now, since everything above is repeated when the input ends early.
  CountFrame();
  phase_ = Phase::kHeaderRead;
  return Status::Ok();
}

void FrameDecoder::CountFrame() {
  NoiseFrameCounters& counters = state_.frame_counters;
  // A last frame or one with a duration ends a picture: it raises the visible count and resets the
  // other. From {1, 0}, two layers without duration and then a frame with one give {1, 1}, {1, 2}
  // and {2, 0}. Previews fall in the second branch.
  const bool ends_a_still = header_.is_last || header_.animation.duration != 0;
  if (!header_.is_preview && header_.IsRegular() && ends_a_still) {
    counters = {counters.visible + 1, 0};
  } else {
    ++counters.invisible;
  }
}

Status FrameDecoder::SetUpFrameOutput() {
  VORN_REQUIRE(phase_ == Phase::kHeaderRead);
  // An LF frame is rendered straight into its store, so one that was given up has left gaps there.
  const uint32_t abandoned_level = std::exchange(state_.unfinished_lf_level, header_.lf_level);
  if (abandoned_level != 0) shared_.lf_frames[abandoned_level - 1] = FloatImage();

  shared_.dequant_tables = DequantTables();
  VORN_TRY(shared_.InitForFrame(header_));
  VORN_TRY(state_.InitForFrame(header_));
  if (SmoothsLf()) VORN_TRY(lf_smoothing_.Init(shared_.memory, sizes_));
  jpeg_output_.reset();
  if (output_->jpeg_data != nullptr) {
    VORN_TRY(jpeg_output_.emplace(header_, shared_, *output_->jpeg_data).SetUpComponents());
  }

  // `assign` overwrites old entries as well, so nothing remains from the previous frame.
  offered_.assign(toc_.size(), nullptr);
  consumed_.assign(toc_.size(), false);
  passes_decoded_.assign(sizes_.num_groups, 0);
  lf_group_kinds_.assign(sizes_.num_lf_groups, 0);
  lf_groups_done_ = 0;
  lf_global_done_ = lf_finished_ = hf_global_done_ = false;
  phase_ = Phase::kDecoding;
  return Status::Ok();
}

// Returns the detail that will really be used, which is none for frames that cannot be shown in
// steps. Needs the header, so it must follow BeginFrame.
VornProgressiveDetail FrameDecoder::SetProgressionPoints(VornProgressiveDetail requested) {
  // Modular channels are not complete, at any resolution, before their last pass.
  const bool has_steps = header_.frame_type != FrameType::kSkipProgressive &&
                         !layout_.IsSingleSection() && !header_.IsModular() &&
                         header_.NumExtraChannels() == 0;
  const VornProgressiveDetail detail = has_steps ? requested : VORN_DETAIL_NONE;
  pause_after_lf_ = detail >= VORN_DETAIL_LF;
  pause_points_.clear();
  if (detail == VORN_DETAIL_LAST_PASSES) {
    // Pause points are numbers of complete passes, hence the 1 added to a pass index. For every
    // pass of three, the points are 1 and 2; the finished frame is not one of them.
    const PassesInfo& passes = header_.passes;
    for (size_t i = 0; i < passes.num_downsample; ++i)
      pause_points_.push_back(passes.last_pass[i] + 1);
  } else if (detail == VORN_DETAIL_EVERY_PASS) {
    for (uint32_t count = 1; count < num_passes(); ++count) pause_points_.push_back(count);
  }
  return detail;
}

// The entries of `offered_` point into the caller's `sections`, so they are cleared before
// returning, even after an error. Sections that are not done keep a status that tells the caller
// so, and can be offered again.
Status FrameDecoder::DecodeSectionBatch(Span<SectionInput> sections) {
  if (sections.empty()) return Status::Ok();
  VORN_REQUIRE(phase_ == Phase::kDecoding);
  Status status = SortById(sections);
  if (status.ok()) status = DecodeOfferedSections();
  for (const SectionInput& section : sections) {
    if (section.id >= toc_.size()) continue;
    offered_[section.id] = nullptr;
    if (section.status == SectionStatus::kDone) consumed_[section.id] = true;
  }
  return status;
}

Status FrameDecoder::SortById(Span<SectionInput> sections) {
  // The default for whatever this batch does not get to, for example a pass group whose HF global
  // is still to come.
  for (SectionInput& section : sections) section.status = SectionStatus::kSkipped;
  VORN_REQUIRE(!layout_.IsSingleSection() || sections.size() == 1);
  for (SectionInput& section : sections) {
    VORN_REQUIRE(section.id < toc_.size());
    if (consumed_[section.id] || Offered(section.id) != nullptr) {
      section.status = SectionStatus::kDuplicate;
    } else {
      offered_[section.id] = &section;
    }
  }
  return Status::Ok();
}

// Sections may arrive in any order, so each one waits for those it depends on.
Status FrameDecoder::DecodeOfferedSections() {
  if (SectionInput* section = Offered(layout_.LfGlobal())) {
    // There are three outcomes: an error ends the batch, success opens the way to the rest, and a
    // status that is neither marks the section as partial. In that last case nothing else is
    // decoded until the section is offered again.
    const Status status = DecodeLfGlobal(section->reader);
    if (status.is_error()) return status;
    lf_global_done_ = status.ok();
    section->status = status.ok() ? SectionStatus::kDone : SectionStatus::kPartial;
  }
  if (!lf_global_done_) return Status::Ok();

  if (!lf_finished_) {
    if (CanOverlapLfWithPassGroups()) return DecodeLfWithPassGroups();
    VORN_TRY(DecodeLfGroups());
    if (lf_groups_done_ < sizes_.num_lf_groups) return Status::Ok();
    VORN_TRY(FinishLf());
    // Stops so that the caller can show the LF image. HF global and pass groups of this batch stay
    // skipped and must be offered again.
    if (pause_after_lf_) return Status::Ok();
  }

  if (SectionInput* section = Offered(layout_.HfGlobal())) {
    VORN_TRY(DecodeHfGlobal(section->reader, state_.used_kinds));
    // All LF groups are done by now, so the set of used kinds is final.
    VORN_TRY(PrepareAllKinds());
    hf_global_done_ = true;
    section->status = SectionStatus::kDone;
  }
  return hf_global_done_ ? DecodePassGroups() : Status::Ok();
}

// When the batch holds every LF group that is left, no pass group need wait for all of them.
// Modular frames, frames that show their LF image first and frames of one section keep to the order
// of the sections.
bool FrameDecoder::CanOverlapLfWithPassGroups() const {
  if (header_.IsModular() || layout_.IsSingleSection() || pause_after_lf_) return false;
  for (size_t lf_group = 0; lf_group < sizes_.num_lf_groups; ++lf_group) {
    // The overlapped run looks up the section of any LF group that is not done without a null
    // test, so a single absent one rules it out.
    if (!lf_group_done(lf_group) && Offered(layout_.LfGroup(lf_group)) == nullptr) return false;
  }
  return true;
}

// One run decodes the LF groups, HF global and the pass groups, and each task waits only for what
// it reads: a pass group for HF global, and for the LF groups of its blocks and of those around
// them, which adaptive smoothing reads.
Status FrameDecoder::DecodeLfWithPassGroups() {
  const bool smooths = SmoothsLf();
  // Null when the batch lacks HF global. Then no group counts as having passes, and the run just
  // finishes the LF part.
  SectionInput* const hf_global = Offered(layout_.HfGlobal());
  const size_t end_pass = std::min<size_t>(NextProgressionPoint(), num_passes());
  const auto has_passes = [&](size_t group) {
    return hf_global != nullptr && CountOfferedPasses(group, end_pass) != 0;
  };
  std::vector<SectionTask> tasks =
      OrderLfAndPassGroupTasks(hf_global != nullptr, has_passes, /*one_thread=*/false);
  std::vector<SharedStep> lf_group_steps(sizes_.num_lf_groups);
  for (size_t lf_group = 0; lf_group < sizes_.num_lf_groups; ++lf_group) {
    // LF groups from earlier batches have no section here, so their steps must count as complete
    // from the start.
    if (lf_group_done(lf_group)) lf_group_steps[lf_group].MarkDone();
  }

  const auto decode_lf_group = [&](size_t lf_group) {
    SectionInput& section = *Offered(layout_.LfGroup(lf_group));
    VORN_TRY(DecodeLfGroup(lf_group, section.reader));
    section.status = SectionStatus::kDone;
    return Status::Ok();
  };
  bool one_thread = false;
  SharedStep hf_global_step;
  const auto decode_hf_global = [&] {
    // The kinds that LF groups have brought so far. A run on one thread makes room for no others,
    // while one with threads adds the common ones in advance.
    const uint32_t known_kinds = state_.used_kinds;
    VORN_TRY(DecodeHfGlobal(hf_global->reader, known_kinds | (one_thread ? 0 : KindsUpTo64x64())));
    hf_global->status = SectionStatus::kDone;
    return Status::Ok();
  };
  // Built when first needed, which in a serial run is after the LF groups have freed their memory.
  SharedStep pipeline_step;
  size_t num_slots = 0;
  const auto build_pipeline = [&] {
    VORN_TRY(BuildPipeline());
    // The storage was first prepared when the run began, when there may have been no pipeline to
    // configure, so it is done again for the new one.
    return PrepareGroupStorage(num_slots);
  };
  const auto decode_group = [&](size_t group, size_t slot) {
    for (const uint32_t lf_group : FindLfGroupsOfGroup(sizes_, group, smooths)) {
      // The lines below read the results of these LF groups, so the step must be complete when Run
      // returns, whichever task carried it out.
      VORN_TRY(lf_group_steps[lf_group].Run([&] { return decode_lf_group(lf_group); }));
    }
    // Comes before the test for passes, because the LF part must be finished for groups without
    // passes too.
    VORN_TRY(FinishLfOfGroup(group, slot));
    if (!has_passes(group)) return Status::Ok();
    VORN_TRY(pipeline_step.Run(build_pipeline));
    VORN_TRY(hf_global_step.Run(decode_hf_global));
    // The kinds used by the blocks of this group are among those of the one LF group that contains
    // it.
    const uint32_t kinds = lf_group_kinds_[LfGroupOfGroup(sizes_, group)];
    VORN_TRY_ASSIGN(const bool has_room, kind_preparation_.Prepare(kinds, state_));
    // Otherwise the group waits for the end of the run, when the room is made.
    if (!has_room) return Status::Ok();
    return DecodeOfferedPasses(group, slot, end_pass);
  };

  // Runners hand out tasks in any order, and some in runs of several for one thread; so each task
  // takes up the next one in this order, whatever its own index.
  std::atomic<size_t> next_task{0};
  VORN_TRY(RunWithGroupSlots(
      runner_, tasks.size(), sizes_.num_groups,
      [&](size_t slots) {
        num_slots = slots;
        one_thread = slots == 1;
        // The number of tasks was passed on before the slots were known, so the order for one
        // thread may differ but must hold the same tasks.
        if (one_thread) tasks = OrderLfAndPassGroupTasks(hf_global != nullptr, has_passes, true);
        return PrepareGroupStorage(slots);
      },
      [&](uint32_t /*index*/, size_t thread, GroupSlots slots) {
        // Relaxed order is enough, as the counter just hands out distinct indices. Results pass
        // between tasks through the steps.
        const SectionTask& task = tasks[next_task.fetch_add(1, std::memory_order_relaxed)];
        switch (task.kind) {
          case SectionTask::Kind::kHfGlobal:
            return hf_global_step.RunUnlessBegun(decode_hf_global);
          case SectionTask::Kind::kLfGroup:
            return lf_group_steps[task.index].RunUnlessBegun(
                [&] { return decode_lf_group(task.index); });
          case SectionTask::Kind::kGroup:
            return decode_group(task.index, slots.Of(task.index, thread));
        }
        return Status::Error();
      }));
  // Builds the pipeline if no group with passes has needed it. Storage for it is not prepared
  // here, since ForEachGroup does that before its tasks.
  VORN_TRY(pipeline_step.Run([&] { return BuildPipeline(); }));

  lf_groups_done_ = sizes_.num_lf_groups;
  MarkLfFinished();
  if (hf_global == nullptr) return Status::Ok();
  hf_global_done_ = true;
  // No task is running any more, so room can be made for the kinds that came late. The groups that
  // were put off are then decoded.
  VORN_TRY(PrepareAllKinds());
  return DecodePassGroups();
}

std::vector<SectionTask> FrameDecoder::OrderLfAndPassGroupTasks(
    bool hf_global, FunctionRef<bool(size_t group)> has_passes, bool one_thread) const {
  std::vector<uint32_t> groups;
  for (size_t group = 0; group < sizes_.num_groups; ++group) {
    // A group without passes still needs a task when its LF part has to be smoothed or filtered.
    if (has_passes(group) || NeedsLfOfGroupFinished()) {
      groups.push_back(static_cast<uint32_t>(group));
    }
  }
  // One more byte counts empty LF group sections too.
  std::vector<uint64_t> lf_group_sizes(sizes_.num_lf_groups, 0);
  std::vector<uint64_t> group_sizes(sizes_.num_groups, 0);
  for (const TocEntry& entry : toc_) {
    // The differences are unsigned, so an id before the first LF group wraps to a huge number and
    // fails the test below.
    const size_t lf_group = entry.id - layout_.LfGroup(0);
    const size_t pass_group = entry.id - layout_.PassGroup(0, 0);
    if (lf_group < sizes_.num_lf_groups && !lf_group_done(lf_group)) {
      // A size of 0 is left for LF groups that are already done.
      lf_group_sizes[lf_group] = uint64_t{entry.size} + 1;
    } else if (entry.id >= layout_.PassGroup(0, 0)) {
      // Adds up all passes of a group: with 4 groups, pass group 6 is pass 1 of group 2.
      group_sizes[pass_group % sizes_.num_groups] += entry.size;
    }
  }
  return OrderSectionTasks(
      sizes_, {hf_global, lf_group_sizes, groups, group_sizes, SmoothsLf(), one_thread});
}

Status FrameDecoder::DecodeLfGlobal(BitReader& reader) {
  VORN_TRY(ReadLfGlobalFields(header_, reader, shared_));
  if (jpeg_output_) shared_.quantizer.DisableLfScaling();
  return modular_.ReadGlobalInfo(reader);
}

Status FrameDecoder::DecodeLfGroups() {
  std::vector<size_t> lf_groups;
  for (size_t lf_group = 0; lf_group < sizes_.num_lf_groups; ++lf_group) {
    if (Offered(layout_.LfGroup(lf_group)) != nullptr) lf_groups.push_back(lf_group);
  }
  VORN_TRY(RunParallel(runner_, lf_groups.size(), NoopThreadInit, [&](uint32_t i, size_t) {
    SectionInput& section = *Offered(layout_.LfGroup(lf_groups[i]));
    VORN_TRY(DecodeLfGroup(lf_groups[i], section.reader));
    section.status = SectionStatus::kDone;
    return Status::Ok();
  }));
  // Reached only if every task succeeded. Groups from several batches add up here until all are
  // in.
  lf_groups_done_ += lf_groups.size();
  return Status::Ok();
}

Status FrameDecoder::DecodeLfGroup(size_t lf_group, BitReader& reader) {
  if (header_.IsModular()) return modular_.DecodeLfGroupChannels(lf_group, reader);
  // The parts are read in the order in which the section holds them. A frame that uses an LF frame
  // has no LF coefficients of its own to read.
  if (!header_.HasFlag(FrameFlag::kUseLfFrame)) VORN_TRY(modular_.DecodeVarDctLf(lf_group, reader));
  // Must come after this group's LF values are decoded and before FinishLfOfGroup lets Smooth
  // write to the same storage.
  if (SmoothsLf()) lf_smoothing_.KeepEdges(shared_.lf_storage, sizes_.LfGroupBlockRect(lf_group));
  VORN_TRY(modular_.DecodeLfGroupChannels(lf_group, reader));
  // Each LF group writes just its own entry, so the parallel tasks need no lock here.
  VORN_TRY_ASSIGN(lf_group_kinds_[lf_group], modular_.ReadAcMetadataGroup(lf_group, reader));
  return Status::Ok();
}

bool FrameDecoder::lf_group_done(size_t lf_group) const {
  // `consumed_` changes only at the end of a batch, so the answer stays the same while tasks run.
  return consumed_[layout_.LfGroup(lf_group)];
}

Status FrameDecoder::BuildPipeline() {
  // Nothing of a JPEG frame is rendered, but extra channels need a place to be decoded to.
  if (jpeg_output_ && header_.NumExtraChannels() == 0) return Status::Ok();
  return state_.BuildRenderPipeline(header_, output_, options_);
}

bool FrameDecoder::SmoothsLf() const {
  // With fewer than 3 blocks in a direction, no block has neighbours on both sides.
  return !header_.IsModular() && !header_.HasFlag(FrameFlag::kUseLfFrame) &&
         !header_.HasFlag(FrameFlag::kSkipAdaptiveLfSmoothing) && sizes_.xsize_blocks >= 3 &&
         sizes_.ysize_blocks >= 3;
}

bool FrameDecoder::NeedsLfOfGroupFinished() const {
  // The second case is for ComputeInverseSigma, whose result serves the edge-preserving filter.
  return SmoothsLf() || (!header_.IsModular() && header_.restoration_filter.epf_iterations != 0);
}

// What a group of a VarDCT frame needs from the LF groups beyond their own sections.
Status FrameDecoder::FinishLfOfGroup(size_t group, size_t slot) {
  if (SmoothsLf()) {
    VORN_TRY(lf_smoothing_.Smooth(shared_.quantizer.lf_multipliers(), group,
                                  lf_smoothing_scratch_[slot], &shared_.lf_storage));
  }
  return state_.ComputeInverseSigma(header_, sizes_.GroupBlockRect(group));
}

Status FrameDecoder::FinishLf() {
  // Built before the groups are visited, so that ForEachGroup also configures it for its threads.
  VORN_TRY(BuildPipeline());
  if (NeedsLfOfGroupFinished()) {
    VORN_TRY(ForEachGroup([&](size_t group, size_t slot) { return FinishLfOfGroup(group, slot); }));
  }
  MarkLfFinished();
  return Status::Ok();
}

void FrameDecoder::MarkLfFinished() {
  output_->x0 = header_.x0;
  output_->y0 = header_.y0;
  lf_finished_ = true;
}

// `room_kinds` is a mask of the transform kinds whose coefficient orders get room now; kinds
// beyond it have to wait for PrepareAllKinds.
Status FrameDecoder::DecodeHfGlobal(BitReader& reader, uint32_t room_kinds) {
  if (header_.IsModular()) return Status::Ok();
  VORN_TRY(ReadHfGlobalFields(header_, modular_.global_code(), room_kinds, reader, state_,
                              kind_preparation_));
  // The coefficients of several passes add up, possibly over several batches, so they must be
  // kept. A single pass is used up at once.
  if (num_passes() > 1) {
    const bool force_32_bits = jpeg_output_.has_value();
    VORN_TRY(state_.CreateCoefficientStore(header_.passes, force_32_bits));
  }
  if (!jpeg_output_) return Status::Ok();

  output_->color_transform = header_.color_transform;
  output_->chroma_subsampling = header_.chroma_subsampling;
  return jpeg_output_->TakeQuantTables();
}

// Now that every LF group has brought its kinds.
Status FrameDecoder::PrepareAllKinds() {
  if (header_.IsModular()) return Status::Ok();
  const uint32_t kinds = state_.used_kinds;
  // Makes the room that a group may have found lacking during an overlapped run, so the Prepare
  // that follows cannot fail for want of it. Both callers get here with no group task running.
  VORN_TRY(state_.EnsureCoeffOrderStorage(num_passes(), CoeffOrderBuckets(kinds)));
  VORN_TRY_ASSIGN(const bool has_room, kind_preparation_.Prepare(kinds, state_));
  VORN_ASSERT(has_room);
  return Status::Ok();
}

Status FrameDecoder::DecodePassGroups() {
  const size_t end_pass = std::min(NextProgressionPoint(), num_passes());
  bool any_offered = false;
  for (size_t group = 0; group < sizes_.num_groups; ++group) {
    if (CountOfferedPasses(group, end_pass) == 0) continue;
    any_offered = true;
    // Flush may have drawn this group from fewer passes, so the pipeline must be ready to take it
    // again.
    if (state_.pipeline != nullptr) state_.pipeline->ResetGroupProgress(group);
  }
  if (!any_offered) return Status::Ok();

  return ForEachGroup(
      [&](size_t group, size_t slot) { return DecodeOfferedPasses(group, slot, end_pass); });
}

Status FrameDecoder::DecodeOfferedPasses(size_t group, size_t slot, size_t end_pass) {
  // Kept in a local, since DecodePassGroup raises `passes_decoded_` and the statuses below still
  // need the old value.
  const size_t first_pass = passes_decoded_[group];
  const size_t count = CountOfferedPasses(group, end_pass);
  if (count == 0) return Status::Ok();
  const auto section = [&](size_t i) { return Offered(layout_.PassGroup(first_pass + i, group)); };
  std::array<BitReader*, kMaxNumPasses> readers;
  for (size_t i = 0; i < count; ++i) readers[i] = &section(i)->reader;
  VORN_TRY(DecodePassGroup(group, slot, {readers.data(), count}, /*force_draw=*/false));
  for (size_t i = 0; i < count; ++i) section(i)->status = SectionStatus::kDone;
  return Status::Ok();
}

// How many of the group's next passes, without a gap, are in the batch.
size_t FrameDecoder::CountOfferedPasses(size_t group, size_t end_pass) const {
  size_t pass = passes_decoded_[group];
  while (pass < end_pass && Offered(layout_.PassGroup(pass, group)) != nullptr) ++pass;
  return pass - passes_decoded_[group];
}

Status FrameDecoder::ForEachGroup(FunctionRef<Status(size_t group, size_t slot)> task) {
  return RunGroupsInSlots(
      runner_, sizes_.num_groups, [&](size_t num_slots) { return PrepareGroupStorage(num_slots); },
      task);
}

Status FrameDecoder::PrepareGroupStorage(size_t num_slots) {
  // The per-slot storage grows but does not shrink, so it is reused by later runs and frames.
  if (caches_.size() < num_slots) caches_.resize(num_slots);
  if (lf_smoothing_scratch_.size() < num_slots) lf_smoothing_scratch_.resize(num_slots);
  // Either a JPEG frame without extra channels or a pipeline that is still to be built. In the
  // second case this method is called again.
  if (state_.pipeline == nullptr) return Status::Ok();
  // Modular channels that are rendered at the end find the other channels of their group waiting.
  const bool keep_groups =
      modular_.uses_full_image() && (!header_.IsModular() || header_.HasFlag(FrameFlag::kNoise));
  return state_.pipeline->ConfigureThreads(num_slots, keep_groups);
}

// A group is drawn with its last pass, or when forced to, as if the missing passes were all zero.
Status FrameDecoder::DecodePassGroup(size_t group, size_t slot, Span<BitReader* const> readers,
                                     bool force_draw) {
  const PassRun run = {passes_decoded_[group], readers};
  // Moves on before the decoding, so a failed group is not tried again. Flush passes no readers,
  // which leaves the count as it was and lets the real passes follow later.
  passes_decoded_[group] = static_cast<uint8_t>(run.end_pass());
  const bool draw = force_draw || run.end_pass() == num_passes();
  std::optional<PipelineGroupInput> pipeline_input;
  if (state_.pipeline != nullptr) pipeline_input.emplace(*state_.pipeline, group, slot);
  const PipelineGroupInput* input = pipeline_input ? &*pipeline_input : nullptr;

  if (!header_.IsModular()) {
    // Stays empty when the group is not drawn yet: its coefficients are then just stored for a
    // later pass.
    GroupDestination destination;
    if (draw && jpeg_output_) destination.jpeg = &*jpeg_output_;
    if (draw && !jpeg_output_) destination.pixels = input;
    VORN_TRY(DecodeVarDctGroup(header_, group, run, destination, state_, caches_[slot]));
  }

  bool has_all_channels = false;
  // Drawing runs through to the last pass, with a null reader for those without data. With 3
  // passes, 1 decoded, 1 reader and `force_draw`, pass 1 is read and pass 2 gets null.
  for (size_t pass = run.first_pass; pass < (draw ? num_passes() : run.end_pass()); ++pass) {
    BitReader* reader = pass < run.end_pass() ? readers[pass - run.first_pass] : nullptr;
    VORN_TRY_ASSIGN(const bool brought_channels,
                    modular_.DecodeGroupChannels(group, pass, reader, input));
    has_all_channels |= brought_channels;
  }
  if (!draw || jpeg_output_) return Status::Ok();

  // `input` is not null here, as only JPEG frames go without a pipeline.
  state_.GenerateNoise(header_, group, *input);
  // The channels of the whole image are then rendered by FinishFrame, which also submits the
  // group.
  if (modular_.uses_full_image()) return Status::Ok();
  VORN_REQUIRE(has_all_channels);
  return input->Submit();
}

// Draws what has arrived so far and leaves the frame open for more sections. Frames that show a
// background slot are refused, while those that skip progression and JPEG frames succeed without
// drawing.
Status FrameDecoder::Flush() {
  VORN_REQUIRE(phase_ == Phase::kDecoding && lf_finished_ && BackgroundSlotMask(header_) == 0);
  if (header_.frame_type == FrameType::kSkipProgressive || jpeg_output_) return Status::Ok();
  if (NumCompletePasses() < num_passes()) {
    const auto is_complete = [&](size_t group) { return passes_decoded_[group] == num_passes(); };
    for (size_t group = 0; group < sizes_.num_groups; ++group) {
      // Complete groups have been drawn with their last pass and are left alone.
      if (!is_complete(group)) state_.pipeline->ResetGroupProgress(group);
    }
    VORN_TRY(ForEachGroup([&](size_t group, size_t slot) {
      return is_complete(group) ? Status::Ok()
                                : DecodePassGroup(group, slot, {}, /*force_draw=*/true);
    }));
  }
  // Not in place, unlike in CompleteFrame, because further passes may still build on the same
  // data.
  return modular_.FinishFrame(runner_, /*in_place=*/false);
}

Status FrameDecoder::CompleteFrame() {
  VORN_REQUIRE(HasAllSections() && phase_ == Phase::kDecoding);
  phase_ = Phase::kAwaitHeader;
  if (!jpeg_output_) VORN_TRY(modular_.FinishFrame(runner_, /*in_place=*/true));
  // Released after FinishFrame, which may still render through the pipeline.
  state_.pipeline = nullptr;
  state_.coefficients = {};
  if (jpeg_output_) return Status::Ok();

  state_.unfinished_lf_level = 0;
  if (header_.CanBeReferenced()) {
    // The decoded frame is moved into its slot, so `state_` no longer holds it afterwards.
    shared_.reference_slots[header_.save_as_reference] = {
        std::make_unique<ImageWithMetadata>(std::move(state_.decoded_frame)),
        header_.save_before_color_transform};
  }
  return Status::Ok();
}

bool FrameDecoder::HasAllSections() const {
  return hf_global_done_ && NumCompletePasses() == num_passes();
}

uint32_t FrameDecoder::NumCompletePasses() const {
  if (!hf_global_done_) return 0;
  // The slowest group decides: counts of 2, 1 and 3 make one complete pass.
  return *std::min_element(passes_decoded_.begin(), passes_decoded_.end());
}

uint32_t FrameDecoder::NextProgressionPoint() const {
  const auto next =
      std::upper_bound(pause_points_.begin(), pause_points_.end(), NumCompletePasses());
  return next == pause_points_.end() ? kNoProgressionPoint : *next;
}

// Gives an answer only between the last section and CompleteFrame, and 0 at other times. The low
// bits stand for reference slots and those from kNumReferenceSlots on for LF frames.
uint32_t FrameDecoder::ReferencedSlotMask() const {
  if (phase_ != Phase::kDecoding || !HasAllSections()) return 0;
  uint32_t mask = shared_.patches.ReferencedSlotMask();
  if (header_.IsRegular()) mask |= BackgroundSlotMask(header_);
  if (header_.HasFlag(FrameFlag::kUseLfFrame))
    mask |= 1u << (kNumReferenceSlots + header_.lf_level);
  return mask;
}

ValueOrStatus<size_t> DecodeFrameFromBuffer(FrameDecodingState& state,
                                            const CodestreamHeaders& headers, ByteSpan bytes,
                                            RunnerHandle runner, ImageWithMetadata* output,
                                            bool whole_frame_pipeline) {
  FrameDecoder decoder(state, headers, runner, whole_frame_pipeline);
  BitReader reader(bytes);
  VORN_TRY(decoder.BeginFrame(reader, output, /*is_preview=*/false));
  VORN_TRY(decoder.SetUpFrameOutput());

  auto position = static_cast<size_t>(reader.BitsConsumed() / 8);
  // Checked for all sections together, so that the slices taken below stay within the buffer.
  VORN_REQUIRE(decoder.section_bytes() <= bytes.size() - position);
  std::vector<SectionInput> sections;
  sections.reserve(decoder.toc().size());
  for (const TocEntry& entry : decoder.toc()) {
    sections.push_back({BitReader(bytes.subspan(position, entry.size)), entry.id});
    position += entry.size;
  }
  // Everything goes in as one batch, which lets the LF groups and pass groups overlap where the
  // frame allows it.
  VORN_TRY(decoder.DecodeSectionBatch(sections));
  // The readers were advanced in place, so a section that was read past its end shows here.
  for (const SectionInput& section : sections) VORN_REQUIRE(!section.reader.HasOverrun());
  VORN_TRY(decoder.CompleteFrame());
  // The number of bytes the frame took, which is where the next one starts.
  return position;
}

}  // namespace vorn
