/*
 * Whatever is not flat background is split into connected components, and those that are small and
 * lie on one background colour are taken as glyphs. SearchTextFeatures runs the steps in turn: it
 * marks blocks, grows the background from them, traces components in CollectGlyphs and has
 * GlyphCollection group them. A glyph is kept as quantised differences from its background, so
 * equal shapes match byte for byte. The tracer and the collection hold references to the searched
 * image, which must outlive them.
 */
#include "vorn/analysis/text_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>

#include "vorn/analysis/flat_background.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/base/xorshift.h"
#include "vorn/encoder/state/debug_images.h"

namespace vorn {
namespace {

// The distance weights decide what counts as one background colour, the steps what counts as one
// shape. The two models differ since the channels have other meanings and ranges in XYB than in
// RGB.
struct PatchColorModel {
  PixelColor distance_weights;
  // Shapes count as the same when their samples are, in these steps.
  PixelColor quant_steps;
};
constexpr PatchColorModel kXybModel = {{30.0f, 3.0f, 1.0f}, {0.01615f, 0.08875f, 0.1922f}};
constexpr PatchColorModel kRgbModel = {{4.335f, 5.1f, 4.335f},
                                       {0.078431375f, 0.08627451f, 0.078431375f}};

constexpr size_t kMaxGlyphDim = 32;
// The colour distance within which background is all one.
constexpr float kSimilarDistance = 0.03f;
// That background must really occur this close to a glyph.
constexpr size_t kBackgroundMargin = 2;
// In quantisation steps.
constexpr int kMinGlyphContrast = 2;
// A dictionary does not pay unless one of its shapes has this many pixels.
constexpr size_t kMinLargestArea = 20;

// Connected pixels that are not background.
struct Component {
  // A side of exactly 32 still passes.
  bool IsTooLarge() const { return box.xsize > kMaxGlyphDim || box.ysize > kMaxGlyphDim; }

  // The bounding box of the pixels visited so far.
  Rect box;
  // Of the first background pixel that it touches.
  std::optional<PixelColor> background;
  // Also true of a component that met no background at all, so it says something only once
  // `background` is set.
  bool has_uniform_border = true;
};

// A flood fill with an explicit stack, so a large component cannot exhaust the call stack. The
// states last for the whole image, which puts each pixel in at most one component.
class ComponentTracer {
 public:
  ComponentTracer(const SearchedImage& image, const FlatBackground& background)
      : image_(image), background_(background), stack_(image.planes.memory()) {}

  // Must come before any other call. Without painting, painting_ stays empty, and Trace takes that
  // as the sign not to record pixels.
  Status Init(bool paints) {
    VORN_TRY_ASSIGN(states_,
                    ImagePlane<State>::Create(stack_.memory(), image_.xsize, image_.ysize));
    ZeroFillPlane(&states_);
    if (!paints) return Status::Ok();
    VORN_TRY_ASSIGN(painting_, FloatPlane::Create(stack_.memory(), image_.xsize, image_.ysize));
    ZeroFillPlane(&painting_);
    pixels_ = ManagedVector<PixelPosition>(stack_.memory());
    return Status::Ok();
  }

  // A pixel of an earlier component is already kVisited, so a scan over the image starts each
  // component once.
  bool StartsComponent(PixelPosition p) { return !background_.Contains(p) && At(p) == State::kNew; }

  ValueOrStatus<Component> Trace(PixelPosition start) {
    Component component = {{start.x, start.y, 1, 1}, std::nullopt};
    // Paint colours what this list holds, so it must hold the current component alone.
    pixels_.Clear();
    VORN_TRY(stack_.PushBack(start));
    while (!stack_.empty()) {
      const PixelPosition pixel = stack_.back();
      stack_.PopBack();
      // A pixel can be stacked several times while it is still kNew; the later copies are dropped
      // here.
      if (At(pixel) == State::kVisited) continue;
      At(pixel) = State::kVisited;
      component.box = component.box.Including(pixel.x, pixel.y);
      if (!painting_.empty()) VORN_TRY(pixels_.PushBack(pixel));
      VORN_TRY(
          image_.ForEachNeighbour(pixel, [&](PixelPosition p) { return Meet(p, &component); }));
    }
    return component;
  }

