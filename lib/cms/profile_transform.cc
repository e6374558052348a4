/*
 * Converts pixels by way of linear values and XYZ. Creation reads each profile into a Side, and
 * the constructor folds the two matrices into one. Run then takes the pixels chunk by chunk
 * through Decode, the joint matrix and Encode. A side with a table keeps the identity matrix,
 * because its table reaches XYZ by itself, so the same three steps serve any mix of sides.
 * Everything that changes during a run lives on the stack of Run, which lets threads share a
 * transform.
 */
#include "cms/profile_transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// Intermediate values of this many pixels stay on the stack.
constexpr size_t kChunkPixels = 256;

// Grey uses only the first of the three linear values.
constexpr Matrix3x3 kGrayToXyz = {
    {{kPcsWhite[0], 0, 0}, {kPcsWhite[1], 0, 0}, {kPcsWhite[2], 0, 0}}};
// Keeps Y alone: XYZ of {0.5, 0.4, 0.3} becomes {0.4, 0, 0}.
constexpr Matrix3x3 kXyzToGray = {{{0, 1, 0}, {0, 0, 0}, {0, 0, 0}}};

// A sampled curve fails this by clamping, so that leaving a curve out never changes a result.
bool IsIdentity(const ToneCurve& curve) {
  // The small probes catch a curve that departs from the identity near black. The probe at 4
  // catches clamping, where the curve would return 1.
  constexpr float kProbes[] = {0.0f, 0x1p-12f, 0x1p-6f, 0.25f, 0.5f, 1.0f, 4.0f};
  return std::all_of(std::begin(kProbes), std::end(kProbes),
                     [&](float x) { return curve(x) == x; });
}

ValueOrStatus<Matrix3x3> ReadMatrix(const ParsedProfile& profile, IccDirection direction) {
  const bool to_xyz = direction == IccDirection::kToXyz;
  // Grey profiles have no colorants to read, so fixed matrices serve in both directions.
  if (profile.DataSpace() == IccDataSpace::kGray) return to_xyz ? kGrayToXyz : kXyzToGray;
  const std::optional<Matrix3x3> colorants = profile.Colorants();
  VORN_REQUIRE(colorants.has_value());
  if (to_xyz) return *colorants;
  return InvertMatrix3x3(*colorants);
}

void ApplyMatrix(const Matrix3x3& m, float* pixels, size_t num_pixels) {
  for (float* pixel = pixels; pixel < pixels + 3 * num_pixels; pixel += 3) {
    // Copied first, because each output needs all three inputs and the pixel is overwritten in
    // place.
    const Vector3 v = {pixel[0], pixel[1], pixel[2]};
    for (size_t c = 0; c < 3; ++c) pixel[c] = m[c][0] * v[0] + m[c][1] * v[1] + m[c][2] * v[2];
  }
}

}  // namespace

// Applies one side's curves during one run. A curve costs a power per sample, but most images come
// from 8-bit samples, so a run keeps meeting the same 256 values and remembers their results.
class ProfileTransform::CurveRunner {
 public:
  explicit CurveRunner(const Side& side) : side_(side) {
    // NaN equals nothing, so an empty slot cannot pass for a stored result, not even for 0.
    // Without curves the slots stay unset, and Apply does not read them.
    for (size_t c = 0; c < side.curves.size(); ++c) memos_[c].fill({NAN, NAN});
  }

  // A pixel starts every `in_step` floats of `in`, and every `out_step` of `out`.
  void Apply(const float* in, size_t in_step, float* out, size_t out_step, size_t num_pixels) {
    for (size_t i = 0; i < num_pixels; ++i, in += in_step, out += out_step) {
      // Only the side's own channels are written. Grey going to a step of 3 leaves the other two
      // floats of each pixel alone.
      for (size_t c = 0; c < side_.num_channels; ++c) {
        out[c] = side_.curves.empty() ? in[c] : Evaluate(c, in[c]);
      }
    }
  }

 private:
  struct Memo {
    float argument;
    float result;
  };

  float Evaluate(size_t channel, float value) {
    // An 8-bit sample k / 255 belongs to slot k, so the 256 levels do not evict one another. Other
    // values may share a slot; the exact comparison below makes that cost time, not accuracy.
    Memo& memo = memos_[channel][SaturatingCast<uint8_t>(value * 255 + 0.5f)];
    if (memo.argument != value) memo = {value, side_.curves[channel](value)};
    return memo.result;
  }

  const Side& side_;
  std::array<Memo, 256> memos_[3];
};

