// The lines that the encoder writes to the platform's log.

#include <gmock/gmock.h>
#include <syslog.h>

#include <string>

#include "support/encode_image.h"
#include "support/tracking_memory.h"
#include "vorn/encoder/brotli_compression.h"

namespace vorn::test {
namespace {

using testing::HasSubstr;

// LOG_PERROR makes syslog copy each message to stderr, where the test can capture it.
template <typename Action>
std::string LogOf(const Action& action) {
  openlog("test", LOG_PERROR, LOG_USER);
  testing::internal::CaptureStderr();
  action();
  // Opening the log once more without LOG_PERROR ends the copying. Closing alone need not reset
  // the option.
  openlog("test", 0, LOG_USER);
  closelog();
  return testing::internal::GetCapturedStderr();
}

TEST(EncoderLog, ExplainsRefusedDepths) {
  const EncoderPtr enc = MakeEncoder();
  // The same encoder serves every call, so a refused depth must not spoil the next attempt.
  const auto describe = [&](uint32_t bits, uint32_t exp_bits) {
    VornBasicInfo info = BasicInfoOf(Picture(1, 1, 3), /*xyb=*/false);
    info.bits_per_sample = bits;
    info.exp_bits = exp_bits;
    return LogOf([&] { VornEncoderSetBasicInfo(enc.get(), &info); });
  };
  // 24 bits is the deepest integer format accepted, and it logs nothing. One bit more is refused.
  EXPECT_EQ(describe(24, 0), "");
  EXPECT_THAT(describe(25, 0),
              HasSubstr("libvorn: lib/vorn/encode:605: Invalid value for bits_per_sample\n"));
  EXPECT_THAT(describe(32, 9), HasSubstr("lib/vorn/encode:612: Invalid float description: bits per "
                                         "sample = 32, exp bits = 9\n"));

  const VornBitDepth depth = {VORN_BIT_DEPTH_EXPLICIT, 8, 0};
  VornEncoderFrameSettings* const frame = VornEncoderFrameSettingsCreate(enc.get(), nullptr);
  EXPECT_THAT(LogOf([&] { VornEncoderSetFrameBitDepth(frame, &depth); }),
              HasSubstr("lib/vorn/encode:2676: Only VORN_BIT_DEPTH_FROM_PIXEL_FORMAT and "
                        "VORN_BIT_DEPTH_FROM_CODESTREAM is implemented for input buffers.\n"));
}

TEST(EncoderLog, NamesTheAllocationThatCompressionLacked) {
  // Gives the log of a compression whose allocation number `call`, counted from 0, is refused. The
  // first two allocations have different messages, which tells them apart in the log. The memory
  // is new each time, so the count starts afresh.
  const auto compress_failing = [](size_t call) {
    const uint8_t content[100] = {};
    TrackingMemory memory;
    memory.FailCall(call);
    return LogOf([&] { EXPECT_FALSE(BrotliCompress(memory.manager(), content, 4).ok()); });
  };
  EXPECT_THAT(compress_failing(0),
              HasSubstr("lib/vorn/encode:493: Initialization of PaddedBytes failed\n"));
  EXPECT_THAT(compress_failing(1),
              HasSubstr("lib/vorn/encode:513: resizing of PaddedBytes failed\n"));
}

}  // namespace
}  // namespace vorn::test
