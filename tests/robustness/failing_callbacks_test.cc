// Whichever call of the application's callbacks fails, the codec reports an error.

#include <gtest/gtest.h>
#include <vorn/cms.h>

#include <algorithm>

#include "robustness/sample_decodes.h"
#include "support/sample_encodes.h"
#include "support/serial_runner.h"
#include "support/tracking_memory.h"

namespace vorn::test {
namespace {

template <typename Sample>
Sample Named(const std::vector<Sample>& samples, const std::string& name) {
  // For an unknown name the index is the size of the vector, and at() throws instead of giving a
  // wrong sample.
  const auto has_name = [&](const Sample& sample) { return sample.name == name; };
  return samples.at(std::find_if(samples.begin(), samples.end(), has_name) - samples.begin());
}

// `succeeds` takes a memory manager and a runner.
template <typename Succeeds>
void FailEachRun(const Succeeds& succeeds) {
  // Attempt n fails run n. If the codec makes five runs, attempts 0 to 4 must fail and attempt 5,
  // where no run is left to fail, must succeed and ends the loop.
  for (size_t run = 0;; ++run) {
    TrackingMemory memory;
    SerialRunner runner;
    runner.FailRun(run);
    const bool ok = succeeds(memory.manager(), runner.runner());
    ASSERT_EQ(ok, !runner.has_failed()) << "run " << run;
    // Checked after failures too: the codec must give back all its memory on the error paths as
    // well.
    ASSERT_EQ(memory.live_blocks(), 0u) << "run " << run;
    if (ok) return;
  }
}

TEST(FailingRunner, FailsTheDecode) {
  for (const SampleDecode& sample : SampleDecodes(260, 8)) {
    SCOPED_TRACE(sample.name);
    FailEachRun([&](auto... with) { return sample.Run(with...).has_value(); });
  }
}

TEST(FailingRunner, FailsTheEncode) {
  for (const SampleEncode& sample : SampleEncodes(32, 18)) {
    SCOPED_TRACE(sample.name);
    FailEachRun([&](auto... with) { return sample.Run(with...).ok(); });
  }
}

// Through each of the three frame encoders: the fast one, by regions, and whole.
std::vector<SampleEncode> ChunkedSamples() {
  const std::vector<SampleEncode> all = SampleEncodes(260, 4);
  return {Named(all, "fast_lossless"), Named(all, "lossless_by_regions"),
          Named(all, "lossy_resampled")};
}

// The encoder is destroyed on return, so callers can check afterwards what the source still holds.
bool EncodeChunked(const SampleEncode& sample, PictureSource& source, OutputRecorder& output) {
  const EncoderPtr enc = MakeEncoder();
  const VornEncoderFrameSettings* frame = Configure(enc.get(), sample.picture, sample.settings);
  EXPECT_EQ(VornEncoderSetOutputProcessor(enc.get(), output.Callbacks()), VORN_ENC_SUCCESS);
  return VornEncoderAddChunkedFrame(frame, VORN_TRUE, source.Callbacks()) == VORN_ENC_SUCCESS;
}

TEST(FailingSource, FailsTheEncodeAndGetsItsRegionsBack) {
  for (const SampleEncode& sample : ChunkedSamples()) {
    // From request n on, all requests fail. An encode that makes ten of them, 0 to 9, first
    // succeeds with n = 10, when requests() <= n holds.
    for (int request = 0, ok = false; !ok; ++request) {
      PictureSource source(sample.picture);
      OutputRecorder output(/*can_seek=*/true);
      source.FailFrom(request);
      ok = EncodeChunked(sample, source, output);
      ASSERT_EQ(ok, source.requests() <= request) << sample.name << ", request " << request;
      // Each region that was handed out must be released, whether the encode succeeded or not.
      ASSERT_EQ(source.held_regions(), 0) << sample.name << ", request " << request;
    }
  }
}

TEST(FailingOutputProcessor, FailsTheEncode) {
  for (const SampleEncode& sample : ChunkedSamples()) {
    // Output that can seek and output that cannot are both taken through every failing request.
    for (const bool can_seek : {false, true}) {
      for (size_t request = 0, ok = false; !ok; ++request) {
        PictureSource source(sample.picture);
        OutputRecorder output(can_seek, /*max_buffer=*/600);
        output.FailFrom(request);
        ok = EncodeChunked(sample, source, output);
        ASSERT_EQ(ok, output.requests() <= request) << sample.name << ", request " << request;
      }
    }
  }
}

// The default colour management, but for one call of `init` or `run`.
class FailingCms {
 public:
  // Calls of `init` and `run` share one count from 0, so 0 fails the first `init`.
  explicit FailingCms(size_t failing_call) : calls_left_(failing_call) {}
  // Each state must have been destroyed by now, so the codec has to be gone before this object is.
  ~FailingCms() { EXPECT_EQ(open_states_, 0); }

  bool has_failed() const { return has_failed_; }