  // Gives the last component a random grey in the debug image.
  void Paint() {
    // 23 random bits under the exponent of 1.0 make a float from 1 up to 2. A value of 1.5 gives
    // the grey 0.75; the range starts at 0.5, so glyphs stand out from the zero that fills the
    // rest.
    const float fraction =
        BitCast<float>(0x3F800000u | static_cast<uint32_t>(random_.Next() >> 41));
    for (const PixelPosition p : pixels_) painting_.Row(p.y)[p.x] = 0.5f + 0.5f * (fraction - 1.0f);
  }
  const FloatPlane& painting() const { return painting_; }

 private:
  // kNew must stay the first, as Init sets the states by filling with zeros.
  enum class State : uint8_t { kNew, kStacked, kVisited };

  State& At(PixelPosition p) { return states_.Row(p.y)[p.x]; }

  // Background ends the fill, but its colour is still compared with the first one met. A pixel
  // that is not background joins the component.
  Status Meet(PixelPosition p, Component* component) {
    if (background_.Contains(p)) {
      // The colour is that of the pixel the background was grown from, not of `p` itself.
      const PixelColor color = image_.ColorAt(background_.SourceOf(p));
      if (!component->background) component->background = color;
      if (image_.Distance(color, *component->background) > kSimilarDistance) {
        component->has_uniform_border = false;
      }
      return Status::Ok();
    }
    if (At(p) != State::kNew) return Status::Ok();
    // The order of the visits only decides which background a glyph meets first. Once that is
    // settled no pixel needs stacking twice.
    if (component->background || component->IsTooLarge()) At(p) = State::kStacked;
    return stack_.PushBack(p);
  }

  const SearchedImage& image_;
  const FlatBackground& background_;
  ImagePlane<State> states_;
  ManagedVector<PixelPosition> stack_;

  FloatPlane painting_;
  ManagedVector<PixelPosition> pixels_;
  FixedSeedRandom random_;
};

// Background may be known only through its source, so the last test looks for its colour in the
// image itself, in the box and a margin of 2 around it. One matching pixel is enough.
bool IsGlyph(const SearchedImage& image, const Component& component) {
  if (!component.background || !component.has_uniform_border) return false;
  if (component.IsTooLarge()) return false;
  const Rect around = component.box.Grown(kBackgroundMargin).ClippedTo(image.xsize, image.ysize);
  for (size_t y = around.y0; y < around.y1(); ++y) {
    for (size_t x = around.x0; x < around.x1(); ++x) {
      const PixelColor color = image.ColorAt(PixelPosition::At(x, y));
      if (image.Distance(color, *component.background) <= kSimilarDistance) return true;
    }
  }
  return false;
}

// Every occurrence of a glyph, to be grouped by shape.
class GlyphCollection {
 public:
  GlyphCollection(const SearchedImage& image, const PixelColor& quant_steps)
      : image_(image),
        quant_steps_(quant_steps),
        glyphs_(image.planes.memory()),
        shapes_(image.planes.memory()) {}

  // False when the glyph is too faint to keep.
  ValueOrStatus<bool> Add(const Rect& box, const PixelColor& background) {
    // The samples are appended to shapes_, so its present size is where this glyph's begin.
    const Glyph glyph = {box, background, shapes_.size()};
    // Room for the whole shape is made at once, since the loop appends without checking.
    VORN_TRY(shapes_.Reserve(uint64_t{shapes_.size()} + glyph.ShapeSize()));
    bool has_contrast = false;
    for (size_t c = 0; c < 3; ++c) {
      for (size_t y = box.y0; y < box.y1(); ++y) {
        for (size_t x = box.x0; x < box.x1(); ++x) {
          // Differences beyond the range of int8_t are clamped, so very strong contrasts compare
          // as equal.
          const auto steps = SaturatingCast<int8_t>(Sample(glyph, c, x, y) / quant_steps_[c]);
          // One sample in one channel, 2 steps either way, keeps the glyph.
          has_contrast |= std::abs(steps) >= kMinGlyphContrast;
          shapes_.PushBackReserved(steps);
        }
      }
    }
    if (!has_contrast) {
      // Takes the faint glyph's samples back, so that no stray bytes stay between shapes.
      shapes_.Truncate(glyph.shape_offset);
      return false;
    }
    VORN_TRY(glyphs_.PushBack(glyph));
    return true;
  }

