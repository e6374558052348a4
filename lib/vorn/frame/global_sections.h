// The syntax of the two sections that describe a frame as a whole.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/shared_step.h"
#include "vorn/base/status.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/frame/vardct/quant_table_encoding.h"
#include "vorn/frame/vardct/transform_kind.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/passes_info.h"

namespace vorn {

// LF global up to its Modular data: patches, splines, noise, and the scales and contexts of VarDCT.
// May be repeated after NeedsInput.
Status ReadLfGlobalFields(const FrameHeader& header, BitReader& reader, SharedFrameState& shared);

// What HF global leaves to be done for each transform kind once it is known to occur in the frame:
// its quantisation table, and its coefficient orders where they are not coded. The tasks of a
// parallel run may ask for kinds at once, while LF groups are still bringing new ones.
class KindPreparation {
 public:
  // Forgets what was prepared. `coded_buckets` has, by pass, the buckets whose orders are filled
  // in.
  void Reset(const std::array<uint32_t, kMaxNumPasses>& coded_buckets, size_t num_passes);

  // False, with nothing done, when the orders of the kinds have no room in `state`.
  ValueOrStatus<bool> Prepare(uint32_t kinds, FrameDecodingState& state);

 private:
  std::array<uint32_t, kMaxNumPasses> coded_buckets_{};
  size_t num_passes_ = 0;
  std::array<SharedStep, kNumQuantTables> tables_;
  std::array<SharedStep, kNumOrderBuckets> buckets_;
};

// HF global of a VarDCT frame: the quantisation tables, and the orders and the code of each pass.
// The orders get room for the kinds of `room_kinds` and for those that the section codes, which are
// filled in. `preparation` is reset, to prepare kinds afterwards.
Status ReadHfGlobalFields(const FrameHeader& header, const ModularCode& global_code,
                          uint32_t room_kinds, BitReader& reader, FrameDecodingState& state,
                          KindPreparation& preparation);

}  // namespace vorn
