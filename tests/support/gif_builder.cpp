// GIF bytes for tests, piece by piece.
#include "gif_builder.h"

namespace {

// Assembles GIF streams as plain strings, from single bytes up to whole pictures. Word and Byte
// encode numbers, low byte first, and SubBlocks frames data for both extensions and images.
// Picture data goes from colour indexes through LzwData and its BitPacker into sub-blocks. The
// functions share no state, so pieces can be joined in any order, and it is the caller who keeps
// flags, tables and code sizes in agreement.
std::string Word(uint16_t value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

std::string Byte(int value) { return std::string(1, static_cast<char>(value & 0xFF)); }

// Packs codes of varying width into bytes, lowest bit first, as GIF does.
struct BitPacker {
  std::string bytes;
  // Bits waiting for a full byte, the oldest lowest; fewer than 8 remain after each PutCode, so a
  // code of 9 bits fits easily.
  uint32_t pending = 0;
  int pendingBits = 0;
};

void PutCode(BitPacker& packer, int code, int width) {
  // Each code goes in above the bits already waiting. The 3-bit codes 4, 0, 1 give 4 + 0 + 64 =
  // 0x44 as the first byte, and one bit stays behind.
  packer.pending |= static_cast<uint32_t>(code) << packer.pendingBits;
  packer.pendingBits += width;
  while (packer.pendingBits >= 8) {
    packer.bytes += Byte(static_cast<int>(packer.pending & 0xFF));
    packer.pending >>= 8;
    packer.pendingBits -= 8;
  }
}

std::string FinishCodes(BitPacker& packer) {
  // The last partial byte is filled up with zero bits.
  if (packer.pendingBits > 0) packer.bytes += Byte(static_cast<int>(packer.pending & 0xFF));
  packer.pending = 0;
  packer.pendingBits = 0;
  return packer.bytes;
}

}  // namespace

uint8_t ScreenFlags(bool globalTable, int sizeBits, bool sorted, int colourResolution) {
  // ScreenFlags(true, 1) gives 0x80 + 0x70 + 1 = 0xF1.
  return static_cast<uint8_t>((globalTable ? 0x80 : 0) | ((colourResolution & 7) << 4) | (sorted ? 0x08 : 0) |
                              (sizeBits & 7));
}

GifBytes GifHeader(const std::string& signature, uint16_t width, uint16_t height, uint8_t flags, uint8_t background,
                   uint8_t aspect) {
  return signature + Word(width) + Word(height) + Byte(flags) + Byte(background) + Byte(aspect);
}

GifBytes ColourTable(int sizeBits) {
  // Masked to three bits like the flags field, so the same sizeBits gives matching flags and
  // table: 1 means 4 entries, or 12 bytes.
  int entries = 1 << ((sizeBits & 7) + 1);
  std::string table;
  for (int i = 0; i < entries; ++i) table += Byte(i) + Byte(i) + Byte(i);
  return table;
}

GifBytes ByteRampTable(int sizeBits) {
  int entries = 1 << ((sizeBits & 7) + 1);
  std::string table;
  for (int i = 0; i < 3 * entries; ++i) table += Byte(i);
  return table;
}

// An empty piece becomes a lone 0 byte, which a reader takes for the terminator; 300 bytes get the
// size byte 44.
GifBytes SubBlock(const std::string& data) { return Byte(static_cast<int>(data.size())) + data; }

GifBytes SubBlocks(const std::vector<std::string>& pieces) {
  std::string bytes;
  for (const std::string& piece : pieces) bytes += SubBlock(piece);
  return bytes + Byte(0);
}

GifBytes DataSubBlocks(const std::string& data) {
  std::vector<std::string> pieces;
  // 600 bytes become pieces of 255, 255 and 90; empty data leaves only the terminator.
  for (size_t at = 0; at < data.size(); at += 255) pieces.push_back(data.substr(at, 255));
  return SubBlocks(pieces);
}

GifBytes ExtensionBlock(uint8_t label, const std::vector<std::string>& pieces) {
  return Byte(0x21) + Byte(label) + SubBlocks(pieces);
}

GifBytes CommentBlock(const std::vector<std::string>& pieces) { return ExtensionBlock(labelComment, pieces); }

GifBytes GraphicControlBlock(uint16_t delay, uint8_t flags, uint8_t transparentIndex) {
  // A delay of 5 with the defaults gives 21 F9 04 00 05 00 00 00, the last byte being the
  // terminator.
  return ExtensionBlock(labelGraphicControl, {Byte(flags) + Word(delay) + Byte(transparentIndex)});
}

GifBytes ApplicationBlock(const std::string& identifier, const std::vector<std::string>& pieces) {
  std::vector<std::string> all{identifier};
  all.insert(all.end(), pieces.begin(), pieces.end());
  return ExtensionBlock(labelApplication, all);
}

GifBytes LoopingBlock(uint16_t loops) { return ApplicationBlock("NETSCAPE2.0", {Byte(1) + Word(loops)}); }

GifBytes PlainTextBlock(const std::vector<std::string>& pieces) {
  // Grid at 0,0 of 32 x 8 pixels, cells of 8 x 8, foreground 1, background 0.
  std::string grid = Word(0) + Word(0) + Word(32) + Word(8) + Byte(8) + Byte(8) + Byte(1) + Byte(0);
  std::vector<std::string> all{grid};
  all.insert(all.end(), pieces.begin(), pieces.end());
  return ExtensionBlock(labelPlainText, all);
}

uint8_t ImageFlags(bool localTable, int sizeBits, bool interlaced) {
  return static_cast<uint8_t>((localTable ? 0x80 : 0) | (interlaced ? 0x40 : 0) | (sizeBits & 7));
}

GifBytes ImageDescriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t flags) {
  return Byte(0x2C) + Word(left) + Word(top) + Word(width) + Word(height) + Byte(flags);
}

