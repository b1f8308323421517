// The fixed bytes of the GIF format that the walker and the picture decoder
// both read: the header's length, the block introducers and the extension
// labels, and the lengths of the blocks of fixed size.
#pragma once

constexpr int headerLength = 13;
constexpr int introducerExtension = 0x21;
constexpr int introducerImage = 0x2C;
constexpr int introducerTrailer = 0x3B;
constexpr int labelComment = 0xFE;
constexpr int labelGraphicControl = 0xF9;
constexpr int labelPlainText = 0x01;
constexpr int labelApplication = 0xFF;
constexpr int graphicControlLength = 8;    // 0x21 0xF9, size 4, four bytes, 0
constexpr int imageDescriptorLength = 10;  // the introducer and nine more bytes
constexpr int mostSubBlockData = 255;
