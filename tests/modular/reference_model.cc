/*
 * Turns an image into entropy tokens, sample by sample. For each channel in turn the code gathers
 * a sample's neighbours, forms all fourteen predictions and a list of properties, walks the tree
 * to a leaf, and codes the distance from that leaf's prediction. Samples are written back on the
 * way, so later neighbours and later channels see the changed values. The weighted model carries
 * state from sample to sample, so its prediction must come before its update, in raster order.
 */
#include "modular/reference_model.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vorn::test {
namespace {

struct Around {
  Around(const ModularChannel& channel, int x, int y) {
    const int width = channel.width;
    const auto at = [&](int dx, int dy) { return channel.Row(y + dy)[x + dx]; };
    // The order counts, since later neighbours fall back on earlier ones: in the last column nee
    // takes ne, which takes n. At x = 0 below the first row, w, n and nw are all the sample above;
    // at the first sample all seven are 0.
    w = x > 0 ? at(-1, 0) : y > 0 ? at(0, -1) : 0;
    n = y > 0 ? at(0, -1) : w;
    nw = x > 0 && y > 0 ? at(-1, -1) : w;
    ne = y > 0 && x + 1 < width ? at(1, -1) : n;
    ww = x > 1 ? at(-2, 0) : w;
    nn = y > 1 ? at(0, -2) : n;
    nee = y > 0 && x + 2 < width ? at(2, -1) : ne;
  }

  int64_t w, n, nw, ne, ww, nn, nee;
};

int64_t Gradient(int64_t w, int64_t n, int64_t nw) {
  return std::clamp(w + n - nw, std::min(w, n), std::max(w, n));
}

// Rounds down. The value must not be 0, which would recurse without end; hence the error + 1 in
// Predict.
int Log2(uint64_t value) { return value == 1 ? 0 : 1 + Log2(value / 2); }

class WeightedModel {
 public:
  WeightedModel(const WeightedPredictorParams& params, int width, int height)
      : params_(params), width_(width), errors_((height + 1) * (width + 1)) {}

  int64_t Predict(const Around& a, int x, int y) {
    const Errors& n = At(x, y - 1);
    const Errors& nw = At(std::max(x - 1, 0), y - 1);
    const Errors& ne = At(std::min(x + 1, width_ - 1), y - 1);
    const int64_t te_w = x > 0 ? At(x - 1, y).total : 0, te_n = n.total, te_nw = nw.total,
                  te_ne = ne.total;
    max_error = te_w;
    for (const int64_t error : {te_n, te_nw, te_ne}) {
      if (std::abs(error) > std::abs(max_error)) max_error = error;
    }

    const auto& f = params_.factors;
    sub_[0] = 8 * (a.w + a.ne - a.n);
    sub_[1] = 8 * a.n - (((te_w + te_n + te_ne) * f[0]) >> 5);
    sub_[2] = 8 * a.w - (((te_w + te_n + te_nw) * f[1]) >> 5);
    sub_[3] = 8 * a.n - ((te_nw * f[2] + te_n * f[3] + te_ne * f[4] + 8 * (a.nn - a.n) * f[5] +
                          8 * (a.nw - a.w) * f[6]) >>
                         5);

    std::array<int64_t, 4> weights;
    int64_t sum = 0;
    for (int i = 0; i < 4; ++i) {
      // Update has already added W's sub-errors to n and WW's to nw, so away from the borders
      // three entries cover five neighbours. The sum wraps at 32 bits before it is widened.
      const uint64_t error = uint32_t{n.sub[i] + ne.sub[i] + nw.sub[i]};
      // Keeps the divisor below within 1 to 64: an error of 100 gives shift 1 and divisor 50 + 1.
      const int shift = std::max(0, Log2(error + 1) - 5);
      sum += weights[i] =
          4 + ((params_.weights[i] * ((1 << 24) / ((error >> shift) + 1))) >> shift);
    }
    int64_t reduced_sum = 0, weighted_sum = 0;
    for (int i = 0; i < 4; ++i) {
      reduced_sum += weights[i] >> (Log2(sum) - 4);
      weighted_sum += sub_[i] * (weights[i] >> (Log2(sum) - 4));
    }
    prediction_ = ((weighted_sum + reduced_sum / 2 - 1) * ((1 << 24) / reduced_sum)) >> 24;
    // Negative if te_n differs in sign from te_w or te_nw, and 0 if all three are equal. Errors of
    // 5, 3 and 1 leave the prediction unclamped.
    if (((te_n ^ te_w) | (te_n ^ te_nw)) <= 0) {
      prediction_ =
          std::clamp(prediction_, 8 * std::min({a.w, a.n, a.ne}), 8 * std::max({a.w, a.n, a.ne}));
    }
    return (prediction_ + 3) >> 3;
  }

  // Uses prediction_ and sub_ as Predict left them for the same x and y. Both are in eighths: a
  // sub_ of 80 against a sample of 7 stores (24 + 3) >> 3 = 3.
  void Update(int64_t sample, int x, int y) {
    At(x, y).total = static_cast<int32_t>(prediction_ - 8 * sample);
    for (int i = 0; i < 4; ++i) {
      At(x, y).sub[i] = static_cast<uint32_t>((std::abs(sub_[i] - 8 * sample) + 3) >> 3);
      At(x + 1, y - 1).sub[i] += At(x, y).sub[i];
    }
  }

