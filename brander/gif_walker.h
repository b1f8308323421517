// Walks a GIF file block by block without decoding picture data.
#pragma once

#include <cstdint>

#include "gif_verify.h"
#include "refusal_words.h"
#include "text.h"

struct GifFacts {
  Text signatureText;     // bytes 0..5, e.g. GIF87a
  Text resolutionText;    // e.g. 640x480x256
  int64_t imageSize = 0;  // offset of the trailer + 1 (exact for any file length)
  bool liteFlag = false;  // some extension sub-block contains "GIFLITE"
  Text brandRecord;       // 4-byte offset of the last brand sub-block's data + its text after "VX12"
  Text storedCrcText;     // first 8 characters of the sub-block after the brand sub-block
  // The CRC-32 of the file's first imageSize bytes (of as many as it holds;
  // none for a rejected header), summed from the walk's own reads, so that
  // the report needs no second pass over the picture.
  uint32_t streamCrc = 0;
  // The board and the date of the last brand ("" when none), from its
  // "From: " and "Date: " lines.
  Text brandBoard;
  Text brandDate;
  // With a refused file (a rejected header, a damaged stream, with /V also
  // a refused signature): what the walk found, for RefusalSentence.
  RefusalFacts refusal;
};

extern GifFacts gifFacts;  // the run's walk result

constexpr int16_t walkDone = 0;
constexpr int16_t walkBadHeader = -1;
constexpr int16_t walkDamaged = -2;
constexpr int16_t walkNoFile = -3;

// 0 walked to the trailer, -1 header rejected, -2 stream damaged, -3 no such file.
// With `verify` (/V), the walk reads into the verifier's buffers and hands
// it every image as it passes (see gif_verify.h).
int16_t WalkGif(const Text& fileName, const Text& extractFileName, GifFacts& facts, WalkVerify* verify = nullptr);
// The walk with /V: the verifier fed from the walk's reads, counting on up
// to `threads` threads (0: one for each processor the run may use). When the
// walk accepts the file, `check` says whether every image makes its full
// size; a signature other than GIF87a or GIF89a is then walkBadHeader.
int16_t WalkAndVerifyGif(const Text& fileName, const Text& extractFileName, GifFacts& facts, PictureDataCheck& check,
                         int threads = 0);
// The walk of a picture open by its path (path_reads.h), for any thread:
// nothing is shown, extracted or asked of the files layer. Takes /V's
// verifier always; `fileCrc` is then the CRC of the whole file as it is,
// and `readFailure` the host's error of a read that failed (0 when none),
// which ends the walk as the end of the file would.
struct PathFile;
int16_t WalkPathGif(const PathFile& file, WalkVerify& verify, GifFacts& facts, PictureDataCheck& check,
                    uint32_t& fileCrc, int& readFailure);
// The directory entry's size right-aligned in six columns ("" when missing);
// a size of seven digits or more is written in full.
Text FileSizeText(const Text& name);
// The directory entry's size in bytes, or -1 when the file does not exist.
int64_t FileSizeBytes(const Text& name);