GifBytes ImageBlock(uint16_t width, uint16_t height, uint8_t flags, const GifBytes& localTable, uint8_t minCodeSize,
                    const std::vector<std::string>& pieces) {
  return ImageDescriptor(0, 0, width, height, flags) + localTable + Byte(minCodeSize) + SubBlocks(pieces);
}

// Every literal after the first one behind a clear code makes the decoder add
// a table entry; the code width grows when the next free code reaches
// 2^(minCodeSize+1). Sending a clear code after 2^minCodeSize - 2 literals
// (or sooner) keeps every code at minCodeSize + 1 bits, so no decoder
// variant can differ.
std::string LzwData(const std::vector<uint8_t>& indexes, int minCodeSize, int literalsPerClear) {
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  const int width = minCodeSize + 1;
  // minCodeSize must be at least 2: at 1 this would be 0, and the modulo below would divide by
  // zero.
  const int most = clearCode - 2;
  const size_t perClear =
      static_cast<size_t>(literalsPerClear > 0 && literalsPerClear < most ? literalsPerClear : most);
  BitPacker packer;
  for (size_t i = 0; i < indexes.size(); ++i) {
    // True for i = 0 as well, so the data starts with a clear code. At minCodeSize 2 the indexes
    // 0, 1, 2, 3 are sent as 4 0 1 4 2 3 5.
    if (i % perClear == 0) PutCode(packer, clearCode, width);
    PutCode(packer, indexes[i], width);
  }
  // Without indexes the loop sends nothing, so the opening clear code has to come from here.
  if (indexes.empty()) PutCode(packer, clearCode, width);
  PutCode(packer, endCode, width);
  return FinishCodes(packer);
}

GifBytes TinyImage(uint16_t width, uint16_t height, int minCodeSize, int localTableBits) {
  // A table of 2^(localTableBits + 1) colours needs indexes of localTableBits + 1 bits, so
  // localTableBits 4 raises the default 2 to 5.
  if (localTableBits >= 0 && minCodeSize < localTableBits + 1) minCodeSize = localTableBits + 1;
  if (minCodeSize < 2) minCodeSize = 2;
  std::vector<uint8_t> indexes;
  // The modulo keeps every index below the clear code, as LzwData requires; a 4 x 2 image gets the
  // rows 0 1 2 3 and 1 2 3 0.
  const int colours = 1 << minCodeSize;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) indexes.push_back(static_cast<uint8_t>((x + y) % colours));
  std::string data = LzwData(indexes, minCodeSize);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < data.size(); at += 255) pieces.push_back(data.substr(at, 255));
  bool local = localTableBits >= 0;
  return ImageBlock(width, height, ImageFlags(local, local ? localTableBits : 0),
                    local ? ColourTable(localTableBits) : GifBytes(), static_cast<uint8_t>(minCodeSize), pieces);
}

