/*
 * Each row is clipped to the image, cut into runs of at most kMaxRun pixels and offered to every
 * output. WriteRun undoes premultiplication and mirrors the samples in scratch memory where
 * needed, then packs them into the application's format. Packed pixels go straight into a buffer
 * if the layout allows it, and otherwise through the thread's scratch to a callback or a copy.
 * ReserveThreadScratch must come before RenderRow, since it opens the callbacks and allocates the
 * scratch that is indexed by thread.
 */
#include "vorn/render/stages/write_output.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vorn/frame/features/row_blending.h"
#include "vorn/render/pixel_packer.h"
#include "vorn/render/thread_scratch.h"

namespace vorn {
namespace {

// The most pixels that are converted, or passed to a callback, at once.
constexpr size_t kMaxRun = 1024;

// Alpha samples for an image without alpha. One run's worth is enough, as each run reads it from
// the start.
constexpr auto kOpaque = [] {
  std::array<float, kMaxRun> ones{};
  for (float& one : ones) one = 1.0f;
  return ones;
}();

// The flips act on stored coordinates; the transposition comes last.
struct Orientation {
  // For example, 6 sets flip_y and transpose: the stored pixel (x, y) first moves to (x, ysize - 1
  // - y), and then to column ysize - 1 - y of row x.
  explicit Orientation(uint32_t exif)
      : flip_x(exif == 2 || exif == 3 || exif == 7 || exif == 8),
        flip_y(exif == 3 || exif == 4 || exif == 6 || exif == 7),
        transpose(exif >= 5 && exif <= 8) {}

  bool flip_x;
  bool flip_y;
  bool transpose;
};

// Pixels in a row, at their place after the flips.
struct Run {
  size_t x;
  size_t y;
  size_t count;
  size_t thread;
};

// One of the application's buffers or sets of callbacks.
class PixelSink {
 public:
  explicit PixelSink(const ImageOutputTarget& target)
      : target_(target),
        packer_(target.format, target.bits_per_sample, target.keeps_nan_payloads) {}

  const PixelPacker& packer() const { return packer_; }

  Status Open(size_t num_threads) {
    // Scratch may be reserved more than once, and each successful init needs its own destroy.
    Close();
    const ImageOutCallbacks& callbacks = target_.callbacks;
    // Without a run callback the target is a plain buffer, which needs no opening.
    if (callbacks.run == nullptr) return Status::Ok();
    run_opaque_ = callbacks.init(callbacks.init_opaque, num_threads, kMaxRun);
    VORN_REQUIRE(run_opaque_ != nullptr);
    return Status::Ok();
  }

  void Close() {
    if (run_opaque_ != nullptr) target_.callbacks.destroy(run_opaque_);
    run_opaque_ = nullptr;
  }

  // Where the run goes in the application's buffer, if its pixels may be put there directly.
  uint8_t* PlaceInBuffer(const Run& run, bool transpose) const {
    // A transposed run is a column in the application's buffer, so its pixels are not adjacent
    // there.
    if (transpose || target_.callbacks.run != nullptr) return nullptr;
    const size_t offset = run.y * target_.stride + run.x * packer_.bytes_per_pixel();
    VORN_ASSERT(offset + run.count * packer_.bytes_per_pixel() <= target_.buffer_size);
    return static_cast<uint8_t*>(target_.buffer) + offset;
  }

  void Deliver(const Run& run, bool transpose, const uint8_t* pixels) const {
    if (!transpose) return DeliverRow(run, pixels);
    // Each pixel becomes a run of its own with x and y swapped, so a transposed run of 1024 pixels
    // makes 1024 calls or copies.
    for (size_t i = 0; i < run.count; ++i) {
      DeliverRow({run.y, run.x + i, 1, run.thread}, pixels + i * packer_.bytes_per_pixel());
    }
  }

 private:
  void DeliverRow(const Run& run, const uint8_t* pixels) const {
    if (target_.callbacks.run != nullptr) {
      return target_.callbacks.run(run_opaque_, run.thread, run.x, run.y, run.count, pixels);
    }
    const size_t offset = run.y * target_.stride + run.x * packer_.bytes_per_pixel();
    const size_t size = run.count * packer_.bytes_per_pixel();
    VORN_ASSERT(offset + size <= target_.buffer_size);
    std::memcpy(static_cast<uint8_t*>(target_.buffer) + offset, pixels, size);
  }

  ImageOutputTarget target_;
  PixelPacker packer_;
  // Sinks are copied only while this is null, in the constructor of the stage. Copies made after
  // Open would both destroy the same state.
  void* run_opaque_ = nullptr;
};

class StageWriteOutput final : public RenderStage {
 public:
  StageWriteOutput(const VornMemoryManager* memory, const ImageOutput& output,
                   std::optional<size_t> alpha);

