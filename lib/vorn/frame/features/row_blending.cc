/*
 * Blends a layer row with a background row, with one operation for the colours and one for each
 * extra channel. BlendRowChannels sends the colours and then the extra channels through
 * BlendChannel, which picks a row function; operations with alpha go on to BlendChannelWithAlpha.
 * Output rows may be input rows, so order matters: alpha has to be read before it is overwritten,
 * and the extra channels go through scratch memory when one of their operations uses alpha.
 * UnpremultiplyRow stands apart and changes three colour rows in place.
 */
#include "vorn/frame/features/row_blending.h"

#include <algorithm>
#include <utility>

#include "vorn/base/plane.h"

namespace vorn {
namespace {

// NaN gives 1.
VORN_INLINE float ClampIf(bool clamp, float value) {
  if (!clamp) return value;
  // A NaN fails the comparison and so takes the last branch; std::max does not get to see it.
  return value < 1.0f ? std::max(value, 0.0f) : 1.0f;
}

// One side of an operation that uses alpha.
struct RowWithAlpha {
  const float* samples;
  const float* alpha;
};

void CopyRow(const float* from, size_t length, float* out) {
  if (from != out) std::copy_n(from, length, out);
}

void AddRow(const float* base, const float* added, size_t length, float* out) {
  for (size_t x = 0; x < length; ++x) out[x] = base[x] + added[x];
}

void MultiplyRow(const float* base, const float* factor, bool clamp, size_t length, float* out) {
  for (size_t x = 0; x < length; ++x) out[x] = base[x] * ClampIf(clamp, factor[x]);
}

void WeightedAddRow(const float* base, RowWithAlpha added, bool clamp, size_t length, float* out) {
  for (size_t x = 0; x < length; ++x) {
    out[x] = base[x] + added.samples[x] * ClampIf(clamp, added.alpha[x]);
  }
}

// What stays uncovered is the product of the two gaps: 0.5 over 0.5 leaves 0.25, so the result is
// 0.75.
VORN_INLINE float CombinedAlpha(float lower, float upper) {
  return 1.0f - (1.0f - upper) * (1.0f - lower);
}

void CombineAlphaRow(const float* lower, const float* upper, bool clamp, size_t length,
                     float* out) {
  for (size_t x = 0; x < length; ++x) out[x] = CombinedAlpha(lower[x], ClampIf(clamp, upper[x]));
}

void BlendPremultipliedRow(const float* lower, RowWithAlpha upper, bool clamp, size_t length,
                           float* out) {
  for (size_t x = 0; x < length; ++x) {
    out[x] = upper.samples[x] + lower[x] * (1.0f - ClampIf(clamp, upper.alpha[x]));
  }
}

void BlendStraightRow(RowWithAlpha lower, RowWithAlpha upper, bool clamp, size_t length,
                      float* out) {
  for (size_t x = 0; x < length; ++x) {
    const float alpha = ClampIf(clamp, upper.alpha[x]);
    const float combined = CombinedAlpha(lower.alpha[x], alpha);
    // A combined alpha of 0 gives 0 instead of a division by zero. With samples 0.2 below and 0.8
    // above, both at alpha 0.5, the sum is 0.05 + 0.4 and the scale 1 / 0.75, which gives 0.6.
    const float scale = combined > 0 ? 1.0f / combined : 0.0f;
    out[x] =
        ((1.0f - alpha) * (lower.alpha[x] * lower.samples[x]) + upper.samples[x] * alpha) * scale;
  }
}

bool IsAlphaBlend(BlendOp op) {
  return op == BlendOp::kAlphaBlendAbove || op == BlendOp::kAlphaBlendBelow;
}

void BlendChannelWithAlpha(const BlendRows& rows, size_t channel, const BlendOpParams& params,
                           bool premultiplied, size_t length, float* out) {
  const size_t alpha_channel = kNumColorChannels + params.alpha_channel;
  RowWithAlpha lower{rows.background[channel], rows.background[alpha_channel]};
  RowWithAlpha upper{rows.layer[channel], rows.layer[alpha_channel]};
  // From here on only lower and upper matter. The row functions clamp just the upper alpha, which
  // after the swap is that of the background.
  if (params.op == BlendOp::kAlphaBlendBelow || params.op == BlendOp::kWeightedAddBelow) {
    std::swap(lower, upper);
  }

  const bool is_alpha_itself = channel == alpha_channel;
  if (!IsAlphaBlend(params.op)) {
    // A weighted add takes alpha unchanged from the lower side: the background for Above, the
    // layer for Below.
    if (is_alpha_itself) return CopyRow(lower.samples, length, out);
    return WeightedAddRow(lower.samples, upper, params.clamp, length, out);
  }
  if (is_alpha_itself) return CombineAlphaRow(lower.alpha, upper.alpha, params.clamp, length, out);
  if (premultiplied) return BlendPremultipliedRow(lower.samples, upper, params.clamp, length, out);
  BlendStraightRow(lower, upper, params.clamp, length, out);
}

Status BlendChannel(const BlendRows& rows, size_t channel, const BlendOpParams& params,
                    Span<const ExtraChannelInfo> extra_channels, size_t length, float* out) {
  const float* const background = rows.background[channel];
  const float* const layer = rows.layer[channel];
  switch (params.op) {
    case BlendOp::kKeep:
      CopyRow(background, length, out);
      break;
    case BlendOp::kReplace:
      CopyRow(layer, length, out);
      break;
    case BlendOp::kAdd:
      AddRow(background, layer, length, out);
      break;
    case BlendOp::kMultiply:
      MultiplyRow(background, layer, params.clamp, length, out);
      break;
    default:
      // BlendRowChannels passes the index on as it is, so it has to be checked before it selects a
      // row pointer.
      VORN_REQUIRE(params.alpha_channel < extra_channels.size());
      BlendChannelWithAlpha(rows, channel, params,
                            extra_channels[params.alpha_channel].alpha_associated, length, out);
  }
  return Status::Ok();
}

// In an image without alpha, the layer's colours are opaque.
BlendOpParams EffectiveColorOp(BlendOpParams params, Span<const ExtraChannelInfo> extra_channels) {
  const auto is_alpha = [](const auto& info) { return info.type == ExtraChannelType::kAlpha; };
  if (UsesAlpha(params.op) &&
      std::none_of(extra_channels.begin(), extra_channels.end(), is_alpha)) {
    // With the operation replaced, follows_color in BlendRowChannels is false too, and every extra
    // channel keeps its own operation.
    params.op = IsAlphaBlend(params.op) ? BlendOp::kReplace : BlendOp::kAdd;
  }
  return params;
}

}  // namespace

Status BlendRowChannels(const BlendRows& rows, size_t length, Span<const BlendOpParams> ops,
                        Span<const ExtraChannelInfo> extra_channels,
                        ManagedVector<float>* scratch) {
  const size_t num_extra = extra_channels.size();
  VORN_REQUIRE(ops.size() > num_extra);
  if (length == 0) return Status::Ok();

  // An extra channel that another one may yet read as alpha cannot be overwritten at once.
  const Span<const BlendOpParams> extra_ops = ops.subspan(1, num_extra);
  const bool defer = std::any_of(extra_ops.begin(), extra_ops.end(),
                                 [](const BlendOpParams& params) { return UsesAlpha(params.op); });
  if (defer) VORN_TRY(scratch->ResizeUninitialized(uint64_t{num_extra} * length));

  const BlendOpParams color_op = EffectiveColorOp(ops[0], extra_channels);
  // The colours come first, while the background's alpha row still has its old values, since the
  // extra channels may overwrite it next.
  for (size_t c = 0; c < kNumColorChannels; ++c) {
    VORN_TRY(BlendChannel(rows, c, color_op, extra_channels, length, rows.out[c]));
  }
  for (size_t i = 0; i < num_extra; ++i) {
    // Alpha blending of the colours overrules the operation of their alpha channel.
    const bool follows_color = IsAlphaBlend(color_op.op) && color_op.alpha_channel == i;
    // Without deferral, an alpha channel that follows the colours can still be written at once,
    // because its blend reads only its own two rows, sample by sample.
    float* const out = defer ? &(*scratch)[i * length] : rows.out[kNumColorChannels + i];
    VORN_TRY(BlendChannel(rows, kNumColorChannels + i, follows_color ? color_op : extra_ops[i],
                          extra_channels, length, out));
  }
  // All extra channels have been blended by now, so no input is needed any more.
  for (size_t i = 0; defer && i < num_extra; ++i) {
    CopyRow(&(*scratch)[i * length], length, rows.out[kNumColorChannels + i]);
  }
  return Status::Ok();
}

void UnpremultiplyRow(float* red, float* green, float* blue, const float* alpha, size_t length) {
  constexpr float kMinAlpha = 0x1p-26f;
  for (size_t x = 0; x < length; ++x) {
    // The comparison also sends zero, negative and NaN alphas to the minimum, so the scale is at
    // most 2^26.
    const float scale = 1.0f / (alpha[x] > kMinAlpha ? alpha[x] : kMinAlpha);
    red[x] *= scale;
    green[x] *= scale;
    blue[x] *= scale;
  }
}

}  // namespace vorn
