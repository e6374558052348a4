/*
 * Turns the finished state of a frame or region into one bit writer per section.
 * WriteFrameSections first writes the LF sections, then builds the AC codes from the tokens, and
 * only then writes the pass groups, which need those codes. Groups run in parallel, each task
 * writing to the sections of its own group and counting bits in a record of its own thread. Within
 * a region, sections and sizes are indexed from zero, while the modular state is indexed across
 * the whole frame, so the group writers convert between the two. The tokens are used up here, but
 * the codes stay in the state.
 */
#include "vorn/encoder/frame/frame_sections.h"

#include "vorn/analysis/noise_estimate.h"
#include "vorn/analysis/patch_dictionary.h"
#include "vorn/analysis/spline_writer.h"
#include "vorn/base/function_ref.h"
#include "vorn/base/integer_math.h"
#include "vorn/encoder/frame/hf_global_section.h"
#include "vorn/encoder/frame/vardct_global_fields.h"
#include "vorn/entropy/encode/token_writer.h"
#include "vorn/frame/vardct/coeff_contexts.h"
#include "vorn/vardct_enc/quant_matrices.h"

namespace vorn {
namespace {

Status WriteLfGlobalSection(const FrameJob& job, BitWriter& writer) {
  const FrameHeader& header = job.header;
  const FrameEncoderState& state = job.state;
  EncoderStatsRecord* const stats = job.stats;

  // The order of these parts is fixed by the bitstream. Patches, splines and noise are present
  // only if their header flag is set, so the flags must be final before this runs.
  if (header.HasFlag(FrameFlag::kPatches)) {
    VORN_TRY(WritePatchDictionary(state.patches, writer, StatsLayer::kPatchDictionary, stats));
  }
  if (header.HasFlag(FrameFlag::kSplines)) {
    VORN_TRY(WriteSplines(state.splines, writer, StatsLayer::kSplines, stats));
  }
  if (header.HasFlag(FrameFlag::kNoise)) {
    VORN_TRY(WriteNoiseTable(state.noise, writer, StatsLayer::kNoise, stats));
  }
  VORN_TRY(WriteDcQuant(state.dequant_tables, writer, StatsLayer::kQuantization, stats));
  if (!header.IsModular()) {
    QuantizerHeader quantizer = QuantizerHeader::FromQuantizer(state.quantizer);
    VORN_TRY(WriteFieldBundle(quantizer, writer, StatsLayer::kQuantization, stats));
    VORN_TRY(WriteBlockContextMap(state.block_contexts, writer, stats));
    VORN_TRY(WriteLfChannelCorrelation(state.chroma_from_luma, writer, stats));
  }
  VORN_TRY(job.modular.WriteGlobalTree(writer, stats));
  return job.modular.WriteStream(ModularStreamKey::Global(), writer, StatsLayer::kModularGlobal,
                                 stats);
}

// In the next two, `index` counts within the region.

Status WriteLfGroupSection(const FrameJob& job, size_t index, BitWriter& writer,
                           EncoderStatsRecord* stats) {
  constexpr size_t kExtraPrecisionBits = 2;

  const ModularEncoderState& modular = job.modular;
  // The modular state numbers LF groups across the frame: in a region that starts at LF group 5,
  // index 0 means stream 5.
  const size_t lf_group = job.state.region_lf_group + index;
  const bool is_vardct = !job.header.IsModular();
  if (is_vardct && !job.header.HasFlag(FrameFlag::kUseLfFrame)) {
    VORN_TRY(writer.WriteField(kExtraPrecisionBits, modular.dc_extra_precision(lf_group),
                               StatsLayer::kLf, stats));
    VORN_TRY(
        modular.WriteStream(ModularStreamKey::VarDctLf(lf_group), writer, StatsLayer::kLf, stats));
  }
  VORN_TRY(modular.WriteStream(ModularStreamKey::ModularLf(lf_group), writer,
                               StatsLayer::kModularLfGroups, stats));
  if (!is_vardct) return Status::Ok();

  const Rect blocks = job.state.sizes.LfGroupBlockRect(index);
  // The count runs from 1 to the number of blocks, so one less is stored. With 10 by 3 blocks the
  // field has 5 bits, and 30 varblocks are written as 29. A single block takes no bits at all.
  VORN_TRY(writer.WriteField(CeilLog2(blocks.xsize * blocks.ysize),
                             modular.varblock_count(lf_group) - 1, StatsLayer::kHfMetadata, stats));
  return modular.WriteStream(ModularStreamKey::AcMetadata(lf_group), writer,
                             StatsLayer::kHfMetadata, stats);
}

Status WritePassGroupSection(const FrameJob& job, size_t index, size_t pass, BitWriter& writer,
                             EncoderStatsRecord* stats) {
  const FrameEncoderState& state = job.state;
  if (!job.header.IsModular()) {
    // Each region of a chunked frame has a histogram set of its own.
    const size_t histogram_set = state.region_lf_group;
    // With one histogram set the field is 0 bits wide.
    VORN_TRY(writer.WriteField(CeilLog2(state.num_histogram_sets), histogram_set,
                               StatsLayer::kAcHistograms, stats));
    const PassTokenSet& tokens = state.pass_tokens[pass];
    // The context map holds the contexts of all sets one after another. If a set had 500 contexts,
    // the tokens of set 2 would start at context 1000.
    const size_t first_context = histogram_set * NumAcContexts(state.block_contexts.num_contexts);
    VORN_TRY(WriteTokensWithBudget(tokens.tokens[index], tokens.code, tokens.context_map,
                                   first_context, writer, StatsLayer::kAcTokens, stats));
  }
  const size_t group = job.modular.GlobalGroupIndex(state.region_lf_group, index, state.sizes);
  // This is written for VarDCT frames too, after the AC tokens in the same section.
  return job.modular.WriteStream(ModularStreamKey::PassGroup(group, pass), writer,
                                 StatsLayer::kModularPassGroups, stats);
}

// Each thread counts into a record of its own.
Status RunCountingBits(const FrameJob& job, size_t count,
                       FunctionRef<Status(size_t index, EncoderStatsRecord* stats)> write) {
  std::vector<EncoderStatsRecord> per_thread;
  const auto init = [&](size_t num_threads) {
    // Without statistics the vector stays empty, so the loop after the run has nothing to add and
    // never touches the null record. With them, it gets its full size before the tasks start, and
    // the pointers into it stay valid.
    if (job.stats != nullptr) per_thread.resize(num_threads);
    return Status::Ok();
  };
  VORN_TRY(RunParallel(job.runner, count, init, [&](uint32_t index, size_t thread) {
    return write(index, job.stats != nullptr ? &per_thread[thread] : nullptr);
  }));
  // The records are merged on the calling thread once all tasks are done. If a task fails, the
  // counts of this run are dropped.
  for (const EncoderStatsRecord& record : per_thread) job.stats->Add(record);
  return Status::Ok();
}

}  // namespace

SectionLayout LayoutOfSections(const FrameJob& job) {
  return job.state.streaming_region ? SectionLayout::Separate(job.state.sizes, job.num_passes())
                                    : SectionLayout(job.state.sizes, job.num_passes());
}

ValueOrStatus<std::vector<BitWriter>> WriteFrameSections(const FrameJob& job) {
  FrameEncoderState& state = job.state;
  const SectionLayout layout = LayoutOfSections(job);
  std::vector<BitWriter> sections(static_cast<size_t>(layout.NumSections()));
  for (BitWriter& section : sections) section = BitWriter(state.memory);

  // A frame may be laid out as a single section, so the parts are written in the order in which
  // they would then follow one another.
  if (state.writes_global_sections) {
    VORN_TRY(WriteLfGlobalSection(job, sections[layout.LfGlobal()]));
  }
  VORN_TRY(
      RunCountingBits(job, state.sizes.num_lf_groups, [&](size_t i, EncoderStatsRecord* stats) {
        return WriteLfGroupSection(job, i, sections[layout.LfGroup(i)], stats);
      }));
  if (!job.header.IsModular()) {
    VORN_TRY(BuildAcCodes(job));
    // A chunked frame keeps adding histograms until its last region, so its HF global section
    // cannot be written along with a region.
    if (!state.streaming_region) VORN_TRY(WriteHfGlobalSection(job, sections[layout.HfGlobal()]));
  }
  VORN_TRY(RunCountingBits(job, state.sizes.num_groups, [&](size_t i, EncoderStatsRecord* stats) {
    // One task writes all passes of its group, so no two tasks share a pass group section.
    for (size_t pass = 0; pass < job.num_passes(); ++pass) {
      VORN_TRY(WritePassGroupSection(job, i, pass, sections[layout.PassGroup(pass, i)], stats));
    }
    return Status::Ok();
  }));

  // The tokens have been written and can release their memory. The code and context map of each
  // pass stay, since later regions add to them and the HF global section stores them.
  for (PassTokenSet& pass : state.pass_tokens) pass.tokens.clear();
  for (BitWriter& section : sections) {
    // Padding brings each section to a byte boundary, so that sections can be joined and measured
    // in bytes.
    VORN_TRY(section.WritePadding(StatsLayer::kAcHistograms, job.stats));
  }
  return sections;
}

}  // namespace vorn
