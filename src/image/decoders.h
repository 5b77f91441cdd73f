// SPDX-License-Identifier: Apache-2.0
// Entry points of the individual decoders, one file each. JPEG, PNG, TIFF,
// JP2 and JPC exist only in a build with the picture libraries, WMF only in
// one with libwmf: code that is not part of those calls them through the
// registry (FindDecoder), which knows whether the build has them.
#pragma once

#include "image/decoder.h"

namespace varnoka {

DecodeResult DecodeBmp(const DecodeInput& input, Picture& out);
DecodeResult DecodeJpeg(const DecodeInput& input, Picture& out);
DecodeResult DecodeIco(const DecodeInput& input, Picture& out);
DecodeResult DecodeGif(const DecodeInput& input, Picture& out);
DecodeResult DecodePng(const DecodeInput& input, Picture& out);
DecodeResult DecodeTiff(const DecodeInput& input, Picture& out);
// "II*\0", "MM\0*" and their BigTIFF forms.
bool HasTiffSignature(const DecodeInput& input);
DecodeResult DecodeTga(const DecodeInput& input, Picture& out);
DecodeResult DecodePcx(const DecodeInput& input, Picture& out);
DecodeResult DecodeWbmp(const DecodeInput& input, Picture& out);
DecodeResult DecodeWmf(const DecodeInput& input, Picture& out);
DecodeResult DecodeJp2(const DecodeInput& input, Picture& out);
DecodeResult DecodeJpc(const DecodeInput& input, Picture& out);
DecodeResult DecodePgx(const DecodeInput& input, Picture& out);
DecodeResult DecodePnm(const DecodeInput& input, Picture& out);
DecodeResult DecodeSunRaster(const DecodeInput& input, Picture& out);

}  // namespace varnoka
