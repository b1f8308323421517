// Feeds arbitrary bytes to /V's verifier as a picture and holds its verdict
// against the plain full decoder's (tests/support/gif_full_decoder) on every
// input that the block walk accepts: the same line for the first bad image,
// the same "No image" and the same refused header, whatever the number of
// threads, with the verifier fed from the walk's reads as /V runs it. The
// verifier is built here with tiny windows, so that images straddle their
// edges and large ones stream through.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "fuzz_folder.h"
#include "gif_full_decoder.h"
#include "gif_verify.h"
#include "gif_walker.h"
#include "program.h"

namespace {

const char* const folderFiles[] = {"FUZZ.GIF"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterFuzzFolder("gif-verify-fuzz", folderFiles, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFuzzInput(data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  ResetProgramState();
  GifFacts facts;
  PictureDataCheck check;
  try {
    if (WalkGif("FUZZ.GIF", "", facts) != walkDone) return 0;  // /V looks only at walked pictures
    // /V's run, on one thread or several: the verifier fed from the walk's
    // own reads gives its verdict and leaves the walk's facts as they were.
    GifFacts fed;
    const int16_t fedResult = WalkAndVerifyGif("FUZZ.GIF", "", fed, check, size % 3 == 0 ? 1 : 3);
    Check(fedResult == walkDone || fedResult == walkBadHeader);  // the same walk, the signature rule besides
    if (fedResult == walkBadHeader) check.verdict = DataVerdict::BadHeader;
    Check(fed.streamCrc == facts.streamCrc && fed.imageSize == facts.imageSize && fed.brandRecord == facts.brandRecord);
  } catch (const RunFailure&) {
    std::abort();  // no input may make the verifier fail in the file layer
  }
  const FullDecode decode = FullDecodeGif(input);
  Check(decode.verdict != "blocks");  // the walk accepted the blocks
  if (decode.verdict == "header") {
    Check(check.verdict == DataVerdict::BadHeader);
    return 0;
  }
  Check(check.message == decode.verdict);
  Check((check.verdict == DataVerdict::Whole) == decode.verdict.empty());
  Check(check.imageCount == static_cast<int64_t>(decode.images.size()));
  return 0;
}
