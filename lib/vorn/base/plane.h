// Planes of samples: the storage of every two-dimensional array in the codec.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "vorn/base/memory.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"

namespace vorn {

// The row stride of a plane whose width is below 2^32.
uint64_t BytesPerRow(size_t xsize, size_t bytes_per_sample);

// What planes of all sample types have in common.
class PlaneStorage {
 public:
  size_t xsize() const { return layout_.xsize; }
  size_t ysize() const { return layout_.ysize; }
  bool empty() const { return xsize() == 0 || ysize() == 0; }
  size_t allocated_xsize() const { return layout_.allocated_xsize; }
  size_t allocated_ysize() const { return layout_.allocated_ysize; }
  size_t bytes_per_row() const { return layout_.bytes_per_row; }

  // The manager that the plane was created with.
  const VornMemoryManager* memory() const { return layout_.memory; }

  // Changes the visible size; the samples stay where they are. Fails beyond the allocated size.
  Status SetSize(size_t xsize, size_t ysize);

 protected:
  PlaneStorage() = default;
  PlaneStorage(PlaneStorage&& other) noexcept { *this = std::move(other); }
  PlaneStorage& operator=(PlaneStorage&& other) noexcept {
    layout_ = std::exchange(other.layout_, {});
    storage_ = std::move(other.storage_);
    return *this;
  }
  ~PlaneStorage() = default;

  Status Allocate(const VornMemoryManager* memory, size_t xsize, size_t ysize,
                  size_t bytes_per_sample, size_t pre_padding);

  void* RowBytes(size_t y) const {
    VORN_ASSERT(y < allocated_ysize());
    return storage_.data() + y * bytes_per_row();
  }

 private:
  struct Layout {
    size_t xsize = 0;
    size_t ysize = 0;
    size_t allocated_xsize = 0;
    size_t allocated_ysize = 0;
    size_t bytes_per_row = 0;
    const VornMemoryManager* memory = nullptr;
  };

  Layout layout_;
  AlignedBuffer storage_;
};

// Rows start on cache lines and are padded, so that a vector may be loaded or stored at any sample.
template <typename T>
class ImagePlane : public PlaneStorage {
 public:
  using Sample = T;

  // The samples are uninitialised. `pre_padding` more may be accessed in front of row 0.
  static ValueOrStatus<ImagePlane> Create(const VornMemoryManager* memory, size_t xsize,
                                          size_t ysize, size_t pre_padding = 0) {
    ImagePlane plane;
    VORN_TRY(plane.Allocate(memory, xsize, ysize, sizeof(T), pre_padding));
    return plane;
  }

  T* Row(size_t y) { return static_cast<T*>(RowBytes(y)); }
  const T* Row(size_t y) const { return static_cast<const T*>(RowBytes(y)); }

  // The distance between rows, in samples.
  size_t stride() const { return bytes_per_row() / sizeof(T); }
};

inline constexpr size_t kNumColorChannels = 3;

// The three colour channels: planes of one size and stride.
template <typename T>
class ThreePlaneImage {
 public:
  using Sample = T;

  static ValueOrStatus<ThreePlaneImage> Create(const VornMemoryManager* memory, size_t xsize,
                                               size_t ysize) {
    ThreePlaneImage image;
    for (ImagePlane<T>& plane : image) {
      VORN_TRY_ASSIGN(plane, ImagePlane<T>::Create(memory, xsize, ysize));
    }
    return image;
  }

  static ThreePlaneImage FromPlanes(ImagePlane<T> first, ImagePlane<T> second,
                                    ImagePlane<T> third) {
    ThreePlaneImage image;
    image.planes_ = {std::move(first), std::move(second), std::move(third)};
    return image;
  }

  size_t xsize() const { return planes_[0].xsize(); }
  size_t ysize() const { return planes_[0].ysize(); }
  bool empty() const { return planes_[0].empty(); }
  size_t stride() const { return planes_[0].stride(); }
  const VornMemoryManager* memory() const { return planes_[0].memory(); }

  ImagePlane<T>& operator[](size_t c) { return planes_[c]; }
  const ImagePlane<T>& operator[](size_t c) const { return planes_[c]; }
  auto begin() { return planes_.begin(); }
  auto begin() const { return planes_.begin(); }
  auto end() { return planes_.end(); }
  auto end() const { return planes_.end(); }

  T* Row(size_t c, size_t y) { return planes_[c].Row(y); }
  const T* Row(size_t c, size_t y) const { return planes_[c].Row(y); }

  Status SetSize(size_t xsize, size_t ysize) {
    for (ImagePlane<T>& plane : planes_) VORN_TRY(plane.SetSize(xsize, ysize));
    return Status::Ok();
  }

 private:
  std::array<ImagePlane<T>, 3> planes_;
};

using FloatPlane = ImagePlane<float>;
using Int32Plane = ImagePlane<int32_t>;
using BytePlane = ImagePlane<uint8_t>;
using FloatImage = ThreePlaneImage<float>;

template <typename A, typename B>
bool SameSize(const A& a, const B& b) {
  return a.xsize() == b.xsize() && a.ysize() == b.ysize();
}

}  // namespace vorn