  ~StageWriteOutput() override {
    for (Output& output : outputs_) output.sink.Close();
  }

  const char* Name() const override { return "WritePixelCB"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < is_read_.size() && is_read_[channel] ? StageChannelUse::kReadOnly
                                                          : StageChannelUse::kNotUsed;
  }

  // The constructor cannot return an error, so an unusable format or a missing main output is
  // reported here.
  Status InitStatus() const override {
    for (const Output& output : outputs_) VORN_REQUIRE(output.sink.packer().IsUsable());
    VORN_REQUIRE(has_main_output_);
    return Status::Ok();
  }

  Status AcceptInputSizes(Span<const ChannelSize> sizes) override {
    // The size of is_read_ is one more than the highest channel read, so this keeps the row
    // lookups in RenderRow within bounds.
    VORN_REQUIRE(is_read_.size() <= sizes.size());
    return Status::Ok();
  }

  Status ReserveThreadScratch(size_t num_threads, size_t max_xsize) override;
  Status RenderRow(StageRows rows, const RowSegment& segment) override;

 private:
  // Stands for the alpha of an image that has none.
  static constexpr size_t kOpaqueChannel = SIZE_MAX;

  struct Output {
    PixelSink sink;
    // The pipeline's channel for each of the sink's.
    std::array<size_t, PixelPacker::kMaxChannels> channels;
    bool unpremultiply;
  };

  void AddOutput(const Output& output);
  float* CopyToScratch(const float* source, size_t slot, const Run& run);
  PixelPacker::Sources Unpremultiply(const PixelPacker::Sources& sources, size_t num_channels,
                                     const Run& run);
  void WriteRun(const Output& output, PixelPacker::Sources sources, const Run& run);

