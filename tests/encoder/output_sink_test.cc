/*
 * Writes 200 known bytes into an OutputSink out of order and checks that they come out in order,
 * through buffers of the caller, from the sink's own storage and through processor callbacks. The
 * first three tests share WriteOutOfOrder, which seeks, writes and finalizes, and compare the
 * result with Counting. The last test breaks the rules on purpose, with an overlap and a gap.
 */
#include "vorn/encoder/state/output_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "support/encode_image.h"
#include "support/expect_status.h"

namespace vorn::test {
namespace {

// Each byte equals its own position, so a misplaced one shows up at once.
std::vector<uint8_t> Counting() {
  std::vector<uint8_t> bytes(200);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

// Like a chunked frame inside a box: two nested gaps that are filled last, and a window.
Status WriteOutOfOrder(OutputSink& sink) {
  const std::vector<uint8_t> bytes = Counting();
  const auto write_at = [&](size_t begin, size_t end) {
    VORN_TRY(sink.Seek(begin));
    return sink.Write(ByteSpan(bytes).subspan(begin, end - begin));
  };
  VORN_TRY(write_at(0, 10));
  // Bytes 0 to 9 may be delivered from here on, while everything behind them stays open.
  VORN_TRY(sink.SetFinalizedPosition());
  VORN_TRY(write_at(18, 30));
  VORN_TRY(write_at(70, 160));
  VORN_TRY_ASSIGN(const OutputWindow window, sink.GetBuffer(32, 40));
  std::copy_n(&bytes[160], 32, window.data());
  // Of the 32 bytes copied, 20 count: 160 to 179. The next write begins at 180.
  VORN_TRY(sink.ReleaseBuffer(20));
  VORN_TRY(write_at(180, 200));
  VORN_TRY(write_at(30, 70));
  VORN_TRY(write_at(10, 18));
  // The last write ended at 18, and finalizing there would leave the rest open.
  VORN_TRY(sink.Seek(200));
  return sink.SetFinalizedPosition();
}

TEST(OutputSink, DeliversInOrderIntoBuffersOfAnySize) {
  for (const size_t room : {1, 15, 33, 100, 199, 200, 1000}) {
    OutputSink sink(DefaultMemoryManager());
    std::vector<uint8_t> received, buffer(room);
    uint8_t* next = buffer.data();
    size_t avail = room;
    ASSERT_OK(sink.SetAvailOut(&next, &avail));
    ASSERT_OK(WriteOutOfOrder(sink));
    for (;;) {
      received.insert(received.end(), buffer.data(), next);
      if (!sink.HasPendingOutput()) break;
      // The filler 0xEE is 238, above the largest real byte of 199, so a byte that was counted but
      // not written is noticed.
      buffer.assign(room, 0xEE);
      next = buffer.data();
      avail = room;
      ASSERT_OK(sink.SetAvailOut(&next, &avail));
    }
    EXPECT_EQ(received, Counting()) << room;
  }
}

TEST(OutputSink, KeepsEverythingWithoutADestination) {
  OutputSink sink(DefaultMemoryManager());
  ASSERT_OK(WriteOutOfOrder(sink));
  const PaddedBytes bytes = Must(sink.TakeBytes());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), Counting());
}

TEST(OutputSink, ServesProcessorsAndFailsWheneverOneStops) {
  for (const bool can_seek : {false, true}) {
    for (const size_t max_buffer : {7, 500}) {
      // Lets the callbacks fail from the first request on, then from the second, and so on until
      // the whole sequence gets through. A failure at any point must reach the caller.
      for (size_t failing = 0;; ++failing) {
        OutputRecorder recorder(can_seek, max_buffer);
        recorder.FailFrom(failing);
        OutputSink sink(DefaultMemoryManager());
        sink.SetProcessor(recorder.Callbacks());
        const bool ok = WriteOutOfOrder(sink).ok();
        ASSERT_EQ(ok, recorder.requests() <= failing);
        if (!ok) continue;
        EXPECT_EQ(recorder.bytes(), Counting());
        EXPECT_EQ(recorder.final_position(), 200u);
        EXPECT_ERROR(sink.Seek(199));
        break;
      }
    }
  }
}

TEST(OutputSink, RefusesOverlapsAndUnfilledGaps) {
  const std::vector<uint8_t> bytes = Counting();
  OutputSink sink(DefaultMemoryManager());
  ASSERT_OK(sink.Seek(100));
  ASSERT_OK(sink.Write(bytes));
  ASSERT_OK(sink.Seek(10));
  // Bytes 10 to 209 would run into those already written from 100 on.
  EXPECT_ERROR(sink.Write(bytes));
  // Nothing was ever written to 0 to 9.
  EXPECT_FALSE(sink.TakeBytes().ok());
}

}  // namespace
}  // namespace vorn::test
