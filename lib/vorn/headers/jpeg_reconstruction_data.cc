/*
 * Does the bookkeeping for a JPEG description: room for coefficients, byte strings in one shared
 * pool, and the MCU grids that scans run over. Strings are kept as offsets, not pointers, because
 * the pool may move when it grows. The grids are computed on demand from the image size and the
 * components' sampling factors, so those must be filled in first.
 */
#include "vorn/headers/jpeg_reconstruction_data.h"

#include <algorithm>
#include <numeric>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// The MCUs that cover the image when each holds 1 / h by 1 / v of an interleaved one.
JpegMcuGrid CountMcus(const JpegReconstructionData& jpeg, size_t h, size_t v) {
  // For a width of 100 and a largest factor of 2, an interleaved scan has ceil(100 / 16) = 7
  // columns. A component with factor 2 scanned alone has ceil(200 / 16) = 13, one less than its 14
  // padded blocks.
  return {DivCeil(jpeg.width * h, kBlockDim * jpeg.MaxHSampling()),
          DivCeil(jpeg.height * v, kBlockDim * jpeg.MaxVSampling())};
}

}  // namespace

Status JpegComponent::AllocateCoefficients(const VornMemoryManager* memory) {
  // The product of two 32-bit sizes fits in 64 bits; only the factor kBlockSize can overflow, and
  // CheckedMul covers that.
  VORN_TRY_ASSIGN(const size_t count,
                  CheckedMul(uint64_t{width_in_blocks} * height_in_blocks, kBlockSize));
  VORN_TRY_ASSIGN(coefficients, ManagedArray<int16_t>::CreateFilled(memory, count));
  return Status::Ok();
}

size_t JpegHuffmanCode::NumSymbols() const {
  return std::accumulate(counts.begin(), counts.end(), size_t{0});
}

size_t JpegHuffmanCode::LongestLength() const {
  // Ends at 0 for a table without codes.
  size_t length = kJpegMaxCodeLength;
  while (length > 0 && counts[length] == 0) --length;
  return length;
}

JpegReconstructionData::JpegReconstructionData(const VornMemoryManager* manager)
    : memory(manager),
      marker_sequence(manager),
      app_markers(manager),
      com_markers(manager),
      inter_marker_bytes(manager),
      string_pool(manager),
      scan_padding_bits(manager) {}

ValueOrStatus<Span<uint8_t>> JpegReconstructionData::AllocateString(JpegString* string) {
  // The caller sets the size beforehand; the string goes at the end of the pool.
  string->offset = string_pool.size();
  VORN_TRY(string_pool.Resize(uint64_t{string->offset} + string->size));
  return Span<uint8_t>(string_pool.data() + string->offset, string->size);
}

ValueOrStatus<JpegString> JpegReconstructionData::AddString(ByteSpan bytes) {
  const JpegString string{bytes.size(), string_pool.size()};
  VORN_TRY(string_pool.Append(bytes));
  return string;
}

uint32_t JpegReconstructionData::MaxHSampling() const {
  // Starting at 1 keeps the divisor in CountMcus from being 0 when there are no components.
  uint32_t factor = 1;
  for (const JpegComponent& component : components) factor = std::max(factor, component.h_sampling);
  return factor;
}

uint32_t JpegReconstructionData::MaxVSampling() const {
  uint32_t factor = 1;
  for (const JpegComponent& component : components) factor = std::max(factor, component.v_sampling);
  return factor;
}

JpegMcuGrid JpegReconstructionData::InterleavedMcus() const { return CountMcus(*this, 1, 1); }

JpegMcuGrid JpegReconstructionData::CountScanMcus(const JpegScanInfo& scan) const {
  // The component count decides, not the sampling: a lone component with 2 by 2 sampling still has
  // one block per MCU.
  if (scan.component_count > 1) return InterleavedMcus();
  const JpegComponent& component = components[scan.scan_components[0].component_index];
  return CountMcus(*this, component.h_sampling, component.v_sampling);
}

}  // namespace vorn
