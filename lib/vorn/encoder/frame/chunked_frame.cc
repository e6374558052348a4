/*
 * Writes a large frame region by region and decides which frames may take that path.
 * ChunkedFrameWriter calls EncodeFrameCore for each LF group, sends the resulting sections
 * straight to the sink and keeps their sizes. FrameHead holds back the header and the LF global
 * section of region 0 behind a fixed reservation, because their final length depends on sizes
 * known later. The sink must therefore be able to seek: past the reservation after region 0, back
 * to the start once the HF global section is out, and finally to the end of the frame.
 */
#include "vorn/encoder/frame/chunked_frame.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "vorn/base/integer_math.h"
#include "vorn/encoder/frame/frame_core.h"
#include "vorn/encoder/frame/frame_sections.h"
#include "vorn/encoder/frame/hf_global_section.h"
#include "vorn/encoder/frame/section_order.h"
#include "vorn/encoder/frame/toc_writer.h"

namespace vorn {
namespace {

// The slow searches gain from seeing the whole frame, and more so at larger distances.
bool StreamsByDefault(const EncodingParams& params) {
  // Tier values fall as effort rises. Efforts above 9 stay whole, 8 and 9 stream up to distance
  // 0.5, 7 streams below distance 3, and lower efforts stream at any distance.
  if (params.speed_tier < SpeedTierOfEffort(9)) return false;
  if (params.speed_tier <= SpeedTierOfEffort(8)) return params.distance <= 0.5f;
  return params.speed_tier > SpeedTierOfEffort(7) || params.distance < 3.0f;
}

bool NeedsWholeFrame(const EncodingParams& params, const FrameEncodeInfo& info,
                     const FrameInput& input) {
  // Noise and patches count here when expressly on. Left on automatic, patches do not hold a frame
  // back, since PrepareModularColor skips its search for a region.
  return input.jpeg_data() != nullptr || params.noise == Override::kOn ||
         params.patches == Override::kOn || params.custom_splines != nullptr ||
         info.lf_level != 0 || params.lf_frame_levels != 0 || params.resampling != 1 ||
         params.ec_resampling != 1;
}

// The form in which the table of contents holds this size.
const U32Distribution& TocEntryClass(uint64_t size) {
  // The scan has no lower bound check: it relies on choices sorted by rising offset, the first of
  // which starts at or below `size`.
  const U32Distribution* choice = std::end(kTocSizeCoding.choices) - 1;
  while (choice->offset > size) --choice;
  return *choice;
}

uint64_t TocEntryBits(uint64_t size) { return kU32SelectorBits + TocEntryClass(size).extra_bits; }

// The frame header, the table of contents and the LF global section. Their room assumes the longest
// entries, and zeros at the end of that section take up what the real ones leave.
class FrameHead {
 public:
  FrameHead() = default;

  // `header` includes the permutation.
  FrameHead(BitWriter header, BitWriter lf_global, uint64_t num_sections)
      : header_(std::move(header)), lf_global_(std::move(lf_global)) {
    // The padding is largest when the other entries all turn out to be the shortest. If entries
    // ranged from 12 to 32 bits, 10 of them could leave 200 bits, so 25 bytes.
    const uint64_t max_entry_bits = U32MaxBits(kTocSizeCoding);
    const uint64_t other_entries = num_sections - 1;
    const uint64_t max_padding = DivCeil(other_entries * (max_entry_bits - TocEntryBits(0)), 8);

    // The section's own entry must keep its length whatever the padding turns out to be.
    uint64_t min_size = lf_global_.Bytes().size();
    // Raises the minimum until the smallest and the largest possible size share a class. With a
    // class that starts at 1024, 1010 bytes and 25 of padding could reach 1035, so the minimum
    // becomes 1024; 1024 + 25 is still in that class and the loop ends.
    while (TocEntryClass(min_size + max_padding).offset > min_size) {
      min_size = TocEntryClass(min_size + max_padding).offset;
    }
    first_entry_bits_ = TocEntryBits(min_size);
    size_ = header_.Bytes().size() + min_size +
            DivCeil(first_entry_bits_ + other_entries * max_entry_bits, 8);
  }

  uint64_t size() const { return size_; }

  // `entries` has the sizes of the other sections, in the order of the stream.
  Status Write(std::vector<uint64_t> entries, OutputSink& sink, EncoderStatsRecord* stats) {
    uint64_t toc_bits = first_entry_bits_;
    for (const uint64_t entry : entries) toc_bits += TocEntryBits(entry);
    // Bytes that the entries do not use go to the LF global section. `header_` has to be measured
    // here, before WriteTocEntries appends to it.
    const uint64_t padded_size = size_ - header_.Bytes().size() - DivCeil(toc_bits, 8);
    entries.insert(entries.begin(), padded_size);
    VORN_TRY(WriteTocEntries(entries, header_, stats));

    while (lf_global_.Bytes().size() < padded_size) {
      VORN_TRY(lf_global_.WriteField(8, 0, StatsLayer::kToc, stats));
    }
    // The regions already stand right behind the reservation, so a longer head would overwrite
    // them and a shorter one would leave a gap.
    VORN_REQUIRE(header_.Bytes().size() + lf_global_.Bytes().size() == size_);
    VORN_TRY(sink.Write(header_.Bytes()));
    return sink.Write(lf_global_.Bytes());
  }

