/*
 * Runs rows of planar samples through the interleaved buffers of a CMS. Init creates the CMS state
 * for a fixed row length and number of threads, and ConvertRow then packs a row, runs the
 * conversion and unpacks the result. ConvertImageColorSpace sizes the destination and spreads the
 * rows of a rectangle over a runner, with one such state shared by its threads. The thread index
 * picks the buffers, so two rows must not be converted under the same index at once.
 */
#include "vorn/headers/cms_transform.h"

#include <algorithm>
#include <utility>

namespace vorn {
namespace {

VornColorProfile MakeProfile(const ColorEncoding& encoding) {
  return {encoding.icc.data(), encoding.icc.size(), encoding.ToPublic(), encoding.NumChannels()};
}

template <size_t kChannels>
void Interleave(const std::array<const float*, 4>& rows, size_t xsize, float* pixels) {
  for (size_t x = 0; x < xsize; ++x) {
    for (size_t c = 0; c < kChannels; ++c) pixels[kChannels * x + c] = rows[c][x];
  }
}

void Deinterleave(const float* pixels, size_t xsize, const std::array<float*, 3>& rows) {
  for (size_t x = 0; x < xsize; ++x) {
    for (size_t c = 0; c < 3; ++c) rows[c][x] = pixels[3 * x + c];
  }
}

}  // namespace

Status CmsTransform::Init(const ColorEncoding& source, const ColorEncoding& destination,
                          float intensity_target, size_t pixels_per_thread, size_t num_threads) {
  // The earlier state must go first, since the assignment to state_ below would lose the only
  // pointer to it.
  Release();
  VORN_REQUIRE(!destination.cmyk);
  source_icc_ = source.icc;
  destination_icc_ = destination.icc;
  source_channels_ = source.NumChannels();
  destination_channels_ = destination.NumChannels();
  pixels_per_thread_ = pixels_per_thread;
  const VornColorProfile input = MakeProfile(source);
  const VornColorProfile output = MakeProfile(destination);
  state_ =
      cms_.init(cms_.init_data, num_threads, pixels_per_thread, &input, &output, intensity_target);
  VORN_REQUIRE(state_ != nullptr);
  return Status::Ok();
}

Status CmsTransform::ConvertRow(size_t thread, const std::array<const float*, 4>& in,
                                const std::array<float*, 3>& out, size_t xsize) const {
  VORN_REQUIRE(state_ != nullptr && xsize <= pixels_per_thread_);
  // Checks the last row that the source needs: in[3], the black, for CMYK, and in[0] for grey.
  VORN_REQUIRE(in[source_channels_ - 1] != nullptr);
  const float* input = in[0];
  // A single channel is already laid out as the CMS wants it, so its row is passed on without a
  // copy.
  if (source_channels_ != 1) {
    float* pixels = cms_.source_buffer(state_, thread);
    source_channels_ == 4 ? Interleave<4>(in, xsize, pixels) : Interleave<3>(in, xsize, pixels);
    input = pixels;
  }

  // The result goes to a buffer of the CMS and reaches `out` only after the run, which is why `in`
  // and `out` may share rows.
  float* output = cms_.destination_buffer(state_, thread);
  VORN_REQUIRE(cms_.run(state_, thread, input, output, xsize) != VORN_FALSE);
  if (destination_channels_ == 1) {
    for (float* row : out) std::copy_n(output, xsize, row);
  } else {
    Deinterleave(output, xsize, out);
  }
  return Status::Ok();
}

void CmsTransform::Release() {
  // The member is cleared as its old value is handed over, so a second Release does nothing.
  if (state_ != nullptr) cms_.destroy(std::exchange(state_, nullptr));
}

Status ConvertImageColorSpace(const ColorEncoding& source_encoding, float intensity_target,
                              const FloatImage& source, const FloatPlane* black, const Rect& rect,
                              const ColorEncoding& destination_encoding,
                              const VornCmsInterface& cms, RunnerHandle runner,
                              FloatImage* destination) {
  VORN_REQUIRE(source_encoding.IsGray() == destination_encoding.IsGray());
  VORN_REQUIRE(rect.FitsIn(source.xsize(), source.ysize()));
  VORN_REQUIRE(black == nullptr || rect.FitsIn(black->xsize(), black->ysize()));
  // In place, a row must be written by the task that reads it.
  VORN_REQUIRE(destination != &source || rect.y0 == 0);
  // In place this branch is always taken, because the rectangle fits in the source. The image
  // being read is therefore never replaced by a new one.
  if (destination->xsize() >= rect.xsize && destination->ysize() >= rect.ysize) {
    VORN_TRY(destination->SetSize(rect.xsize, rect.ysize));
  } else {
    VORN_TRY_ASSIGN(*destination, FloatImage::Create(source.memory(), rect.xsize, rect.ysize));
  }
  if (rect.empty()) return Status::Ok();

  CmsTransform transform(cms);
  // Run by RunParallel with the number of threads, which the CMS needs to know before any row is
  // converted.
  const auto init = [&](size_t num_threads) {
    return transform.Init(source_encoding, destination_encoding, intensity_target, rect.xsize,
                          num_threads);
  };
  return RunParallel(runner, rect.ysize, init, [&](uint32_t y, size_t thread) {
    return transform.ConvertRow(
        thread,
        {rect.Row(source[0], y), rect.Row(source[1], y), rect.Row(source[2], y),
         black != nullptr ? rect.Row(*black, y) : nullptr},
        {destination->Row(0, y), destination->Row(1, y), destination->Row(2, y)}, rect.xsize);
  });
}

}  // namespace vorn
