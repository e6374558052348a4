// The two records that code a width and a height: of the image, and of its preview.

#pragma once

#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/headers/fields.h"

namespace vorn {

class SizeHeader : public FieldBundle {
 public:
  SizeHeader() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  // Takes the shortest form. Fails for a side that is 0 or does not fit 32 bits.
  Status Set(uint64_t xsize, uint64_t ysize);

  uint32_t XSize() const;
  uint32_t YSize() const;

 private:
  bool small_ = false;
  uint32_t ysize_div8_minus1_ = 0;
  uint32_t ysize_ = 0;
  uint32_t ratio_ = 0;
  uint32_t xsize_div8_minus1_ = 0;
  uint32_t xsize_ = 0;
};

struct PreviewHeader : FieldBundle {
  PreviewHeader() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  uint32_t XSize() const;
  uint32_t YSize() const;

  bool div8 = false;
  uint32_t ysize_div8 = 0;
  uint32_t ysize = 0;
  // 0, or the aspect ratio that gives the width.
  uint32_t ratio = 0;
  uint32_t xsize_div8 = 0;
  uint32_t xsize = 0;
};

}  // namespace vorn