  // One candidate per shape that occurs more than once, with the samples of its leftmost glyph.
  ValueOrStatus<PatchCandidates> RepeatedShapes() {
    // Brings equal shapes together. The position breaks ties, so the result does not depend on how
    // the sort treats equals, and the leftmost glyph comes first in its group.
    std::sort(glyphs_.begin(), glyphs_.end(), [this](const Glyph& a, const Glyph& b) {
      const int order = CompareShapes(a, b);
      return order != 0 ? order < 0 : std::tie(a.box.x0, a.box.y0) < std::tie(b.box.x0, b.box.y0);
    });
    PatchCandidates candidates(glyphs_.memory());
    for (const Glyph* first = glyphs_.begin(); first != glyphs_.end();) {
      const Glyph* end = first + 1;
      while (end != glyphs_.end() && CompareShapes(*first, *end) == 0) ++end;
      // From the sorted shapes A A B C C C this makes a candidate of A and one of C, and drops B.
      if (end - first > 1) {
        VORN_TRY_ASSIGN(PatchCandidate candidate, Merge({first, static_cast<size_t>(end - first)}));
        VORN_TRY(candidates.PushBack(std::move(candidate)));
      }
      first = end;
    }
    return candidates;
  }

 private:
  struct Glyph {
    // Three channels of one byte per sample: a 5 x 7 box takes 105 bytes.
    size_t ShapeSize() const { return 3 * box.xsize * box.ysize; }

    Rect box;
    PixelColor background;
    // An index, not a pointer, as shapes_ may move when it grows.
    size_t shape_offset;
  };

  // Relative to the background, so a glyph can match the same one on another colour.
  float Sample(const Glyph& glyph, size_t c, size_t x, size_t y) const {
    return image_.planes.Row(c, y)[x] - glyph.background[c];
  }

  // Sizes are compared first, so memcmp sees two shapes of equal length. It orders the steps as
  // unsigned bytes, which is enough for grouping.
  int CompareShapes(const Glyph& a, const Glyph& b) const {
    if (a.box.xsize != b.box.xsize) return a.box.xsize < b.box.xsize ? -1 : 1;
    if (a.box.ysize != b.box.ysize) return a.box.ysize < b.box.ysize ? -1 : 1;
    return std::memcmp(&shapes_[a.shape_offset], &shapes_[b.shape_offset], a.ShapeSize());
  }

  // `same` is not empty and is sorted. The exact samples of its first glyph stand for all, so the
  // others may differ from them slightly. The first one's box goes to Create, and the loop adds
  // the positions of the rest.
  ValueOrStatus<PatchCandidate> Merge(Span<const Glyph> same) const {
    const auto sample = [&](size_t c, size_t x, size_t y) { return Sample(same.front(), c, x, y); };
    VORN_TRY_ASSIGN(PatchCandidate candidate,
                    PatchCandidate::Create(glyphs_.memory(), same.front().box, sample));
    for (const Glyph& glyph : same.subspan(1)) {
      VORN_TRY(candidate.positions.PushBack(PixelPosition::At(glyph.box.x0, glyph.box.y0)));
    }
    return candidate;
  }

