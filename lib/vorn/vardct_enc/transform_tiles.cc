/*
 * Runs the per-tile decisions of a frame in parallel, with one TileJob shared by the threads and
 * one TileScratch for each thread. Within a tile, the transforms are chosen first, then the
 * quantisation field is levelled over each varblock and converted to raw values, and last the
 * chroma-from-luma factors are fitted to the resulting varblocks. The job's methods are const but
 * write to the frame state and the quantisation field, each call within its own tile.
 */
#include "vorn/vardct_enc/transform_tiles.h"

#include "vorn/base/managed_array.h"
#include "vorn/vardct_enc/chroma_from_luma_search.h"
#include "vorn/vardct_enc/tile_grid.h"
#include "vorn/vardct_enc/transform_choice.h"

namespace vorn {
namespace {

// Up to this tier the factors are fitted robustly, and also once before the transforms are chosen.
constexpr SpeedTier kFastestRobustCflTier = 3;

struct TileScratch {
  VarblockCoefficients coefficients;
  CflSamples cfl_samples;
};

class TileJob {
 public:
  // The cost model inside `config_` refers to the same quantisation field that
  // ProcessTransformTile later modifies, and to the state's mask and tables, so all of these must
  // outlive the job.
  TileJob(const XybRegion& region, AdaptiveQuantField* quant_field, FrameEncoderState* state)
      : region_(region),
        quant_field_(quant_field),
        state_(*state),
        config_{TransformCostModel(state->params.distance, region, *quant_field,
                                   state->pixel_mask_field, state->dequant_tables),
                state->params.distance, state->params.speed_tier,
                state->params.decoding_speed_tier} {}

  Status ProcessTransformTile(const Rect& tile, TileScratch* scratch) const {
    const bool is_robust = config_.speed_tier <= kFastestRobustCflTier;
    // The search needs chroma factors before any varblocks exist, so the slower tiers fit them to
    // plain 8x8 blocks first. The other tiers search with the factors that the map already holds.
    if (is_robust) {
      SampleAs8x8Blocks(tile, scratch);
      StoreFactors(tile, CflFit::kRobust, *scratch);
    }
    ChooseTransformsInTile(config_, tile, FactorsOf(tile), &scratch->coefficients,
                           &state_.transform_kinds);
    // Must follow the choice, whose costs read the field as it was before levelling, and precede
    // the raw values, which are then equal across a varblock.
    VORN_TRY(
        AdjustQuantFieldToVarblocks(state_.transform_kinds, tile, config_.distance, quant_field_));
    state_.quantizer.SetRawQuantRect(*quant_field_, tile, &state_.raw_quant_field);
    SampleVarblocks(tile, scratch);
    StoreFactors(tile, is_robust ? CflFit::kRobust : CflFit::kLeastSquares, *scratch);
    return Status::Ok();
  }

 private:
  void Sample(size_t bx, size_t by, TransformKind kind, float quant, TileScratch* scratch) const {
    scratch->coefficients.Transform(region_, bx, by, kind);
    scratch->cfl_samples.AddVarblock(scratch->coefficients, kind, state_.dequant_tables, quant);
  }

  void SampleAs8x8Blocks(const Rect& tile, TileScratch* scratch) const {
    scratch->cfl_samples.Clear();
    for (size_t by = tile.y0; by < tile.y1(); ++by) {
      for (size_t bx = tile.x0; bx < tile.x1(); ++bx) {
        Sample(bx, by, TransformKind::kDct8x8, 1.0f, scratch);
      }
    }
  }

  void SampleVarblocks(const Rect& tile, TileScratch* scratch) const {
    // The robust cost is tuned to samples in this fraction of a quantisation step.
    constexpr float kUnitsPerStep = 128.0f;
    scratch->cfl_samples.Clear();
    state_.transform_kinds.ForEachVarblock(tile, [&](size_t bx, size_t by, TransformKind kind) {
      // The first block's value stands for the whole varblock, since the field was made uniform
      // over it before the raw values were set.
      const auto raw_quant = static_cast<float>(state_.raw_quant_field.Row(by)[bx]);
      Sample(bx, by, kind, raw_quant * state_.quantizer.scale() * kUnitsPerStep, scratch);
    });
  }

  void StoreFactors(const Rect& tile, CflFit fit, const TileScratch& scratch) const {
    // The map is written by tile index, so block positions are divided by the tile size; FactorsOf
    // looks up the same entry by block position.
    scratch.cfl_samples.StoreFactors(fit, tile.x0 / kTileDimInBlocks, tile.y0 / kTileDimInBlocks,
                                     &state_.chroma_from_luma);
  }

  ChromaFactors FactorsOf(const Rect& tile) const {
    return ChromaFactorsAt(state_.chroma_from_luma, tile.x0, tile.y0);
  }

  XybRegion region_;
  AdaptiveQuantField* quant_field_;
  FrameEncoderState& state_;
  TransformChoiceConfig config_;
};

}  // namespace

Status RunTransformTiles(const XybRegion& region, RunnerHandle runner,
                         AdaptiveQuantField* quant_field, FrameEncoderState* state) {
  if (state->params.speed_tier > kFastestTransformSearchTier) {
    state->transform_kinds.FillWithDct8x8();
    state->quantizer.SetRawQuantRect(*quant_field, Rect::Of(*quant_field), &state->raw_quant_field);
    return state->dequant_tables.ComputeOnce(state->memory, KindBit(TransformKind::kDct8x8));
  }

  // The tables for all kinds that the search may try are computed before the threads start,
  // because the cost model reads them from every tile.
  VORN_TRY(state->dequant_tables.ComputeOnce(state->memory, kSearchedKindsMask));
  const TileGrid tiles = {state->sizes.xsize_blocks, state->sizes.ysize_blocks};
  const TileJob job(region, quant_field, state);
  ManagedArray<TileScratch> scratch;
  // The scratch can be allocated only once the number of threads is known. A failed allocation is
  // returned as a status, and each thread then reuses its own element from tile to tile.
  const auto init = [&](size_t num_threads) {
    VORN_TRY_ASSIGN(scratch, ManagedArray<TileScratch>::Create(state->memory, num_threads));
    return Status::Ok();
  };
  return RunParallel(runner, tiles.Count(), init, [&](uint32_t tile, size_t thread) {
    return job.ProcessTransformTile(tiles.TileRect(tile), &scratch[thread]);
  });
}

}  // namespace vorn
