// Reads GIF bytes the way a picture viewer does, independently of Vexlo's
// walker: the signature, the screen, every image decoded from its LZW data
// into colours, up to the trailer. Tests use it to show that a picture
// still shows the same pixels after a brand, or after a brand cut short.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decodes GIF LZW data (the textbook decoder, with growing code widths up to
// 12 bits); stops at the end code or when the data runs out. Returns the
// colour indexes.
std::vector<uint8_t> DecodeLzw(const std::string& data, int minCodeSize);

struct DecodedFrame {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  std::string rgb;  // three bytes per pixel, in the order the data gives them
  bool operator==(const DecodedFrame&) const = default;
};

struct DecodedGif {
  std::string error;  // empty when the picture reads to its trailer
  uint16_t width = 0, height = 0;
  std::vector<DecodedFrame> frames;
};

// The frames of the picture. A signature other than GIF87a or GIF89a, an
// unknown block, a stream that ends before its trailer, an image without
// pixels enough or an index outside its colour table is an error; bytes
// after the trailer are not looked at.
DecodedGif DecodeGif(const std::string& bytes);
