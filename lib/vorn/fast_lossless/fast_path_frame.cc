/*
 * Codes a frame group by group into sections and puts them out behind a header and TOC.
 * Preparation has a fixed order: the palette settles the plan, sampled rows and priors give the
 * token counts, these give the codes, and the global section records the result. Process then
 * either codes all groups before it writes, or streams them in batches and goes back for the
 * header. Sections are moved out as they are written, while section_sizes_ stays to feed the TOC.
 */
#include "vorn/fast_lossless/fast_path_frame.h"

#include <algorithm>

#include "vorn/encoder/state/frame_input.h"
#include "vorn/fast_lossless/frame_syntax.h"

namespace vorn {
namespace {

constexpr size_t kSampledRowsPerGroup = 4;
constexpr size_t kGroupsPerStreamedBatch = 16;

// One sampled token weighs as much as this many units of the priors.
constexpr uint64_t kSampleWeight = 256;
constexpr std::array<uint16_t, kNumResidualTokens> kRawPrior = {
    3843, 852, 1270, 1214, 1014, 727, 481, 300, 159, 51, 5, 1, 1, 1, 1, 1, 1, 1, 1};
// A length token t from 16 up starts at 2^(t - 12), so token 27 covers 32768 to 65535, enough for
// a run over a whole channel of 256 by 256 samples. The five tokens after it have no prior and get
// no code unless sampled.
constexpr std::array<uint16_t, kNumLzLengthTokens> kLz77Prior = {
    29, 27, 25, 23, 21, 21, 19, 18, 21, 17, 16, 15, 15, 14, 13, 13, 137,
    98, 61, 34, 1,  1,  1,  1,  1,  1,  1,  1,  0,  0,  0,  0,  0};

// How many residual tokens samples of this depth can produce.
size_t SymbolCount(const FastCodingPlan& plan) {
  switch (plan.layout.DepthClass()) {
    case SampleDepthClass::kDepth14:
      return 17;
    case SampleDepthClass::kDepth15To16:
      return 19;
    default:
      // Token t > 0 covers 2^(t - 1) to 2^t - 1. Eight-bit samples differ by at most 255,
      // zig-zagged at most 510, which is token 9 and makes ten tokens. Colour differences, or up
      // to 512 palette indices, double that range to at most 1022 and add token 10.
      return plan.layout.bit_depth + (plan.palette || plan.layout.HasColor() ? 3 : 2);
  }
}

// Context 0 also codes the palette's own colours, which sampling never sees.
void AllowPaletteColours(size_t num_entries, FastTokenCounts* counts) {
  constexpr size_t kHighestColourToken = 9;
  // Twenty entries give at most 38, token 6, so tokens 7 to 9 drop from their priors to 1: still
  // codable, at almost no cost to the indices.
  const size_t highest_index_token = ResidualToken(2 * static_cast<uint32_t>(num_entries - 1));
  for (size_t token = highest_index_token + 1; token <= kHighestColourToken; ++token) {
    counts->raw[token] = 1;
  }
}

}  // namespace

ValueOrStatus<std::unique_ptr<LosslessFastPathFrame>> PrepareLosslessFastPath(
    const FastPathInput& input) {
  std::unique_ptr<LosslessFastPathFrame> frame(new (std::nothrow) LosslessFastPathFrame(input));
  VORN_REQUIRE(frame != nullptr);
  VORN_TRY(frame->Prepare());
  return frame;
}

// The initialisers build on each other in the order of declaration: sizes_, then section_layout_,
// then plan_.
LosslessFastPathFrame::LosslessFastPathFrame(const FastPathInput& input)
    : input_(input),
      sizes_(FillFrameSizes(input.width, input.height, kFastGroupSizeShift, /*max_hshift=*/0,
                            /*max_vshift=*/0, /*is_modular=*/true, /*upsampling=*/1)),
      section_layout_(sizes_, /*num_passes=*/1),
      plan_{input.layout, section_layout_.IsSingleSection(), std::nullopt} {}

Status LosslessFastPathFrame::ReadGroup(size_t group,
                                        FunctionRef<Status(const PixelRows&)> use) const {
  const Rect rect = sizes_.GroupRect(group);
  const HeldRegion region = HeldRegion::OfColor(input_.source, rect);
  VORN_REQUIRE(region.data() != nullptr);
  return use({region.data(), region.row_stride(), rect.xsize, rect.ysize});
}

Status LosslessFastPathFrame::ReserveCoders(size_t count) {
  // Coders are created from plan_ as it stands, so the palette must be decided before the first
  // one. Existing coders are kept and reused.
  while (coders_.size() < count) {
    VORN_TRY_ASSIGN(FastGroupCoder coder,
                    FastGroupCoder::Create(plan_, std::min(input_.width, kFastGroupDim),
                                           std::min(input_.height, kFastGroupDim)));
    coders_.push_back(std::move(coder));
  }
  return Status::Ok();
}

Status LosslessFastPathFrame::Prepare() {
  VORN_REQUIRE(section_layout_.NumSections() <= kMaxTocEntries);
  const auto num_sections = static_cast<size_t>(section_layout_.NumSections());
  if (input_.one_shot && plan_.layout.bit_depth == 8) VORN_TRY(DetectPalette());

  ChannelCounts counts;
  VORN_TRY(SampleGroups(&counts));
  AddPriors(&counts);
  for (size_t c = 0; c < codes_.size(); ++c) {
    VORN_TRY(BuildFastPrefixCode(counts[c], plan_.layout.DepthClass(), &codes_[c]));
  }

  section_sizes_.resize(num_sections);
  sections_.resize(num_sections);
  for (BitWriter& section : sections_) section = BitWriter(DefaultMemoryManager());
  VORN_TRY(WriteGlobalSection(plan_, codes_, &sections_[0]));
  // Provisional when there is one group, whose samples follow in this same section; CodeGroupRange
  // then sets the final size.
  section_sizes_[0] = static_cast<uint32_t>(sections_[0].Bytes().size());
  return Status::Ok();
}

Status LosslessFastPathFrame::DetectPalette() {
  VORN_TRY_ASSIGN(PaletteDetector detector, PaletteDetector::Create(plan_.layout.channel_count));
  for (size_t group = 0; group < sizes_.num_groups && !detector.HasCollision(); ++group) {
    VORN_TRY(ReadGroup(group, [&](const PixelRows& pixels) {
      detector.Scan(pixels);
      return Status::Ok();
    }));
  }
  VORN_TRY_ASSIGN(plan_.palette, detector.Finish());
  return Status::Ok();
}

Status LosslessFastPathFrame::SampleGroups(ChannelCounts* counts) {
  VORN_TRY(ReserveCoders(1));
  if (!input_.one_shot) {
    // One group stands for the frame and is asked for as many rows as four per group would give: 5
    // by 4 groups take 80 rows of group 1 * 5 + 2 = 7.
    const size_t central =
        (sizes_.ysize_groups - 1) / 2 * sizes_.xsize_groups + (sizes_.xsize_groups - 1) / 2;
    return ReadGroup(central, [&](const PixelRows& pixels) {
      return coders_[0].SampleGroupRows(pixels, kSampledRowsPerGroup * sizes_.num_groups, counts);
    });
  }
  for (size_t group = 0; group < sizes_.num_groups; ++group) {
    VORN_TRY(ReadGroup(group, [&](const PixelRows& pixels) {
      // In proportion to the height: a full group gives 4 rows, half a group 2, and less than a
      // quarter none.
      const size_t num_rows = kSampledRowsPerGroup * pixels.ysize / kFastGroupDim;
      return coders_[0].SampleGroupRows(pixels, num_rows, counts);
    }));
  }
  return Status::Ok();
}

// The priors give a code to every token that can occur, sampled or not.
void LosslessFastPathFrame::AddPriors(ChannelCounts* counts) const {
  for (FastTokenCounts& channel : *counts) {
    // Tokens from SymbolCount up stay at zero and get no code, so the joint run symbol of the
    // prefix code falls right behind the last raw token, where LimitsOf expects it.
    for (size_t i = 0; i < SymbolCount(plan_); ++i) {
      channel.raw[i] = channel.raw[i] * kSampleWeight + kRawPrior[i];
    }
    for (size_t i = 0; i < channel.lz77.size(); ++i) {
      channel.lz77[i] = channel.lz77[i] * kSampleWeight + kLz77Prior[i];
    }
  }
  if (plan_.palette) AllowPaletteColours(plan_.palette->entries().size(), &counts->front());
}

Status LosslessFastPathFrame::CodeGroupRange(size_t first, size_t count, RunnerHandle runner) {
  const auto init = [this](size_t num_threads) { return ReserveCoders(num_threads); };
  // Tasks need no lock: each has a section and its size to itself, and a coder belongs to one
  // thread. ReserveCoders may move the coders, so it has to be done before tasks use them.
  return RunParallel(runner, count, init, [&](uint32_t task, size_t thread) {
    const size_t index = SectionOf(first + task);
    BitWriter& section = sections_[index];
    // A single group continues the global section, whose stream header already serves it.
    if (!plan_.one_group) VORN_TRY(WriteFastGroupHeader(&section));
    VORN_TRY(ReadGroup(first + task, [&](const PixelRows& pixels) {
      return coders_[thread].EncodeFastGroup(pixels, codes_, &section);
    }));
    section_sizes_[index] = static_cast<uint32_t>(section.Bytes().size());
    return Status::Ok();
  });
}

// To be called at most once, since the tasks append to their sections.
Status LosslessFastPathFrame::CodeGroups(RunnerHandle runner) {
  VORN_TRY(CodeGroupRange(0, sizes_.num_groups, runner));
  coders_.clear();
  groups_coded_ = true;
  return Status::Ok();
}

// Frees each section once it is written.
Status LosslessFastPathFrame::WriteSections(size_t first, size_t count, OutputSink& sink) {
  for (size_t i = first; i < first + count; ++i) {
    const BitWriter section = std::move(sections_[i]);
    VORN_TRY(sink.Write(section.Bytes()));
  }
  return Status::Ok();
}

ValueOrStatus<BitWriter> LosslessFastPathFrame::HeaderAndToc(bool is_last) const {
  BitWriter writer(DefaultMemoryManager());
  VORN_TRY(WriteHeaderAndToc(plan_.layout.HasAlpha(), is_last, section_sizes_, &writer));
  return writer;
}

Status LosslessFastPathFrame::Process(bool is_last, RunnerHandle runner, OutputSink& sink) {
  if (!groups_coded_ && !plan_.one_group) return Stream(is_last, runner, sink);
  if (!groups_coded_) VORN_TRY(CodeGroups(runner));
  VORN_TRY_ASSIGN(const BitWriter header, HeaderAndToc(is_last));
  VORN_TRY(sink.Write(header.Bytes()));
  return WriteSections(0, sections_.size(), sink);
}

Status LosslessFastPathFrame::Stream(bool is_last, RunnerHandle runner, OutputSink& sink) {
  const StreamedLayout layout =
      PlanStreamedLayout(section_sizes_[0], sizes_.num_lf_groups, sizes_.num_groups);
  const uint64_t start = sink.position();
  VORN_TRY(sink.Seek(start + layout.first_group_offset));
  for (size_t first = 0; first < sizes_.num_groups; first += kGroupsPerStreamedBatch) {
    const size_t count = std::min(kGroupsPerStreamedBatch, sizes_.num_groups - first);
    VORN_TRY(CodeGroupRange(first, count, runner));
    // Relies on consecutive groups having consecutive sections.
    VORN_TRY(WriteSections(SectionOf(first), count, sink));
  }
  const uint64_t end = sink.position();

  // The global section takes whatever room header and TOC leave, as zeros after its last bit.
  section_sizes_[0] = layout.global_size_floor;
  VORN_TRY_ASSIGN(const BitWriter draft, HeaderAndToc(is_last));
  // With the first group at 1000 and a draft of 30 bytes, the global section becomes 970 bytes
  // long. The draft's length depends on the group sizes, so this can only follow the loop.
  section_sizes_[0] = static_cast<uint32_t>(layout.first_group_offset - draft.Bytes().size());
  VORN_TRY(sections_[0].AppendBytes(
      std::vector<uint8_t>(section_sizes_[0] - sections_[0].Bytes().size())));
  VORN_TRY_ASSIGN(const BitWriter header, HeaderAndToc(is_last));
  // Holds because PlanStreamedLayout chose the floor so that the padded size keeps the same form
  // of TOC entry.
  VORN_ASSERT(header.Bytes().size() == draft.Bytes().size());

  VORN_TRY(sink.Seek(start));
  VORN_TRY(sink.Write(header.Bytes()));
  VORN_TRY(WriteSections(0, 1, sink));
  // Leaves the sink behind the last group, where the next output belongs.
  return sink.Seek(end);
}

}  // namespace vorn