GifBytes ImageWithData(uint16_t width, uint16_t height, uint8_t minCodeSize, const std::string& data) {
  return ImageDescriptor(0, 0, width, height, 0) + Byte(minCodeSize) + DataSubBlocks(data);
}

GifBytes GifTrailer() { return Byte(0x3B); }

GifBytes SimpleGif(uint16_t width, uint16_t height, const std::string& signature) {
  return GifHeader(signature, width, height, ScreenFlags(true, 1)) + ColourTable(1) + TinyImage(width, height) +
         GifTrailer();
}

GifBytes GifOfLength(size_t length, const std::string& signature) {
  std::string head = GifHeader(signature, 4, 2, ScreenFlags(true, 1)) + ColourTable(1) + TinyImage(4, 2);
  // The head takes 43 bytes, so a length under 47 would wrap this unsigned subtraction to a huge
  // number. A length of 600 leaves 553, filled by pieces of 255, 255 and 40 with a size byte each.
  size_t remaining = length - head.size() - 4;  // 0x21 0xFE ... 0x00, then the trailer
  std::vector<std::string> pieces;
  while (remaining > 0) {
    // Each piece costs its size byte too; never leave a single byte over.
    size_t take = remaining > 256 ? 255 : remaining - 1;
    // A full piece would use 256 of the 257 bytes and leave one, enough only for a size byte of 0,
    // which would end the comment early. Taking 254 leaves two: a size byte and one 'x'.
    if (remaining == 257) take = 254;
    pieces.push_back(std::string(take, 'x'));
    remaining -= take + 1;
  }
  return head + CommentBlock(pieces) + GifTrailer();
}

GifBytes WelcomeGif() {
  constexpr uint16_t width = 96;
  constexpr uint16_t height = 48;
  constexpr int bits = 4;
  std::string palette;
  // Byte keeps the low 8 bits, so the products wrap: entry 15 is 27, 215, 15.
  for (int i = 0; i < 1 << bits; ++i) palette += Byte(i * 53) + Byte(i * 97 + 40) + Byte(255 - i * 16);
  // Squares of 6 x 6 pixels share an index that grows to the right and downwards, which makes the
  // bands diagonal: x = 13, y = 7 gives 2 + 1 = 3.
  std::vector<uint8_t> bands;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bands.push_back(static_cast<uint8_t>((x / 6 + y / 6) % 16));
  // Both header fields store one less than the bit count, so 3 stands for 16 colours; LzwData and
  // the code size byte take the full 4.
  return GifHeader("GIF87a", width, height, ScreenFlags(true, bits - 1, false, bits - 1)) + palette +
         CommentBlock({"Welcome to the board!"}) + ImageWithData(width, height, bits, LzwData(bands, bits)) +
         GifTrailer();
}

std::string ReferenceCrcText(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The subtraction yields all ones when the low bit is set and 0 otherwise, so the polynomial
    // is mixed in only for a set bit. Its bits are in reversed order, hence the shift to the
    // right.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  const char* digits = "0123456789ABCDEF";
  std::string text(8, '0');
  // Fills from the last digit backwards, always eight places, so leading zeros stay: no bytes at
  // all give 00000000, and "123456789" gives CBF43926.
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<size_t>(i)] = digits[crc & 15];
  return text;
}

GifBytes BrandBlock(const BrandFields& fields) {
  const std::string crlf = "\r\n";
  // The fields go in as given; the CRC text is not worked out from any picture, so a test that
  // needs a matching one must set it.
  std::vector<std::string> pieces{
      fields.tag,
      fields.crcText,
      crlf + crlf,
      "Name: " + fields.gifName + crlf,
      "Rez : " + fields.resolutionText + crlf,
      "From: " + fields.boardName + crlf,
      "Date: " + fields.dateText + crlf,
      "DIG:" + crlf + crlf,
  };
  // An empty line still makes a sub-block of two bytes, CR LF, and so cannot be mistaken for the
  // terminator.
  for (const std::string& line : fields.descriptionLines) pieces.push_back(line + crlf);
  pieces.push_back(crlf);
  return ExtensionBlock(labelComment, pieces);
}