  // The size as stored, before any transposition, because segments and flips use those
  // coordinates.
  const ChannelSize size_;
  const Orientation orientation_;
  const bool has_main_output_;
  std::vector<Output> outputs_;
  // By channel.
  std::vector<bool> is_read_;
  // For samples that must be changed on the way, since the rows are not ours.
  ThreadScratch<float> samples_;
  ThreadScratch<uint8_t> pixels_;
};

StageWriteOutput::StageWriteOutput(const VornMemoryManager* memory, const ImageOutput& output,
                                   std::optional<size_t> alpha)
    : size_{output.xsize, output.ysize},
      orientation_(output.orientation),
      has_main_output_(output.main.IsPresent()),
      samples_(memory),
      pixels_(memory) {
  const size_t alpha_channel = alpha ? kNumColorChannels + *alpha : kOpaqueChannel;
  const uint32_t num_channels = output.main.format.num_channels;
  const bool writes_alpha = num_channels % 2 == 0;
  // Only the first num_channels entries count: gray with alpha reads {0, alpha}, RGB {0, 1, 2} and
  // RGBA {0, 1, 2, alpha}. The main output is added even if absent, so that it is always
  // outputs_.front().
  AddOutput({PixelSink(output.main),
             {0, num_channels == 2 ? alpha_channel : 1, 2, alpha_channel},
             output.unpremultiply_alpha && writes_alpha && alpha});

  for (size_t i = 0; i < output.extra.size(); ++i) {
    ImageOutputTarget target = output.extra[i];
    target.format.num_channels = 1;
    // The channel comes from the position in output.extra, so skipping an absent target does not
    // shift those after it.
    if (target.IsPresent()) AddOutput({PixelSink(target), {kNumColorChannels + i}, false});
  }
}

void StageWriteOutput::AddOutput(const Output& output) {
  outputs_.push_back(output);
  // The output has been stored all the same, for InitStatus to find.
  if (!output.sink.packer().IsUsable()) return;
  for (size_t i = 0; i < output.sink.packer().num_channels(); ++i) {
    const size_t channel = output.channels[i];
    if (channel == kOpaqueChannel) continue;
    is_read_.resize(std::max(is_read_.size(), channel + 1));
    is_read_[channel] = true;
  }
}

Status StageWriteOutput::ReserveThreadScratch(size_t num_threads, size_t /*max_xsize*/) {
  for (Output& output : outputs_) VORN_TRY(output.sink.Open(num_threads));
  // Only mirroring and unpremultiplying call CopyToScratch, and only the main output can ask for
  // the latter. Runs are capped at kMaxRun, so the width of the rows does not matter.
  if (orientation_.flip_x || outputs_.front().unpremultiply) {
    VORN_TRY(samples_.Reserve(num_threads, PixelPacker::kMaxChannels * kMaxRun));
  }
  return pixels_.Reserve(num_threads,
                         kMaxRun * PixelPacker::kMaxBytesPerPixel + PixelPacker::kOverrunBytes);
}

Status StageWriteOutput::RenderRow(StageRows rows, const RowSegment& segment) {
  // Segments can reach past the image. This test must precede the subtraction below, which would
  // wrap around for an x beyond the edge.
  if (segment.x >= size_.xsize || segment.y >= size_.ysize) return Status::Ok();
  const size_t xsize = std::min(segment.xsize, size_.xsize - segment.x);
  const size_t y = orientation_.flip_y ? size_.ysize - 1 - segment.y : segment.y;

  for (size_t offset = 0; offset < xsize; offset += kMaxRun) {
    const size_t count = std::min(xsize - offset, kMaxRun);
    const size_t x = segment.x + offset;
    // When mirrored, a run starts where its last pixel lands. In a row of 3000, the run at 0 of
    // 1024 pixels goes to 1976, and the one at 2048 of 952 pixels to 0.
    const Run run = {orientation_.flip_x ? size_.xsize - count - x : x, y, count, segment.thread};
    for (const Output& output : outputs_) {
      PixelPacker::Sources sources{};
      for (size_t i = 0; i < output.sink.packer().num_channels(); ++i) {
        const size_t channel = output.channels[i];
        sources[i] = channel == kOpaqueChannel ? kOpaque.data() : rows[channel].In() + offset;
      }
      WriteRun(output, sources, run);
    }
  }
  return Status::Ok();
}

float* StageWriteOutput::CopyToScratch(const float* source, size_t slot, const Run& run) {
  float* const copy = samples_.ForThread(run.thread) + slot * kMaxRun;
  // After Unpremultiply the colour samples are already in their slots and must be kept.
  if (copy != source) std::copy_n(source, run.count, copy);
  return copy;
}

PixelPacker::Sources StageWriteOutput::Unpremultiply(const PixelPacker::Sources& sources,
                                                     size_t num_channels, const Run& run) {
  const bool is_gray = num_channels == 2;
  std::array<float*, kNumColorChannels> color;
  // UnpremultiplyRow takes three colours, so gray is copied to all three slots and only the first
  // result is used.
  for (size_t c = 0; c < color.size(); ++c)
    color[c] = CopyToScratch(sources[is_gray ? 0 : c], c, run);
  const float* const alpha = sources[num_channels - 1];
  UnpremultiplyRow(color[0], color[1], color[2], alpha, run.count);
  return {color[0], is_gray ? alpha : color[1], color[2], alpha};
}

void StageWriteOutput::WriteRun(const Output& output, PixelPacker::Sources sources,
                                const Run& run) {
  const PixelPacker& packer = output.sink.packer();
  // This has to precede the mirroring, which for gray puts alpha in slot 1, where Unpremultiply
  // would overwrite it with a copy of the gray samples.
  if (output.unpremultiply) sources = Unpremultiply(sources, packer.num_channels(), run);
  if (orientation_.flip_x) {
    for (size_t i = 0; i < packer.num_channels(); ++i) {
      float* const copy = CopyToScratch(sources[i], i, run);
      std::reverse(copy, copy + run.count);
      sources[i] = copy;
    }
  }
  uint8_t* const pixels = pixels_.ForThread(run.thread);
  uint8_t* const place = output.sink.PlaceInBuffer(run, orientation_.transpose);
  if (place == nullptr) {
    packer.Pack(sources, run.count, run.x, run.y, pixels);
    return output.sink.Deliver(run, orientation_.transpose, pixels);
  }
  // The packer writes whole vectors, so the last pixels take a detour lest it write beyond them.
  const size_t fit = packer.PixelsThatFit(run.count);
  packer.Pack(sources, fit, run.x, run.y, place);
  if (fit == run.count) return;
  for (size_t i = 0; i < packer.num_channels(); ++i) sources[i] += fit;
  // The rest is packed in scratch, where there is room for the overrun, and exactly its own bytes
  // are copied. Its position continues at run.x + fit.
  packer.Pack(sources, run.count - fit, run.x + fit, run.y, pixels);
  std::memcpy(place + fit * packer.bytes_per_pixel(), pixels,
              (run.count - fit) * packer.bytes_per_pixel());
}

}  // namespace

std::unique_ptr<RenderStage> MakeStageWriteOutput(const VornMemoryManager* memory,
                                                  const ImageOutput& output,
                                                  std::optional<size_t> alpha) {
  return std::make_unique<StageWriteOutput>(memory, output, alpha);
}

}  // namespace vorn
