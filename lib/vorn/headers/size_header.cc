/*
 * Codes a width and a height in few bits: the height comes first, then an aspect ratio, and the
 * width itself only when no ratio yields it. Sides that are multiples of 8 have a form of their
 * own, stored divided by 8. Both AcceptVisitor methods fix the order of the fields, and XSize
 * rests on YSize whenever a ratio is set.
 */
#include "vorn/headers/size_header.h"

namespace vorn {
namespace {

constexpr uint32_t kNumAspectRatios = 7;
constexpr uint32_t kMaxSmallSide = 256;

// `ratio` is 1 to kNumAspectRatios.
uint64_t WidthFromRatio(uint64_t ysize, uint32_t ratio) {
  constexpr struct {
    uint32_t numerator;
    uint32_t denominator;
  } kRatios[kNumAspectRatios] = {{1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}};
  // The division rounds down: a height of 101 at 12:10 gives 1212 / 10 = 121. The product is 64
  // bits wide, so a 32-bit height cannot overflow it.
  return ysize * kRatios[ratio - 1].numerator / kRatios[ratio - 1].denominator;
}

// 0 when none fits.
uint32_t FindAspectRatio(uint64_t xsize, uint64_t ysize) {
  for (uint32_t ratio = 1; ratio <= kNumAspectRatios; ++ratio) {
    // Rounding can make several ratios agree, and the first wins: a 1 by 1 image matches ratios 1
    // to 6 and takes 1.
    if (WidthFromRatio(ysize, ratio) == xsize) return ratio;
  }
  return 0;
}

// Up to 256, side / 8 - 1 is at most 31 and fits its 5 bits.
bool IsSmall(uint64_t side) { return side <= kMaxSmallSide && side % 8 == 0; }

}  // namespace

Status SizeHeader::AcceptVisitor(FieldVisitor& visitor) {
  constexpr U32Coding kSide(BitsOffset(9, 1), BitsOffset(13, 1), BitsOffset(18, 1),
                            BitsOffset(30, 1));
  VORN_TRY(visitor.VisitBool(false, &small_));
  if (visitor.When(small_)) VORN_TRY(visitor.VisitBits(5, 0, &ysize_div8_minus1_));
  if (visitor.When(!small_)) VORN_TRY(visitor.VisitU32(kSide, 1, &ysize_));
  VORN_TRY(visitor.VisitBits(3, 0, &ratio_));
  if (visitor.SkipUnless(ratio_ == 0)) return Status::Ok();
  if (visitor.When(small_)) VORN_TRY(visitor.VisitBits(5, 0, &xsize_div8_minus1_));
  if (visitor.When(!small_)) VORN_TRY(visitor.VisitU32(kSide, 1, &xsize_));
  return Status::Ok();
}

Status SizeHeader::Set(uint64_t xsize, uint64_t ysize) {
  VORN_REQUIRE(xsize != 0 && ysize != 0 && xsize <= UINT32_MAX && ysize <= UINT32_MAX);
  xsize_ = static_cast<uint32_t>(xsize);
  ysize_ = static_cast<uint32_t>(ysize);
  xsize_div8_minus1_ = (xsize_ - 1) / 8;
  ysize_div8_minus1_ = (ysize_ - 1) / 8;
  ratio_ = FindAspectRatio(xsize, ysize);
  // A width that follows from a ratio need not be a multiple of 8: 9 by 8 is small, as 12:10 gives
  // 96 / 10 = 9.
  small_ = IsSmall(ysize) && (ratio_ != 0 || IsSmall(xsize));
  return Status::Ok();
}

uint32_t SizeHeader::XSize() const {
  if (ratio_ != 0) return static_cast<uint32_t>(WidthFromRatio(YSize(), ratio_));
  return small_ ? (xsize_div8_minus1_ + 1) * 8 : xsize_;
}

uint32_t SizeHeader::YSize() const { return small_ ? (ysize_div8_minus1_ + 1) * 8 : ysize_; }

Status PreviewHeader::AcceptVisitor(FieldVisitor& visitor) {
  // Unlike in SizeHeader, the stored eighth is not reduced by 1. In kSide each range starts where
  // the last one ends: 6 bits from 1 reach 64, and the next begins at 65.
  constexpr U32Coding kSideDiv8(Val(16), Val(32), BitsOffset(5, 1), BitsOffset(9, 33));
  constexpr U32Coding kSide(BitsOffset(6, 1), BitsOffset(8, 65), BitsOffset(10, 321),
                            BitsOffset(12, 1345));
  VORN_TRY(visitor.VisitBool(false, &div8));
  if (visitor.When(div8)) VORN_TRY(visitor.VisitU32(kSideDiv8, 1, &ysize_div8));
  if (visitor.When(!div8)) VORN_TRY(visitor.VisitU32(kSide, 1, &ysize));
  VORN_TRY(visitor.VisitBits(3, 0, &ratio));
  if (visitor.SkipUnless(ratio == 0)) return Status::Ok();
  if (visitor.When(div8)) VORN_TRY(visitor.VisitU32(kSideDiv8, 1, &xsize_div8));
  if (visitor.When(!div8)) VORN_TRY(visitor.VisitU32(kSide, 1, &xsize));
  return Status::Ok();
}

uint32_t PreviewHeader::XSize() const {
  if (ratio != 0) return static_cast<uint32_t>(WidthFromRatio(YSize(), ratio));
  return div8 ? xsize_div8 * 8 : xsize;
}

uint32_t PreviewHeader::YSize() const { return div8 ? ysize_div8 * 8 : ysize; }

}  // namespace vorn
