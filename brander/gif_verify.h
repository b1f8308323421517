// /V: checks that every image of a walked picture decodes to its full size,
// by counting the pixels its LZW codes make without storing any of them.
#pragma once

#include <cstdint>

#include "lzw_count.h"
#include "refusal_words.h"
#include "text.h"

// --- A whole picture ------------------------------------------------------

enum class DataVerdict : uint8_t { Whole, BadHeader, Damaged };

struct PictureDataCheck {
  DataVerdict verdict = DataVerdict::Whole;
  Text message;            // with Damaged: the line to show, e.g. "Image 2 of 5 ends 7 pixels short!"
  int64_t imageCount = 0;  // the images in the file, as far as it was read
  RefusalFacts refusal;    // with Damaged: the words for it (RefusalSentence)
};

// --- Riding on the walk's reads -------------------------------------------

// With /V the walk reads the picture into the verifier's buffers, and hands
// it each image as it passes, so that the walk, the CRC and the verification
// come from one read of the file. Images are counted on worker threads while
// the walk goes on; the walk's thread is the only one that calls the
// platform. A verification is made before the walk and ended after it
// (EndWalkVerify lets the workers go, however the walk ended; they end on
// their own, and the last of them frees the verification).
// `threads` is how many count (the walk's among them); 0: as many as the
// picture's size pays for, up to one for each processor the run may use,
// decided once the walk knows the file's length (WalkVerifyFileLength).
struct WalkVerify;
WalkVerify* StartWalkVerify(int threads = 0);
void EndWalkVerify(WalkVerify* verify);
void WalkVerifyFileLength(WalkVerify& verify, int64_t length);
// Makes a finished verification (FinishWalkVerify) ready for the next
// picture, keeping its buffers and any workers it has made.
void ResetWalkVerify(WalkVerify& verify);
struct WalkVerifyEnd {
  void operator()(WalkVerify* verify) const { EndWalkVerify(verify); }
};

// The bytes the walk is to read at a time, once the verification knows the
// file's length, and the bytes after them that it may fill (its zeros after
// the window).
int64_t WalkVerifyWindowSize(const WalkVerify& verify);
constexpr int64_t walkVerifyPad = 1024;

// The buffer that the next piece of the file is to be read into (waiting
// until the workers are done with it), and, once the read has brought
// `length` bytes at file offset `start` into it, the news that it is the
// walk's window now.
unsigned char* WalkVerifyNextBuffer(WalkVerify& verify);
void WalkVerifyWindowMoved(WalkVerify& verify, int64_t start, int64_t length);

// An image whose descriptor, code size and sub-blocks up to the 0 size byte
// all lie in the window: the window offsets of its descriptor, of its first
// size byte and after its 0 size byte.
void WalkVerifyImageInWindow(WalkVerify& verify, int64_t descriptorAt, int64_t chainAt, int64_t chainEnd);
// An image taken as the walk goes: its pixels and code size, and the file
// offset of its first size byte; then, once the walk has found its 0 size
// byte in the window, the file offset after that byte (or, when the file
// ends first, the news that it was abandoned).
void WalkVerifyOpenImage(WalkVerify& verify, uint64_t wanted, int minCodeSize, int64_t chainOffset);
void WalkVerifyCloseImage(WalkVerify& verify, int64_t chainEnd);
void WalkVerifyAbandonImage(WalkVerify& verify);

// Once the walk has accepted the file (a GIF87a or GIF89a signature): waits
// for every count and says whether every image makes its full width x
// height pixels; the first bad image in file order is the one named.
PictureDataCheck FinishWalkVerify(WalkVerify& verify);
