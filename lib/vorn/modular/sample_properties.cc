/*
 * Sets the properties that stay fixed for a channel or a row and derives those that come from
 * earlier channels; the inline Compute in the header adds the rest per sample. Init picks the
 * reference channels and allocates one row for them. BeginRow must come before a row's Compute
 * calls, since it works out that row for all columns and ComputeRare merely copies from it.
 */
#include "vorn/modular/sample_properties.h"

#include <algorithm>
#include <cstdlib>

namespace vorn {

Status SampleProperties::Init(const ModularImage& image, size_t channel, size_t stream_index,
                              size_t num_references, bool with_rare) {
  with_rare_ = with_rare;
  values_[property::kChannel] = static_cast<int32_t>(channel);
  values_[property::kStream] = static_cast<int32_t>(stream_index);

  const ModularChannel& current = image.channels[channel];
  const size_t wanted = std::min(num_references, kMaxReferences);
  // Walks backwards, so the nearest earlier channels of the same shape come first.
  for (size_t c = channel; c-- > 0 && num_references_ < wanted;) {
    if (image.channels[c].HasShapeOf(current)) references_[num_references_++] = &image.channels[c];
  }
  if (num_references_ == 0) return Status::Ok();
  const uint64_t size = uint64_t{current.width} * num_references_ * property::kPerReference;
  VORN_TRY_ASSIGN(reference_row_, ManagedArray<int32_t>::Create(image.memory, size));
  return Status::Ok();
}

void SampleProperties::BeginRow(size_t y) {
  values_[property::kY] = static_cast<int32_t>(y);
  // ComputeRare subtracts the previous sample's gradient from W, so a row's first column gets W
  // itself.
  values_[property::kGradient] = 0;
  for (size_t k = 0; k < num_references_; ++k) FillPreviousChannelProperties(k, y);
}

// Unlike everywhere else, the west of a row's first sample is 0 here.
void SampleProperties::FillPreviousChannelProperties(size_t reference, size_t y) {
  const ModularChannel& channel = *references_[reference];
  const int32_t* row = channel.Row(y);
  const int32_t* above = y > 0 ? channel.Row(y - 1) : nullptr;
  int32_t w = 0;
  int32_t nw = 0;
  for (size_t x = 0; x < channel.width; ++x) {
    const int32_t prediction = above ? ClampedGradient(w, above[x], nw) : w;
    // The difference of two int32_t values can need 33 bits. In row 0, samples 5 and 8 have
    // predictions 0 and 5, hence residuals 5 and 3.
    const int64_t residual = int64_t{row[x]} - prediction;
    int32_t* out = &reference_row_[(x * num_references_ + reference) * property::kPerReference];
    w = row[x];
    if (above) nw = above[x];
    out[property::kReferenceAbsValue] = WrappingAbs(w);
    out[property::kReferenceValue] = w;
    out[property::kReferenceAbsResidual] = static_cast<int32_t>(std::abs(residual));
    out[property::kReferenceResidual] = static_cast<int32_t>(residual);
  }
}

}  // namespace vorn
