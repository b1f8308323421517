// The words for a refused picture: what the walk (and /V) found, as one
// sentence a sysop can act on, shown on its own row before the fixed
// message (`Block Error =  3`, `Invalid Header!`, /V's line). The walk and
// the verifier fill a RefusalFacts; RefusalSentence turns it into words, so
// every program that judges a picture says the same.
#pragma once

#include <cstdint>

#include "text.h"

// Where in the picture the walk stood.
enum class GifPart : uint8_t {
  Header,             // "the header"
  ScreenColourTable,  // "the screen's colour table"
  ImageDescriptor,    // "image K's descriptor"
  ImageColourTable,   // "image K's colour table"
  ImageData,          // "image K's data"
  Comment,            // "a comment"
  GraphicControl,     // "a graphic control block"
  PlainText,          // "a plain-text block"
  Application,        // "an application block"
  Extension,          // "an extension block of label 0xHH"
  Trailer,            // "the trailer"
};

enum class RefusalKind : uint8_t {
  None,          // nothing refused
  EndsInside,    // the file ends at `byte`, inside `part`
  NoBlock,       // `value` at `byte` where a block must start, after `part`
  FileKind,      // another kind of file (`text` names it: "PNG", ...)
  TextFile,      // printable text, not a GIF
  NotGif,        // anything else that does not start like a GIF
  Signature,     // /V: GIF8 and then other text (`text`: the six bytes)
  Reserved,      // a GIF87a header's reserved bits: `value` at `byte`
  DataCutShort,  // /V: image `image`'s pixels short, its data ending with the file at `byte`
  DataShort,     // /V: image `image`'s pixels short, the data ending elsewhere
  BadCode,       // /V: an invalid code of image `image` ending at `byte`
  CodeSize,      // /V: image `image` gives LZW code size `value`
  NoImage,       // /V: no image with pixels
};

struct RefusalFacts {
  RefusalKind kind = RefusalKind::None;
  GifPart part = GifPart::Header;
  int64_t byte = 0;   // a file offset counted from 0 (the file's length where it ends)
  int64_t image = 0;  // the image's number, from 1
  int label = 0;      // Extension: the extension's label
  int value = 0;      // the byte found, or the code size
  Text text;          // FileKind: the kind; Signature: the signature
};

// The sentence, or "" for RefusalKind::None.
Text RefusalSentence(const RefusalFacts& facts);
// Prints the sentence from the cursor's row on, broken between words into
// rows that fit the 80-column screen; nothing for RefusalKind::None.
void PrintRefusalSentence(const RefusalFacts& facts);

// Why a file whose header the walk did not take is no GIF: `firstBytes` are
// its first bytes (up to 512 of them), `fileLength` its length. For a file
// that starts like a GIF this is only the case of a header cut short.
RefusalFacts NotAGifRefusal(const Text& firstBytes, int64_t fileLength);
