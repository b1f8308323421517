// Builds GIF bytes piece by piece, so that every test spells out the bytes it
// depends on. Each function returns the bytes of one piece; a test joins them
// with "+" in file order:
//
//   GifHeader("GIF89a", 2, 2, ScreenFlags(true, 1)) + ColourTable(1) +
//   CommentBlock({"hello"}) + TinyImage(2, 2) + GifTrailer()
//
// Nothing here checks that the pieces make a valid stream: damaged streams
// are made the same way, by leaving pieces out or cutting the result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using GifBytes = std::string;

// --- Header and colour tables -------------------------------------------

// The packed byte of the logical screen descriptor: bit 7 global colour table,
// bits 4-6 colour resolution, bit 3 sort flag, bits 0-2 table size n
// (2^(n+1) colours).
uint8_t ScreenFlags(bool globalTable, int sizeBits, bool sorted = false, int colourResolution = 7);
// The 13 bytes of signature and logical screen descriptor. The signature is
// written as given (any length, so broken ones can be made too).
GifBytes GifHeader(const std::string& signature, uint16_t width, uint16_t height, uint8_t flags, uint8_t background = 0,
                   uint8_t aspect = 0);
// 3 * 2^(sizeBits+1) bytes of a grey ramp (entry i = i, i, i modulo 256).
GifBytes ColourTable(int sizeBits);
// 3 * 2^(sizeBits+1) bytes counting up: 0, 1, 2 ... modulo 256 (entry i is
// 3i, 3i + 1, 3i + 2), the table of the benchmarks' animations.
GifBytes ByteRampTable(int sizeBits);

// --- Sub-blocks and extensions --------------------------------------------

// One data sub-block: the size byte, then the data (1..255 bytes; longer data
// is written with its size byte cut to 8 bits, to make damaged files).
GifBytes SubBlock(const std::string& data);
// Each piece as one sub-block, then the 0 terminator.
GifBytes SubBlocks(const std::vector<std::string>& pieces);
// Data split into sub-blocks of at most 255 bytes, then the 0 terminator.
GifBytes DataSubBlocks(const std::string& data);

constexpr uint8_t labelPlainText = 0x01;
constexpr uint8_t labelGraphicControl = 0xF9;
constexpr uint8_t labelComment = 0xFE;
constexpr uint8_t labelApplication = 0xFF;

// 0x21, the label, each piece as one sub-block, 0x00.
GifBytes ExtensionBlock(uint8_t label, const std::vector<std::string>& pieces);
// A comment extension with the pieces as its sub-blocks.
GifBytes CommentBlock(const std::vector<std::string>& pieces);
// A graphic control extension: [4] flags, delay (1/100 s), transparent index.
GifBytes GraphicControlBlock(uint16_t delay = 0, uint8_t flags = 0, uint8_t transparentIndex = 0);
// An application extension: [11] identifier + authentication code, then the
// data pieces as sub-blocks.
GifBytes ApplicationBlock(const std::string& identifier, const std::vector<std::string>& pieces);
// The looping application block of animations: NETSCAPE2.0, [3] 1, loops.
GifBytes LoopingBlock(uint16_t loops = 0);
// A plain text extension: [12] grid and cell description, then the text pieces.
GifBytes PlainTextBlock(const std::vector<std::string>& pieces);

// --- Images ---------------------------------------------------------------

// The packed byte of an image descriptor: bit 7 local colour table, bit 6
// interlace, bits 0-2 table size m.
uint8_t ImageFlags(bool localTable, int sizeBits, bool interlaced = false);
// The 10 bytes of an image descriptor, introducer 0x2C first.
GifBytes ImageDescriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t flags);
// A whole image: descriptor, the local table (pass "" for none; its size
// must match flags), the LZW minimum code size byte and the data pieces as
// sub-blocks (with the 0 terminator).
GifBytes ImageBlock(uint16_t width, uint16_t height, uint8_t flags, const GifBytes& localTable, uint8_t minCodeSize,
                    const std::vector<std::string>& pieces);
// Valid LZW data for the given colour indexes: a clear code, the indexes as
// literal codes with a clear code whenever the code width would grow (or
// every literalsPerClear literals, when that is given and fewer), then the
// end code. minCodeSize 2..8; every index must be below 2^minCodeSize.
std::string LzwData(const std::vector<uint8_t>& indexes, int minCodeSize, int literalsPerClear = 0);
// A real decodable image at 0,0 of width x height pixels, colour index
// (x + y) modulo 2^minCodeSize, without a local colour table unless
// localTableBits >= 0 (then a table of that size and minCodeSize at least
// localTableBits + 1).
GifBytes TinyImage(uint16_t width, uint16_t height, int minCodeSize = 2, int localTableBits = -1);

// An image at 0,0 without a local colour table: the descriptor, the LZW
// minimum code size byte, then the data in sub-blocks of 255 bytes and the
// 0 terminator.
GifBytes ImageWithData(uint16_t width, uint16_t height, uint8_t minCodeSize, const std::string& data);
// The 0x3B trailer.
GifBytes GifTrailer();

// A complete small picture: GIF89a (or the signature given), width x height,
// a global table of 4 colours, one TinyImage, the trailer.
GifBytes SimpleGif(uint16_t width = 4, uint16_t height = 2, const std::string& signature = "GIF89a");

// A 4 x 2 picture of exactly `length` bytes (at least 49): header, a
// 4-colour global table, a TinyImage, a comment of 'x' bytes that pads it,
// the trailer.
GifBytes GifOfLength(size_t length, const std::string& signature = "GIF87a");

// The picture of samples/WELCOME.GIF, the one tools/try-vexlo brands a copy
// of: a 96 x 48 GIF87a with a 16-colour palette, a comment "Welcome to the
// board!" and diagonal colour bands in literal codes, so any decoder reads it.
GifBytes WelcomeGif();
// The standard CRC-32 of the bytes as eight upper-case hexadecimal digits,
// worked out bit by bit: an independent check of the CRC lines.
std::string ReferenceCrcText(const std::string& bytes);

// --- Brand blocks ---------------------------------------------------------

struct BrandFields {
  std::string tag = "VX12";
  std::string crcText = "0123ABCD";
  std::string gifName = "PIC.GIF";
  std::string resolutionText = "4x2x4";
  std::string boardName = "Unnamed BBS";
  std::string dateText = "03-07-1993";
  // Each line becomes one sub-block: the line exactly as given, then CR LF.
  std::vector<std::string> descriptionLines;
};

// The comment block that the brand writer appends (without the new trailer):
// 0x21 0xFE, [4] tag, [n] crc text, [4] CR LF CR LF, [n] "Name: " name CR LF,
// [n] "Rez : " resolution CR LF, [n] "From: " board CR LF, [18] "Date: " date
// CR LF, [8] "DIG:" CR LF CR LF, one sub-block per description line, [2] CR LF,
// 0x00.
GifBytes BrandBlock(const BrandFields& fields);
