/*
 * Derives coding contexts and predictions for ICC profiles from what is already known, so that a
 * reader and a writer passing the same input get the same answers. IccByteContext works on the
 * stream, the other functions on the profile's header, tag table and number tables. The header
 * prediction starts from fixed defaults and is sharpened as header bytes become known.
 */
#include "vorn/entropy/icc_stream_format.h"

#include <algorithm>
#include <string_view>

#include "vorn/base/byte_order.h"

namespace vorn {
namespace {

bool IsLetter(uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
bool IsNumeric(uint8_t byte) { return (byte >= '0' && byte <= '9') || byte == '.' || byte == ','; }

constexpr uint32_t kNumPreviousByteKinds = 8;

uint32_t KindOfPreviousByte(uint8_t byte) {
  if (IsLetter(byte)) return 0;
  if (IsNumeric(byte)) return 1;
  if (byte == 0) return 2;
  if (byte == 1) return 3;
  if (byte < 16) return 4;
  if (byte == 255) return 6;
  return byte > 240 ? 5 : 7;
}

uint32_t KindOfByteBeforeThat(uint8_t byte) {
  if (IsLetter(byte)) return 0;
  if (IsNumeric(byte)) return 1;
  if (byte < 16) return 2;
  return byte > 240 ? 3 : 4;
}

uint32_t LoadNumber(const uint8_t* bytes, size_t width) {
  uint32_t number = 0;
  for (size_t i = 0; i < width; ++i) number = number << 8 | bytes[i];
  return number;
}

// Offsets of header fields.
constexpr size_t kCmmType = 4;
constexpr size_t kVersion = 8;
constexpr size_t kClassAndSpaces = 12;
constexpr size_t kSignature = 36;
constexpr size_t kPlatform = 40;
constexpr size_t kIlluminant = 68;
constexpr size_t kCreator = 80;

void PutText(std::string_view text, size_t offset, IccHeader* header) {
  std::copy(text.begin(), text.end(), header->begin() + offset);
}

}  // namespace

// Both kinds form one index: a zero byte followed by 'a' gives 1 + 0 + 8 * 2 = 17, and the largest
// is 1 + 7 + 8 * 4 = 40, the last of the kNumIccContexts.
uint32_t IccByteContext(const uint8_t* stream, size_t position) {
  if (position <= kIccHeaderSize) return 0;
  return 1 + KindOfPreviousByte(stream[position - 1]) +
         kNumPreviousByteKinds * KindOfByteBeforeThat(stream[position - 2]);
}

// Guesses that the content directly follows the previous tag's, so after start 240 and size 20
// comes start 260.
IccTagEntry PredictIccTagEntry(IccName name, const IccTagEntry& previous) {
  constexpr IccName kXyzTags[] = {MakeIccName("rXYZ"), MakeIccName("gXYZ"), MakeIccName("bXYZ"),
                                  MakeIccName("kXYZ"), MakeIccName("wtpt"), MakeIccName("bkpt"),
                                  MakeIccName("lumi")};
  const bool is_xyz = std::count(std::begin(kXyzTags), std::end(kXyzTags), name) != 0;
  return {name, previous.start + previous.size, is_xyz ? kIccXyzTagSize : previous.size};
}

uint8_t IccPredictValueByte(const uint8_t* table, size_t index,
                            const IccValuePredictor& predictor) {
  // The mask needs a width that is a power of two; at width 2, index 5 is byte 1 of the number at
  // index 4.
  const size_t byte_in_number = index & (predictor.width - 1);
  const uint8_t* const number = table + index - byte_in_number;
  const auto stride = static_cast<size_t>(predictor.stride);
  const auto back = [&](size_t steps) {
    return LoadNumber(number - steps * stride, predictor.width);
  };

  uint32_t prediction = back(1);
  if (predictor.order == 1) prediction = 2 * prediction - back(2);
  // Continues a parabola: 1, 4, 9 gives 27 - 12 + 1 = 16. Unsigned wrapping does not disturb the
  // low bytes, which are all that is used.
  if (predictor.order == 2) prediction = 3 * prediction - 3 * back(2) + back(3);
  return static_cast<uint8_t>(prediction >> 8 * (predictor.width - 1 - byte_in_number));
}

IccHeader IccInitHeaderPrediction(uint32_t profile_size) {
  constexpr uint32_t kD50[] = {0xF6D6, 0x10000, 0xD32D};
  IccHeader header{};
  StoreBigEndian(profile_size, header.data());
  header[kVersion] = 4;
  PutText("mntrRGB XYZ ", kClassAndSpaces, &header);
  PutText("acsp", kSignature, &header);
  for (size_t i = 0; i < 3; ++i) StoreBigEndian(kD50[i], &header[kIlluminant + 4 * i]);
  return header;
}

// The sizes are tested for equality, so a call skipped at one of them loses that guess.
void IccRefineHeaderPrediction(ByteSpan known, IccHeader* header) {
  if (known.size() == kCmmType + 4) std::copy_n(&known[kCmmType], 4, &(*header)[kCreator]);

  // The platform signatures of ICC.1, told apart by their first letters.
  if (known.size() == kPlatform + 1) {
    if (known[kPlatform] == 'A') PutText("PPL", kPlatform + 1, header);
    if (known[kPlatform] == 'M') PutText("SFT", kPlatform + 1, header);
  }
  // Two signatures begin with S, so the second byte must be known before the rest can be filled
  // in.
  if (known.size() == kPlatform + 2 && known[kPlatform] == 'S') {
    if (known[kPlatform + 1] == 'G') PutText("I ", kPlatform + 2, header);
    if (known[kPlatform + 1] == 'U') PutText("NW", kPlatform + 2, header);
  }
}

}  // namespace vorn