  const SearchedImage& image_;
  PixelColor quant_steps_;
  ManagedVector<Glyph> glyphs_;
  // The quantised samples of all glyphs, each channel by channel.
  ManagedVector<int8_t> shapes_;
};

Status CollectGlyphs(const SearchedImage& image, const FlatBackground& background,
                     const EncodingParams& params, GlyphCollection* glyphs) {
  ComponentTracer tracer(image, background);
  VORN_TRY(tracer.Init(WantsDebugImages(params)));
  for (size_t y = 0; y < image.ysize; ++y) {
    for (size_t x = 0; x < image.xsize; ++x) {
      if (!tracer.StartsComponent(PixelPosition::At(x, y))) continue;
      VORN_TRY_ASSIGN(const Component component, tracer.Trace(PixelPosition::At(x, y)));
      if (!IsGlyph(image, component)) continue;
      // IsGlyph has made sure that the background is set.
      VORN_TRY_ASSIGN(const bool kept, glyphs->Add(component.box, *component.background));
      // Without debug images the tracer has recorded no pixels, and this paints nothing.
      if (kept) tracer.Paint();
    }
  }
  return DumpPlaneNormalized(params, "ccs", tracer.painting());
}

Status DumpBackground(const SearchedImage& image, const FlatBackground& background, bool is_xyb,
                      const EncodingParams& params) {
  if (!WantsDebugImages(params)) return Status::Ok();
  VORN_TRY(DumpBytePlaneNormalized(params, "is_background", background.mask()));
  VORN_TRY_ASSIGN(FloatImage colors,
                  FloatImage::Create(image.planes.memory(), image.xsize, image.ysize));
  for (size_t y = 0; y < image.ysize; ++y) {
    for (size_t x = 0; x < image.xsize; ++x) {
      const PixelPosition p = PixelPosition::At(x, y);
      // Pixels outside the background are shown as zero in all channels.
      const PixelColor color =
          background.Contains(p) ? image.ColorAt(background.SourceOf(p)) : PixelColor{};
      for (size_t c = 0; c < 3; ++c) colors.Row(c, y)[x] = color[c];
    }
  }
  return is_xyb ? DumpXybImage(params, "background", colors)
                : DumpImage(params, "background", colors);
}

bool HasMarks(const BytePlane& blocks) {
  for (size_t y = 0; y < blocks.ysize(); ++y) {
    // Looks for the byte 1 exactly; another nonzero value would not count as a mark.
    if (std::memchr(blocks.Row(y), 1, blocks.xsize()) != nullptr) return true;
  }
  return false;
}

}  // namespace

ValueOrStatus<PatchCandidates> SearchTextFeatures(const FloatImage& image, size_t xsize,
                                                  size_t ysize, bool is_xyb,
                                                  const EncodingParams& params,
                                                  RunnerHandle runner) {
  // Leaves before any block is examined.
  if (params.patches == Override::kOff) return PatchCandidates();
  const PatchColorModel& model = is_xyb ? kXybModel : kRgbModel;
  const SearchedImage searched = {image, xsize, ysize, model.distance_weights};

  VORN_TRY_ASSIGN(const BytePlane blocks, MarkScreenshotLikeBlocks(searched, runner));
  VORN_TRY(DumpBytePlaneNormalized(params, "screenshot_like", blocks));
  if (!ApplyOverride(params.patches, HasMarks(blocks))) return PatchCandidates();

  VORN_TRY_ASSIGN(const FlatBackground background, FlatBackground::Grow(searched, blocks));
  VORN_TRY(DumpBackground(searched, background, is_xyb, params));

  GlyphCollection glyphs(searched, model.quant_steps);
  VORN_TRY(CollectGlyphs(searched, background, params, &glyphs));
  VORN_TRY_ASSIGN(PatchCandidates candidates, glyphs.RepeatedShapes());
  const auto is_large = [](const PatchCandidate& c) { return c.Area() >= kMinLargestArea; };
  // One shape of 20 pixels keeps the whole list, smaller shapes included; if the largest has 19,
  // all are dropped.
  if (std::none_of(candidates.begin(), candidates.end(), is_large)) candidates.Clear();
  return candidates;
}

}  // namespace vorn
