/*
 * Takes patches out of an image and codes the table that describes them. Both tasks read the same
 * PatchTable: a position names a reference by index, and the reference names a rectangle in a
 * slot. Subtraction also reads the slot's image, so the slot has to be filled first, while the
 * writer needs the table alone. The writer codes neighbouring positions that share a reference as
 * one run, so their order in the table decides how often a reference is written.
 */
#include "vorn/analysis/patch_dictionary.h"

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/entropy/encode/entropy_encoder.h"

namespace vorn {
namespace {

// The loops take their extent from `to_rect`, so both rectangles must have the same size.
void SubtractRect(const FloatPlane& from, const Rect& from_rect, const Rect& to_rect,
                  FloatPlane* to) {
  for (size_t y = 0; y < to_rect.ysize; ++y) {
    const float* patch = from_rect.Row(from, y);
    float* row = to_rect.Row(*to, y);
    for (size_t x = 0; x < to_rect.xsize; ++x) row[x] -= patch[x];
  }
}

Status SubtractPatch(const PatchTable& patches, size_t index, FloatImage* image) {
  const BlendOp op = patches.BlendingsOf(index).front().op;
  if (op == BlendOp::kKeep) return Status::Ok();
  VORN_REQUIRE(op == BlendOp::kReplace || op == BlendOp::kAdd);

  const PatchPosition& position = patches.positions()[index];
  const PatchReference& reference = patches.references()[position.reference_index];
  const ReferenceSlot& slot = patches.slots()[reference.slot];
  const Rect from = {reference.x0, reference.y0, reference.xsize, reference.ysize};
  const Rect to = {position.x, position.y, reference.xsize, reference.ysize};
  // Both rectangles are checked before a pixel changes, because the row loops below check nothing.
  VORN_REQUIRE(!slot.IsEmpty() &&
               from.FitsIn(slot.image->color.xsize(), slot.image->color.ysize()));
  VORN_REQUIRE(to.FitsIn(image->xsize(), image->ysize()));
  for (size_t c = 0; c < 3; ++c) {
    // The decoder overwrites what lies under a replacing patch, so zeros can stand there.
    if (op == BlendOp::kReplace) {
      FillPlaneRect(0.0f, to, &(*image)[c]);
    } else {
      SubtractRect(slot.image->color[c], from, to, &(*image)[c]);
    }
  }
  return Status::Ok();
}

Status AddBlendingTokens(Span<const BlendOpParams> blendings, TokenStream* tokens) {
  // With two blendings, one for colour and one for a single extra channel, alpha can lie in one
  // place alone and its index is left out. From three on it is written.
  const bool has_choice_of_alpha = blendings.size() > 2;
  for (const BlendOpParams& blending : blendings) {
    VORN_TRY(tokens->PushBack({kPatchBlendOpContext, static_cast<uint32_t>(blending.op)}));
    if (UsesAlpha(blending.op) && has_choice_of_alpha) {
      VORN_TRY(tokens->PushBack({kPatchAlphaChannelContext, blending.alpha_channel}));
    }
    if (UsesClamp(blending.op)) VORN_TRY(tokens->PushBack({kPatchClampContext, blending.clamp}));
  }
  return Status::Ok();
}

// Positions `begin` to `end` - 1 share their reference.
Status AddRunTokens(const PatchTable& patches, size_t begin, size_t end, TokenStream* tokens) {
  const Span<const PatchPosition> positions = patches.positions();
  const PatchReference& reference = patches.references()[positions[begin].reference_index];
  // Sizes and the count are at least 1 and are stored less one: positions 4 to 6, with `end` = 7,
  // store 2. A size of 0 would wrap.
  const EntropyToken head[] = {
      {kPatchSlotContext, reference.slot},
      {kPatchOriginContext, reference.x0},
      {kPatchOriginContext, reference.y0},
      {kPatchSizeContext, reference.xsize - 1},
      {kPatchSizeContext, reference.ysize - 1},
      {kPatchPositionCountContext, static_cast<uint32_t>(end - begin - 1)},
      {kPatchFirstPositionContext, positions[begin].x},
      {kPatchFirstPositionContext, positions[begin].y},
  };
  VORN_TRY(tokens->Append(head));
  VORN_TRY(AddBlendingTokens(patches.BlendingsOf(begin), tokens));
  for (size_t i = begin + 1; i < end; ++i) {
    // The unsigned difference wraps when a position lies left of or above the one before, and the
    // cast restores the sign: from x = 10 to x = 7 it is -3, which zigzag coding turns into 5.
    for (const uint32_t delta :
         {positions[i].x - positions[i - 1].x, positions[i].y - positions[i - 1].y}) {
      VORN_TRY(tokens->PushBack(
          {kPatchPositionDeltaContext, ZigZagEncode(static_cast<int32_t>(delta))}));
    }
    VORN_TRY(AddBlendingTokens(patches.BlendingsOf(i), tokens));
  }
  return Status::Ok();
}

}  // namespace

Status SubtractPatchesFromImage(const PatchTable& patches, FloatImage* image) {
  for (size_t i = 0; i < patches.positions().size(); ++i) {
    VORN_TRY(SubtractPatch(patches, i, image));
  }
  return Status::Ok();
}

Status WritePatchDictionary(const PatchTable& patches, BitWriter& writer, StatsLayer layer,
                            EncoderStatsRecord* stats) {
  VORN_REQUIRE(!patches.empty());
  const Span<const PatchPosition> positions = patches.positions();
  TokenStream tokens(writer.memory());
  // Counts the runs. The loop raises it through front(), so it has to stay the first token.
  VORN_TRY(tokens.PushBack({kPatchReferenceCountContext, 0}));
  for (size_t begin = 0, end = 0; begin < positions.size(); begin = end) {
    // The first test compares a position with itself, so a run is not empty. Reference indices 0 0
    // 1 give the runs [0, 2) and [2, 3).
    while (end < positions.size() &&
           positions[end].reference_index == positions[begin].reference_index) {
      ++end;
    }
    VORN_TRY(AddRunTokens(patches, begin, end, &tokens));
    ++tokens.front().value;
  }
  return WriteCodeAndTokens(NoLz77EntropyOptions(), kNumPatchContexts, std::move(tokens), writer,
                            layer, stats);
}

}  // namespace vorn
