// Measures the heap of the whole process, so that nothing a codec allocates goes uncounted.

#pragma once

#include <cstddef>
#include <functional>

namespace bench {

// Keeps freed memory in the process. First touching a page can cost more than coding its pixels,
// and would otherwise be measured in place of the codecs.
void KeepHeapWarm();

// The most bytes that were allocated at once during `work`, beyond those allocated before it.
size_t PeakHeapBytes(const std::function<void()>& work);

}  // namespace bench