 private:
  BitWriter header_;
  BitWriter lf_global_;
  uint64_t first_entry_bits_ = 0;
  uint64_t size_ = 0;
};

// Encode may run once per object, since it moves the entries away and consumes the head.
class ChunkedFrameWriter {
 public:
  ChunkedFrameWriter(const FrameJob& job, OutputSink& sink)
      : job_(job), sink_(sink), sizes_(ComputeFrameSizes(job.header)), start_(sink.position()) {}

  Status Encode() {
    // Makes SizeStateFor size the state for one region instead of the frame. Each region gets a
    // histogram set of its own.
    job_.state.streaming_region = true;
    job_.state.num_histogram_sets = sizes_.num_lf_groups;
    // Region 0 must come first, as it reserves the head's room before anything else is written.
    for (size_t i = 0; i < sizes_.num_lf_groups; ++i) VORN_TRY(EncodeRegion(i));
    VORN_TRY(AppendHfGlobal());

    const uint64_t end = sink_.position();
    VORN_TRY(sink_.Seek(start_));
    VORN_TRY(head_.Write(std::move(entries_), sink_, job_.stats));
    // Callers continue from the sink's position, so it may not stay behind the head.
    return sink_.Seek(end);
  }

 private:
  Status EncodeRegion(size_t lf_group) {
    const size_t dim = sizes_.lf_group_dim;
    // With 3 LF groups in a row, index 4 is column 1 of row 1. Regions at the right and bottom
    // edges are cut to the frame.
    const Rect region = Rect{lf_group % sizes_.xsize_lf_groups * dim,
                             lf_group / sizes_.xsize_lf_groups * dim, dim, dim}
                            .ClippedTo(sizes_.xsize, sizes_.ysize);
    job_.state.region_lf_group = lf_group;
    job_.state.writes_global_sections = lf_group == 0;
    VORN_TRY_ASSIGN(std::vector<BitWriter> sections, EncodeFrameCore(job_, region));
    // Auxiliary frames belong before this frame, where the chunked path has no place for them.
    VORN_REQUIRE(job_.state.aux_frames.empty());
    job_.modular.ReleasePendingStreams();

    const SectionLayout layout = LayoutOfSections(job_);
    if (lf_group == 0) VORN_TRY(LeaveRoomForHead(std::move(sections[layout.LfGlobal()])));
    VORN_TRY(Append(sections[layout.LfGroup(0)]));
    // Starts at the first pass group because the HF global section is written once for the frame,
    // by AppendHfGlobal.
    for (size_t i = layout.PassGroup(0, 0); i < sections.size(); ++i) VORN_TRY(Append(sections[i]));
    return Status::Ok();
  }

  // Runs after region 0 is encoded, when EncodeFrameCore has set the patch and spline flags. The
  // header is serialised here, so changes made to it by later regions do not reach the stream.
  Status LeaveRoomForHead(BitWriter lf_global) {
    const std::vector<uint32_t> permutation = RegionByRegionPermutation(sizes_, job_.num_passes());
    BitWriter header(job_.state.memory);
    VORN_TRY(WriteFieldBundle(job_.header, header, StatsLayer::kHeaders, job_.stats));
    VORN_TRY(WriteTocPermutation(permutation, header, job_.stats));
    head_ = FrameHead(std::move(header), std::move(lf_global), permutation.size());
    return sink_.Seek(start_ + head_.size());
  }

  // A Modular frame appends an empty section, which still needs its entry of size 0 in the table.
  Status AppendHfGlobal() {
    BitWriter section(job_.state.memory);
    if (!job_.header.IsModular()) {
      VORN_TRY(WriteHfGlobalSection(job_, section));
      VORN_TRY(section.WritePadding(StatsLayer::kAcHistograms, job_.stats));
    }
    return Append(section);
  }

  // The order of calls fixes the order of `entries_`, which has to agree with
  // RegionByRegionPermutation.
  Status Append(const BitWriter& section) {
    entries_.push_back(section.Bytes().size());
    return sink_.Write(section.Bytes());
  }

  const FrameJob& job_;
  OutputSink& sink_;
  const FrameSizes sizes_;
  const uint64_t start_;
  FrameHead head_;
  std::vector<uint64_t> entries_;
};

}  // namespace

bool UseChunkedPath(const EncodingParams& params, const FrameEncodeInfo& info,
                    const FrameInput& input) {
  constexpr uint32_t kMaxWholeFrameDim = 2048;

  // 0 forbids streaming and -1 leaves it to the default; other values ask for it, yet the tests
  // below can still refuse.
  if (params.streaming == 0 || (params.streaming == -1 && !StreamsByDefault(params))) return false;
  if (std::max(input.width(), input.height()) <= kMaxWholeFrameDim) return false;
  if (NeedsWholeFrame(params, info, input)) return false;

  // Regions cannot carry Squeeze, nor the tree that lossy channels need.
  const bool has_channels = params.modular_mode || input.num_extra_channels() > 0;
  if (has_channels && (!params.ModularPartIsLossless() || params.squeeze == Override::kOn)) {
    return false;
  }
  return params.color_transform ==
         (params.modular_mode ? ColorTransform::kNone : ColorTransform::kXyb);
}

Status EncodeFrameChunked(const FrameJob& job, OutputSink& sink) {
  return ChunkedFrameWriter(job, sink).Encode();
}

}  // namespace vorn
