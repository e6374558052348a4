/* Calls the README's two functions, and touches the other two libraries. */

#include <string.h>
#include <vorn/cms.h>
#include <vorn/thread_parallel_runner.h>

#include "readme_snippets.h"

int main(void) {
  const uint8_t pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7};
  uint8_t file[1024];
  const size_t size = EncodeRgb(pixels, 2, 2, file, sizeof(file));
  VornBasicInfo info;
  uint8_t* decoded = DecodeRgb(file, size, &info);
  /* The order matters: after a failed decode the null test stops the expression before info or the
     pixels are read. The comparison is exact, so the file has to be lossless. */
  const int same =
      decoded != NULL && info.xsize == 2 && memcmp(decoded, pixels, sizeof(pixels)) == 0;
  free(decoded);
  VornThreadParallelRunnerDestroy(VornThreadParallelRunnerCreate(NULL, 2));
  return same && VornGetDefaultCms() != NULL ? EXIT_SUCCESS : EXIT_FAILURE;
}
