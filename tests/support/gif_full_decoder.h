// The plain full decoder that holds /V's verdicts to account: every image's
// LZW data decoded the textbook way (prefix and suffix tables, each string
// written out pixel by pixel) into the image's palette indexes, with the
// faults named in the same words as Vexlo names them. It shares nothing with
// the verifier, which only counts string lengths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FullImage {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int minCodeSize = 0;
  int64_t dataOffset = 0;        // the file offset of the first sub-block size byte
  std::vector<uint8_t> indexes;  // in the order the data gives them, at most width x height
};

struct FullDecode {
  // "" when every image decodes whole; "header" for a signature other than
  // GIF87a or GIF89a; "blocks" for a stream the block walk would refuse;
  // else Vexlo's line: "Image N of M ends P pixels short!", "Image N of M
  // has an invalid code at byte B!", "Image N of M has LZW code size S!",
  // "No image in the file!".
  std::string verdict;
  std::vector<FullImage> images;  // every image, the bad ones as far as they decode
};

FullDecode FullDecodeGif(const std::string& bytes);

// The rows of an interlaced image in the order its data gives them: every
// 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<int> InterlacedRowOrder(int height);
