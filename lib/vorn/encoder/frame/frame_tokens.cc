/*
 * Settles the coefficient orders of each pass and then splits the coefficients of each group into
 * tokens, one stream per pass and group. Both results stay in the state, where the section writers
 * pick them up.
 */
#include "vorn/encoder/frame/frame_tokens.h"

#include <vector>

#include "vorn/vardct_enc/ac_tokens.h"
#include "vorn/vardct_enc/coeff_order_search.h"

namespace vorn {

Status ComputeFrameCoeffOrders(FrameEncoderState& state) {
  const size_t num_passes = state.passes.num_passes;
  state.coeff_order_size = kMaxCoeffOrderSize;
  VORN_TRY(state.coeff_orders.ResizeUninitialized(num_passes * kMaxCoeffOrderSize));
  state.used_orders.resize(num_passes);

  const SpeedTier speed_tier = state.params.speed_tier;
  const OrderBuckets buckets = ComputeUsedOrderBuckets(speed_tier, state.transform_kinds);
  for (size_t pass = 0; pass < num_passes; ++pass) {
    VORN_TRY(BuildCoeffOrders(speed_tier, state.pass_coefficients[pass], state.transform_kinds,
                              state.sizes, buckets, state.computed_orders, &state.used_orders[pass],
                              state.CoeffOrders(pass)));
  }
  // This waits until the loop is done because every pass must see the same earlier set. Updated
  // inside the loop, it would make the second pass take its new buckets for settled ones.
  state.computed_orders |= buckets.used;
  return Status::Ok();
}

Status TokenizeFrameGroups(const FrameHeader& header, RunnerHandle runner,
                           FrameEncoderState& state) {
  // Resizing keeps the entropy code and context map that each pass has gathered from earlier
  // regions.
  state.pass_tokens.resize(state.passes.num_passes);
  for (PassTokenSet& pass : state.pass_tokens) pass.tokens.resize(state.sizes.num_groups);

  std::vector<TokenStream> scratch;
  const auto init = [&](size_t num_threads) {
    scratch.resize(num_threads);
    return Status::Ok();
  };
  return RunParallel(runner, state.sizes.num_groups, init, [&](uint32_t group, size_t thread) {
    for (size_t pass = 0; pass < state.pass_tokens.size(); ++pass) {
      // Each group has its own slot in vectors that are already sized, so tasks need no lock. Only
      // the scratch stream is shared, among the groups of one thread.
      VORN_TRY_ASSIGN(state.pass_tokens[pass].tokens[group],
                      MakeAcTokens(state, header.chroma_subsampling, state.pass_coefficients[pass],
                                   pass, group, &scratch[thread]));
    }
    return Status::Ok();
  });
}

}  // namespace vorn