ValueOrStatus<ProfileTransform> ProfileTransform::Create(const ParsedProfile& source,
                                                         const ParsedProfile& destination) {
  // Encode has no counterpart to the ink conversion in Decode.
  VORN_REQUIRE(destination.DataSpace() != IccDataSpace::kCmyk);
  VORN_TRY_ASSIGN(Side from, ReadSide(source, IccDirection::kToXyz));
  VORN_TRY_ASSIGN(Side to, ReadSide(destination, IccDirection::kFromXyz));
  return ProfileTransform(std::move(from), std::move(to));
}

ValueOrStatus<ProfileTransform> ProfileTransform::CreateToXyz(const ParsedProfile& source) {
  VORN_TRY_ASSIGN(Side from, ReadSide(source, IccDirection::kToXyz));
  // A default Side has three channels, the identity matrix and no curves, so Encode copies XYZ
  // straight out. The output has three floats per pixel even for a grey or CMYK source.
  return ProfileTransform(std::move(from), Side());
}

// The product is built from the members, as the parameters have been moved from by then. This
// relies on `matrix_` being declared after both sides. The source matrix stands on the right
// because it acts on the pixel first.
ProfileTransform::ProfileTransform(Side source, Side destination)
    : source_(std::move(source)),
      destination_(std::move(destination)),
      matrix_(MultiplyMatrix3x3(destination_.matrix, source_.matrix)) {}

ValueOrStatus<ProfileTransform::Side> ProfileTransform::ReadSide(const ParsedProfile& profile,
                                                                 IccDirection direction) {
  Side side;
  side.num_channels = profile.NumChannels();
  if (!profile.IsCurvesAndMatrix(direction)) {
    VORN_TRY_ASSIGN(side.table, profile.Table(direction));
    return side;
  }
  VORN_TRY_ASSIGN(side.matrix, ReadMatrix(profile, direction));
  for (size_t c = 0; c < side.num_channels; ++c) {
    std::optional<ToneCurve> curve = profile.Curve(c, direction);
    VORN_REQUIRE(curve.has_value());
    side.curves.push_back(std::move(*curve));
  }
  // All or none: Apply tests only for an empty vector and otherwise indexes it by channel, so one
  // curve that is not the identity keeps the others too.
  if (std::all_of(side.curves.begin(), side.curves.end(), IsIdentity)) side.curves.clear();
  return side;
}

void ProfileTransform::Run(const float* in, float* out, size_t num_pixels) const {
  // Made once per run so that the memos carry over from chunk to chunk, and not kept in the
  // object, which threads share.
  CurveRunner source_curves(source_);
  CurveRunner destination_curves(destination_);
  for (size_t done = 0; done < num_pixels; done += kChunkPixels) {
    // 600 pixels go as 256, 256 and 88.
    const size_t count = std::min(kChunkPixels, num_pixels - done);
    float linear[3 * kChunkPixels];
    // The whole chunk is in `linear` before Encode writes any of it, which is what allows `in` and
    // `out` to be the same.
    Decode(source_curves, in + done * source_.num_channels, linear, count);
    ApplyMatrix(matrix_, linear, count);
    Encode(destination_curves, linear, out + done * destination_.num_channels, count);
  }
}

void ProfileTransform::Decode(CurveRunner& curves, const float* in, float* linear,
                              size_t num_pixels) const {
  const size_t channels = source_.num_channels;
  if (channels == 4) {
    float ink[4 * kChunkPixels];
    // Turns 0 for full ink into percent of ink: a sample of 0.25 becomes 75. The table is used
    // unchecked because a CMYK side always has one.
    std::transform(in, in + 4 * num_pixels, ink, [](float sample) { return 100 * (1 - sample); });
    source_.table->Run(ink, linear, num_pixels);
  } else if (source_.table) {
    source_.table->Run(in, linear, num_pixels);
  } else {
    // Apply fills only the first of each three values. The matrix multiplies the others by 0, but
    // that would still give NaN if the stale memory held NaN or infinity.
    if (channels == 1) std::fill_n(linear, 3 * num_pixels, 0.0f);
    curves.Apply(in, channels, linear, 3, num_pixels);
  }
}

void ProfileTransform::Encode(CurveRunner& curves, const float* linear, float* out,
                              size_t num_pixels) const {
  const size_t channels = destination_.num_channels;
  if (destination_.table) {
    destination_.table->Run(linear, out, num_pixels);
  } else {
    // For a grey destination this takes the first of every three values and packs them together.
    curves.Apply(linear, 3, out, channels, num_pixels);
  }
}

}  // namespace vorn