  int64_t max_error = 0;

 private:
  struct Errors {
    std::array<uint32_t, 4> sub{};
    int32_t total = 0;
  };

  // The array has a row above the image and a column past its right edge. In the first row Update
  // adds to row -1, where Predict finds the errors of the sample to the left; additions from the
  // last column land in the extra one, which Predict does not read.
  Errors& At(int x, int y) { return errors_[(y + 1) * (width_ + 1) + x]; }

  const WeightedPredictorParams& params_;
  int width_;
  std::vector<Errors> errors_;
  std::array<int64_t, 4> sub_{};
  int64_t prediction_ = 0;
};

void AppendReferenceProperties(const ModularImage& image, int c, int x, int y,
                               std::vector<int64_t>& properties) {
  // The nearest earlier channel comes first, and one of another shape takes up no property
  // numbers.
  for (int j = c - 1; j >= 0; --j) {
    const ModularChannel& other = image.channels[j];
    if (!other.HasShapeOf(image.channels[c])) continue;
    const int64_t value = other.Row(y)[x];
    // Unlike in Around, w is 0 in the first column even where there is a sample above.
    const int64_t w = x > 0 ? other.Row(y)[x - 1] : 0;
    const int64_t n = y > 0 ? other.Row(y - 1)[x] : w;
    const int64_t nw = x > 0 && y > 0 ? other.Row(y - 1)[x - 1] : w;
    const int64_t residual = value - Gradient(w, n, nw);
    properties.insert(properties.end(), {std::abs(value), value, std::abs(residual), residual});
  }
}

const MaTreeNode& Walk(const MaTree& tree, const std::vector<int64_t>& properties,
                       PropertyWidth width) {
  const MaTreeNode* node = &tree[0];
  while (node->property >= 0) {
    const size_t number = node->property;
    // Properties past the end of the list, such as those of absent reference channels, read as 0.
    int64_t value = number < properties.size() ? properties[number] : 0;
    if (width == PropertyWidth::k32Bits) value = static_cast<int32_t>(value);
    node = &tree[value > node->split_value ? node->greater_child : node->other_child];
  }
  return *node;
}

}  // namespace

std::vector<EntropyToken> ReferenceTokens(ModularImage& image, const MaTree& coded_tree,
                                          const WeightedPredictorParams& params, int stream_index,
                                          PropertyWidth width) {
  std::vector<EntropyToken> tokens;
  for (size_t c = 0; c < image.channels.size(); ++c) {
    ModularChannel& channel = image.channels[c];
    WeightedModel model(params, channel.width, channel.height);
    for (int y = 0; y < static_cast<int>(channel.height); ++y) {
      int64_t last_gradient = 0;
      for (int x = 0; x < static_cast<int>(channel.width); ++x) {
        const Around a(channel, x, y);
        const int64_t predictions[14] = {
            0,
            a.w,
            a.n,
            (a.w + a.n) / 2,
            std::abs(a.n - a.nw) < std::abs(a.w - a.nw) ? a.w : a.n,
            Gradient(a.w, a.n, a.nw),
            model.Predict(a, x, y),
            a.ne,
            a.nw,
            a.ww,
            (a.w + a.nw) / 2,
            (a.n + a.nw) / 2,
            (a.n + a.ne) / 2,
            (6 * a.n - 2 * a.nn + 7 * a.w + a.ww + a.nee + 3 * a.ne + 8) / 16};
        std::vector<int64_t> properties = {static_cast<int64_t>(c),
                                           stream_index,
                                           y,
                                           x,
                                           std::abs(a.n),
                                           std::abs(a.w),
                                           a.n,
                                           a.w,
                                           a.w - last_gradient,
                                           a.w + a.n - a.nw,
                                           a.w - a.nw,
                                           a.nw - a.n,
                                           a.n - a.ne,
                                           a.n - a.nn,
                                           a.w - a.ww,
                                           model.max_error};
        last_gradient = properties[9];
        AppendReferenceProperties(image, c, x, y, properties);

        const MaTreeNode& leaf = Walk(coded_tree, properties, width);
        const int64_t guess = predictions[static_cast<int>(leaf.predictor)] + leaf.offset;
        int32_t& sample = channel.Row(y)[x];
        // Division truncates toward zero: sample 10, guess 3 and multiplier 4 give one step, and
        // the sample becomes 7.
        const int64_t steps = (sample - guess) / leaf.multiplier;
        sample = static_cast<int32_t>(guess + steps * leaf.multiplier);
        model.Update(sample, x, y);
        const int64_t residual = static_cast<int32_t>(steps);
        // Interleaves the signs: 0, -1, 1, -2 become 0, 1, 2, 3.
        tokens.emplace_back(
            leaf.context, static_cast<uint32_t>(residual >= 0 ? 2 * residual : -2 * residual - 1));
      }
    }
  }
  return tokens;
}

}  // namespace vorn::test
