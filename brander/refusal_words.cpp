/*
 * Turns the facts about a refused picture into one English sentence, and works out those facts for
 * a file that already fails at its first bytes. A RefusalFacts links the two halves: its kind
 * picks the sentence, and the other fields matter only where that sentence uses them.
 * NotAGifRefusal fills one in from the leading bytes, trying a GIF cut short first, then the
 * signatures of other formats, then plain text. RefusalSentence keeps no state and checks nothing,
 * so whoever fills the facts must set the fields that go with the kind.
 */
#include "refusal_words.h"

#include <string>

#include "sentence_rows.h"

namespace {

Text Decimal(int64_t value) { return Text(std::to_string(value)); }

// 0xHH: two upper-case hexadecimal digits.
Text ByteHex(int value) {
  const char digits[] = "0123456789ABCDEF";
  Text hex = "0x";
  // Masking with 15 keeps both indexes within the sixteen digits: 0x2C gives 2 and 12, hence
  // "0x2C". A value of -1 would come out as "0xFF", so PartWords tests for a negative label before
  // it calls this.
  hex += digits[(value >> 4) & 15];
  hex += digits[value & 15];
  return hex;
}

Text PartWords(const RefusalFacts& facts) {
  const Text image = "image " + Decimal(facts.image);
  switch (facts.part) {
    case GifPart::Header: return "the header";
    case GifPart::ScreenColourTable: return "the screen's colour table";
    case GifPart::ImageDescriptor: return image + "'s descriptor";
    case GifPart::ImageColourTable: return image + "'s colour table";
    case GifPart::ImageData: return image + "'s data";
    case GifPart::Comment: return "a comment";
    case GifPart::GraphicControl: return "a graphic control block";
    case GifPart::PlainText: return "a plain-text block";
    case GifPart::Application: return "an application block";
    case GifPart::Extension:
      // The file can end before an extension's label byte.
      return facts.label < 0 ? Text("an extension block") : "an extension block of label " + ByteHex(facts.label);
    case GifPart::Trailer: return "the trailer";
  }
  // Reached only by a value outside the enumerators; each named part returns above.
  return Text();
}

// The caller counts the bytes of start itself, without the literal's closing zero; the count must
// change with the literal.
bool StartsWith(const Text& bytes, const char* start, size_t length) {
  return bytes.size() >= length && bytes.compare(0, length, start, length) == 0;
}

// The kinds of files callers upload under a .gif name, by their first bytes;
// "" for none of them.
Text KnownKind(const Text& bytes) {
  // Gives -1 past the end, which equals no byte, so short input fails the tests without a length
  // check. A range test needs its own lower bound, as -1 would pass "at most 5". The cast keeps
  // 0xFF at 255 where char is signed.
  auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1; };
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n", 8)) return "PNG";
  if (at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return "JPEG";
  // BMP: "BM", the file's size, then two reserved words of 0.
  if (StartsWith(bytes, "BM", 2) && bytes.size() >= 14 && at(6) == 0 && at(7) == 0 && at(8) == 0 && at(9) == 0)
    return "BMP";
  // PCX: the maker byte 10, a version of 0 to 5, run-length encoding 1.
  if (at(0) == 0x0A && at(1) >= 0 && at(1) <= 5 && at(2) == 1) return "PCX";
  // Accepts the pairs 3 4, 5 6 and 7 8 after "PK".
  if (StartsWith(bytes, "PK", 2) && (at(2) == 3 || at(2) == 5 || at(2) == 7) && at(3) == at(2) + 1) return "ZIP";
  if (at(0) == 0x60 && at(1) == 0xEA) return "ARJ";
  // LHA: the method "-lh5-" (or -lzs- ...) after the header's size and sum.
  if (bytes.size() >= 7 && bytes[2] == '-' && bytes[3] == 'l' && (bytes[4] == 'h' || bytes[4] == 'z') &&
      bytes[6] == '-')
    return "LHA";
  if (StartsWith(bytes, "Rar!\x1A\x07", 6)) return "RAR";
  return Text();
}

// Looks at the first 512 bytes at most. Bytes above 0x7E count as not text, so accented letters
// near the start make a file NotGif. Empty input would pass, but NotAGifRefusal has answered for
// it before this is called.
bool IsText(const Text& bytes) {
  for (size_t i = 0; i < bytes.size() && i < 512; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

Text RefusalSentence(const RefusalFacts& facts) {
  const Text image = "image " + Decimal(facts.image);
  switch (facts.kind) {
    case RefusalKind::None: return Text();
    case RefusalKind::EndsInside:
      return "The file ends at byte " + Decimal(facts.byte) + ", inside " + PartWords(facts) +
             ": the upload was cut short.";
    case RefusalKind::NoBlock:
      return "Byte " + Decimal(facts.byte) + " holds " + ByteHex(facts.value) + " where a block must start, after " +
             PartWords(facts) + ": the file is damaged there.";
    case RefusalKind::FileKind: {
      const bool vowel = !facts.text.empty() && Text("AEIOU").find(facts.text[0]) != Text::npos;
      // ARJ and LHA are said letter by letter: "an ARJ file", "an LHA file".
      const bool an = vowel || facts.text == "LHA";
      return Text(an ? "The file is an " : "The file is a ") + facts.text + " file, not a GIF.";
    }
    case RefusalKind::TextFile: return "The file is text, not a GIF.";
    case RefusalKind::NotGif: return "The file does not start with GIF87a or GIF89a: it is not a GIF.";
    case RefusalKind::Signature: return "The file's signature is " + facts.text + "; a GIF's is GIF87a or GIF89a.";
    case RefusalKind::Reserved:
      return "Byte " + Decimal(facts.byte) + " of a GIF87a header is reserved and must be 0; it is " +
             ByteHex(facts.value) + " here.";
    case RefusalKind::DataCutShort:
      return "The data of " + image + " ends with the file at byte " + Decimal(facts.byte) +
             ": the upload was cut short.";
    case RefusalKind::DataShort:
      return "The data of " + image + " ends before the image is whole: the file is damaged.";
    case RefusalKind::BadCode: return "The data of " + image + " is damaged at byte " + Decimal(facts.byte) + ".";
    case RefusalKind::CodeSize:
      return "Image " + Decimal(facts.image) + " gives LZW code size " + Decimal(facts.value) +
             ", which no GIF encoder writes: the file is damaged.";
    case RefusalKind::NoImage: return "The file holds no image with pixels: there is nothing to show.";
  }
  return Text();
}

RefusalFacts NotAGifRefusal(const Text& firstBytes, int64_t fileLength) {
  RefusalFacts facts;
  // A file that holds only the start of a signature was cut short in it.
  const Text shown = firstBytes.substr(0, 6);
  // Comparing only as many characters as shown holds makes this a prefix test: "GIF" matches, and
  // so does an empty file. A complete signature matches too, so call this only once the header has
  // been turned down. The last test takes "GIF8" with other characters after it when the file is
  // shorter than the 13 bytes of signature and screen descriptor.
  if (Text("GIF87a").compare(0, shown.size(), shown) == 0 || Text("GIF89a").compare(0, shown.size(), shown) == 0 ||
      (StartsWith(firstBytes, "GIF8", 4) && fileLength < 13)) {
    facts.kind = RefusalKind::EndsInside;
    facts.part = GifPart::Header;
    // The length is also the offset at which the file ends: 9 bytes read as "ends at byte 9,
    // inside the header".
    facts.byte = fileLength;
    return facts;
  }
  facts.text = KnownKind(firstBytes);
  if (!facts.text.empty()) {
    facts.kind = RefusalKind::FileKind;
  } else {
    facts.kind = IsText(firstBytes) ? RefusalKind::TextFile : RefusalKind::NotGif;
  }
  return facts;
}

void PrintRefusalSentence(const RefusalFacts& facts) { PrintSentenceRows(RefusalSentence(facts)); }
