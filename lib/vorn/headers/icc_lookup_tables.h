// The lookup-table tags of generated ICC profiles, for the two cases that a matrix and three tone
// curves cannot express: XYB, and HDR as an ordinary display should show it.

#pragma once

#include "vorn/base/status.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/color_matrices.h"
#include "vorn/headers/icc_writer.h"

namespace vorn {

// An 'mAB ' tag from XYB, scaled to [0, 1], to XYZ.
Status IccPutXybAToB(IccWriter& writer);

// An 'mft1' tag from PQ or HLG to tone-mapped Lab.
Status IccPutHdrAToB(TransferFunction transfer_function, const PrimariesChromaticities& primaries,
                     Chromaticity white, IccWriter& writer);

// An 'mBA ' tag that changes nothing. ICC.1 requires one beside an A-to-B tag.
Status IccPutIdentityBToA(IccWriter& writer);

}  // namespace vorn
