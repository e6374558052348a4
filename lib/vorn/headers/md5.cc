/*
 * Computes the MD5 digest of a message that is completely in memory. Md5 feeds the whole 64-byte
 * blocks straight from the input to AddBlock, then copies the remainder to a local buffer, pads it
 * there and adds the one or two blocks that result. The four state words carry over from block to
 * block and form the digest.
 */
#include "vorn/headers/md5.h"

#include <algorithm>
#include <cstddef>

#include "vorn/base/byte_order.h"

namespace vorn {
namespace {

constexpr size_t kBlockBytes = 64;
constexpr size_t kLengthBytes = 8;

// 2^32 * |sin(i + 1)|.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr uint32_t kRotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

using State = std::array<uint32_t, 4>;

void AddBlock(const uint8_t* block, State& state) {
  // Copies the words, so that `state` still has the old values for the addition at the end.
  auto [a, b, c, d] = state;
  for (size_t i = 0; i < 64; ++i) {
    const size_t round = i / 16;
    const uint32_t mixes[4] = {(b & c) | (~b & d), (d & b) | (~d & c), b ^ c ^ d, c ^ (b | ~d)};
    // The order in which each round reads the block's 16 words, reduced modulo 16 where it is
    // used.
    const size_t words[4] = {i, 5 * i + 1, 3 * i + 5, 7 * i};
    const uint32_t sum =
        a + mixes[round] + kSines[i] + LoadLittleEndian<uint32_t>(block + words[round] % 16 * 4);
    const uint32_t rotation = kRotations[round][i % 4];
    a = d;
    d = c;
    c = b;
    // Rotations run from 4 to 23, so neither shift reaches 32.
    b += sum << rotation | sum >> (32 - rotation);
  }
  state = {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
}

}  // namespace

std::array<uint8_t, 16> Md5(ByteSpan message) {
  State state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const size_t rest = message.size() % kBlockBytes;
  const size_t whole = message.size() - rest;
  for (size_t i = 0; i < whole; i += kBlockBytes) AddBlock(message.data() + i, state);

  // The rest of the message, a 1 bit, zeros, and the length in bits at the end of a block.
  uint8_t tail[2 * kBlockBytes] = {};
  std::copy_n(message.data() + whole, rest, tail);
  tail[rest] = 0x80;
  // The 0x80 byte and the length need 9 bytes: a rest of 55 just fits one block, while 56 takes a
  // second.
  const size_t tail_size = rest < kBlockBytes - kLengthBytes ? kBlockBytes : 2 * kBlockBytes;
  StoreLittleEndian(uint64_t{message.size()} * 8, tail + tail_size - kLengthBytes);
  for (size_t i = 0; i < tail_size; i += kBlockBytes) AddBlock(tail + i, state);

  std::array<uint8_t, 16> digest;
  for (size_t i = 0; i < state.size(); ++i) StoreLittleEndian(state[i], &digest[4 * i]);
  return digest;
}

}  // namespace vorn