  VornCmsInterface Callbacks() {
    VornCmsInterface cms = Real();
    // Only `init` gets this pointer. The other callbacks get the State that Init returns, and pass
    // the real state inside it on to the default functions. The object must not move while the
    // callbacks are in use.
    cms.init_data = this;
    cms.init = [](void* self, auto... setup) {
      return static_cast<FailingCms*>(self)->Init(setup...);
    };
    cms.source_buffer = [](void* state, size_t thread) {
      return Real().source_buffer(static_cast<State*>(state)->real, thread);
    };
    cms.destination_buffer = [](void* state, size_t thread) {
      return Real().destination_buffer(static_cast<State*>(state)->real, thread);
    };
    cms.run = [](void* opaque, auto... row) -> VORN_BOOL {
      const State& state = *static_cast<State*>(opaque);
      // The check comes first, so the call that fails converts nothing.
      return !state.owner->Fails() && Real().run(state.real, row...);
    };
    cms.destroy = [](void* opaque) {
      // Takes back the State that Init allocated, and frees it after the real state is destroyed.
      const std::unique_ptr<State> state(static_cast<State*>(opaque));
      --state->owner->open_states_;
      Real().destroy(state->real);
    };
    return cms;
  }

 private:
  struct State {
    FailingCms* owner;
    void* real;
  };

  static const VornCmsInterface& Real() { return *VornGetDefaultCms(); }

  template <typename... Setup>
  void* Init(Setup... setup) {
    // A failed `init` leaves no state and is not counted as open, so no `destroy` may follow for
    // it.
    if (Fails()) return nullptr;
    ++open_states_;
    return new State{this, Real().init(Real().init_data, setup...)};
  }

  bool Fails() {
    // With failing_call = 2, the calls see 2, 1 and 0, and the third fails. The unsigned count
    // then wraps around to its largest value, so later calls work again.
    const bool fails = calls_left_-- == 0;
    has_failed_ |= fails;
    return fails;
  }

  size_t calls_left_;
  bool has_failed_ = false;
  int open_states_ = 0;
};

template <typename Succeeds>
void FailEachCmsCall(const Succeeds& succeeds) {
  size_t call = 0;
  for (bool ok = false; !ok; ++call) {
    FailingCms cms(call);
    ok = succeeds(cms.Callbacks());
    ASSERT_EQ(ok, !cms.has_failed()) << "call " << call;
  }
  // `call` is raised once more after the success, so it is one more than the calls that the good
  // attempt made. Above 2 means at least two calls, such as an `init` and a `run`.
  EXPECT_GT(call, 2u) << "nothing was converted";
}

TEST(FailingColorManagement, FailsTheDecode) {
  SampleDecode sample = Named(SampleDecodes(8, 8), "preview_and_profile");
  FailEachCmsCall([&](const VornCmsInterface& cms) {
    // The sample keeps only a pointer, which is valid while this function runs and is set anew for
    // each attempt.
    sample.options.cms = &cms;
    return sample.Run().has_value();
  });
}

TEST(FailingColorManagement, FailsTheEncode) {
  const SampleEncode sample = Named(SampleEncodes(8, 8), "lossy_with_profile");
  FailEachCmsCall([&](const VornCmsInterface& cms) {
    const EncoderPtr enc = MakeEncoder();
    VornEncoderFrameSettings* frame = Configure(enc.get(), sample.picture, sample.settings);
    VornEncoderSetCms(enc.get(), cms);
    // Adding the picture must succeed even in the attempts that fail; the error is expected from
    // collecting the output.
    EXPECT_TRUE(AddPicture(frame, sample.picture));
    VornEncoderCloseInput(enc.get());
    return CollectOutput(enc.get()).has_value();
  });
}

TEST(FailingImageOutInit, FailsTheDecodeWithoutFurtherCallbacks) {
  const VornPixelFormat format = {4, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0};
  for (const SampleDecode& sample : SampleDecodes(8, 8)) {
    SCOPED_TRACE(sample.name);
    VornDecoder* dec = VornDecoderCreate(nullptr);
    VornDecoderSubscribeEvents(dec, VORN_DEC_IMAGE_READY);
    VornDecoderSetInput(dec, sample.file.data(), sample.file.size());
    EXPECT_EQ(VornDecoderProcessInput(dec), VORN_DEC_NEEDS_IMAGE_BUFFER);
    // Setting the callbacks succeeds. The null from the first one, the init, must surface in the
    // next VornDecoderProcessInput, and neither of the other two may be called.
    EXPECT_EQ(VornDecoderSetMultithreadedImageOutCallback(
                  dec, &format, [](void*, size_t, size_t) -> void* { return nullptr; },
                  [](auto...) { ADD_FAILURE() << "run"; },
                  [](void*) { ADD_FAILURE() << "destroy"; }, nullptr),
              VORN_DEC_SUCCESS);
    EXPECT_EQ(VornDecoderProcessInput(dec), VORN_DEC_ERROR);
    VornDecoderDestroy(dec);
  }
}

}  // namespace
}  // namespace vorn::test
