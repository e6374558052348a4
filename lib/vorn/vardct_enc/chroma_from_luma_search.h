// Chooses the factors by which a tile's X and B coefficients are predicted from its Y coefficients.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/frame/vardct/chroma_from_luma_map.h"
#include "vorn/frame/vardct/dequant_tables.h"
#include "vorn/vardct_enc/tile_grid.h"
#include "vorn/vardct_enc/varblock_coefficients.h"

namespace vorn {

enum class CflFit {
  kLeastSquares,
  // Slower: Newton's method on a cost that grows less steeply and ignores outliers.
  kRobust,
};

// The coefficients of one tile, in quantisation steps.
class CflSamples {
 public:
  void Clear() { count_ = 0; }

  // `quant` scales the varblock's quantisation weights.
  void AddVarblock(const VarblockCoefficients& coefficients, TransformKind kind,
                   const DequantTables& tables, float quant);

  // Stores the best factors for the samples at that tile of the map.
  void StoreFactors(CflFit fit, size_t tile_x, size_t tile_y, ChromaFromLumaMap* map) const;

 private:
  // With the stored factor f, sample i is mispredicted by slopes[i] x f + offsets[i].
  struct Residuals {
    float slopes[kCoefficientsPerTile];
    float offsets[kCoefficientsPerTile];
  };

  int8_t FindCflFactor(const Residuals& residuals, CflFit fit) const;

  alignas(SimdVectorBytes()) Residuals x_;
  Residuals b_;
  size_t count_;
};

}  // namespace vorn
