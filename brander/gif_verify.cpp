// /V: every image of the picture is decoded far enough to know that it makes
// its full width x height pixels. Nothing is drawn: counting needs only the
// length of each table entry's string, so an image that declares 65535 x
// 65535 pixels costs the same memory as one of 1 x 1, and its data is read
// once, as fast as the codes can be taken.
//
// The verifier is fed from the walk's own reads (see below): the walk's
// thread is the only one that calls the platform; images are counted on
// worker threads, which touch nothing but the buffers they were handed and
// their own counters. The first bad image in file order is the one named,
// however the work was shared. The counting itself is lzw_count's, the
// making, waking and ending of the workers work_scheduler's; what is here is
// the ring of buffers, which image needs which of them, and the verdict's
// words.
#include "gif_verify.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "page_aligned.h"
#include "work_scheduler.h"

namespace {

// --- One image's verdict ------------------------------------------------------

enum class ImageFault : uint8_t { None, Short, InvalidCode, CodeSize };

struct ImageVerdict {
  ImageFault fault = ImageFault::None;
  uint64_t missing = 0;  // Short: the pixels the image lacks
  int64_t byte = 0;      // InvalidCode: the file offset of the byte where the code ends
  int codeSize = 0;      // CodeSize: the minimum code size the image gives
  int64_t dataEnd = 0;   // Short: the file offset after the image's 0 size byte
  bool endCode = false;  // Short: the end code came early (else the data ran out)
};

ImageVerdict VerdictOfEnd(const LzwCounter& counter, LzwEnd ending, int64_t pieceOffset) {
  ImageVerdict verdict;
  if (ending == LzwEnd::InvalidCode) {
    verdict.fault = ImageFault::InvalidCode;
    verdict.byte = pieceOffset + counter.badByte;
  } else if (ending != LzwEnd::Full) {
    verdict.fault = ImageFault::Short;
    verdict.missing = counter.wanted - counter.pixels;
    verdict.endCode = ending == LzwEnd::EndCode;
  }
  return verdict;
}

Text NumberWords(uint64_t value) { return Text(std::to_string(value)); }

Text FaultText(int64_t badIndex, int64_t imageCount, const ImageVerdict& verdict) {
  Text image = "Image " + NumberWords(badIndex) + " of " + NumberWords(imageCount);
  switch (verdict.fault) {
    case ImageFault::Short: return image + " ends " + NumberWords(verdict.missing) + " pixels short!";
    case ImageFault::InvalidCode: return image + " has an invalid code at byte " + NumberWords(verdict.byte) + "!";
    case ImageFault::CodeSize: return image + " has LZW code size " + NumberWords(verdict.codeSize) + "!";
    case ImageFault::None: break;
  }
  return Text();
}

// The words for the first bad image. A short image whose data ran out (no
// early end code) may end with the file, when only the trailer follows it
// (see WalkAndVerifyGif); its byte is where the data ends, its 0 size byte.
RefusalFacts RefusalOf(int64_t badIndex, const ImageVerdict& verdict) {
  RefusalFacts refusal;
  refusal.image = badIndex;
  switch (verdict.fault) {
    case ImageFault::Short:
      refusal.kind = RefusalKind::DataShort;
      refusal.byte = verdict.endCode ? 0 : verdict.dataEnd - 1;
      break;
    case ImageFault::InvalidCode:
      refusal.kind = RefusalKind::BadCode;
      refusal.byte = verdict.byte;
      break;
    case ImageFault::CodeSize:
      refusal.kind = RefusalKind::CodeSize;
      refusal.value = verdict.codeSize;
      break;
    case ImageFault::None: break;
  }
  return refusal;
}

}  // namespace

// --- Riding on the walk's reads -------------------------------------------------
//
// The walk reads the file into a ring of buffers that the verifier owns, one
// window after the other. An image whose data lies in the window is handed
// to the workers at once, through one queue for the whole file, so no
// worker waits at a buffer's end; an image that goes on into the next
// windows holds each of them until it is counted. A buffer is read into
// again only when nothing holds it. An image that would hold half of the
// ring is counted here instead, as its data streams through.

namespace {

#ifndef GIF_VERIFY_WINDOW
#define GIF_VERIFY_WINDOW (256 * 1024)
#endif
constexpr int64_t ringWindow = GIF_VERIFY_WINDOW;
static_assert(ringWindow >= 256, "a window holds a whole sub-block");
constexpr int ringBuffers = 12;  // 3 MB: the run stays within 8 MB with a worker on every processor
// Each buffer's pages are new to the run when first read into, and a fresh
// page costs a few microseconds on a virtual machine: a picture of up to a
// few MB (an upload) that has workers goes round fewer and smaller windows,
// which still keep them busy, and touches a sixth of the pages.
constexpr int smallRingBuffers = 8;
constexpr int64_t smallRingWindow = std::max<int64_t>(ringWindow / 4, 256);
constexpr int64_t smallRingUpTo = 4 * 1024 * 1024;
// Each buffer starts on a page, with room for the walk's zeros after it.
constexpr int64_t ringStride = (ringWindow + walkVerifyPad + 4095) / 4096 * 4096;
// Images with less data than this cost less to count than to hand over.
#ifndef GIF_VERIFY_SMALL_CHAIN
#define GIF_VERIFY_SMALL_CHAIN 2048
#endif
constexpr int64_t smallChain = GIF_VERIFY_SMALL_CHAIN;
// A picture pays for a thread (the walk's own among them) for each this
// many bytes: a small upload is counted on the walk's thread alone, where
// making and ending workers would cost more than the count. The fuzzer
// builds the verifier with a tiny figure, so that its pictures reach the
// workers.
#ifndef GIF_VERIFY_BYTES_PER_THREAD
#define GIF_VERIFY_BYTES_PER_THREAD (256 * 1024)
#endif
constexpr int64_t bytesPerThread = GIF_VERIFY_BYTES_PER_THREAD;

// An image's sub-blocks, up to and including the 0 size byte, in `count`
// buffers of the ring in a row from `first` (from `firstAt` in it).
struct ChainJob {
  int64_t index = 0;
  uint64_t wanted = 0;
  int minCodeSize = 0;
  int64_t chainOffset = 0;  // the file offset of the first size byte
  int64_t chainLength = 0;
  int first = 0;
  int64_t firstAt = 0;
  int count = 0;
};

// The counting of one image's sub-blocks, fed in pieces that may end
// anywhere, even inside a sub-block.
struct ChainFeed {
  int64_t left = 0;  // data bytes of the sub-block still to come
  bool ended = false;
  ImageVerdict verdict;
};

void FeedChain(ChainFeed& feed, LzwCounter& counter, const unsigned char* data, int64_t size, int64_t fileOffset) {
  int64_t at = 0;
  while (!feed.ended && at < size) {
    if (feed.left == 0) {
      feed.left = data[at++];
      if (feed.left == 0) {
        feed.ended = true;
        feed.verdict = VerdictOfEnd(counter, LzwEnd::MoreData, 0);
      }
      continue;
    }
    int64_t take = std::min(feed.left, size - at);
    LzwEnd ending = CountLzwCodes(counter, data + at, take);
    if (ending != LzwEnd::MoreData) {
      feed.ended = true;
      feed.verdict = VerdictOfEnd(counter, ending, fileOffset + at);
      return;
    }
    at += take;
    feed.left -= take;
  }
}

struct RingRelease {
  void operator()(unsigned char* p) const { PageAligned<unsigned char>().deallocate(p, ringStride * ringBuffers); }
};

}  // namespace

struct WalkVerify {
  // Not cleared when made: a small picture touches only the pages it fills.
  std::unique_ptr<unsigned char[], RingRelease> ring{PageAligned<unsigned char>().allocate(ringStride * ringBuffers)};
  int64_t starts[ringBuffers] = {};   // each buffer's file offset
  int64_t lengths[ringBuffers] = {};  // and the bytes read into it
  int current = -1;                   // the walk's window
  int nextBuffer = 0;                 // the buffer the next read goes into
  int requested = 0;                  // the threads asked for (0: as the picture's size pays)
  int threads = 1;
  int64_t fileLength = 0;
  // The buffers the walk goes round: with one thread nothing holds a buffer
  // (every image is counted as its data comes), so one will do, and a
  // picture costs the memory of one window, as the walk without /V does.
  int ringInUse = ringBuffers;
  int64_t window = ringWindow;                                                 // the bytes each read of the walk brings
  std::unique_ptr<LzwCounter> counter = std::make_unique<LzwCounter>();        // this thread's
  std::unique_ptr<LzwCounter> helperCounter = std::make_unique<LzwCounter>();  // for the workers' images
  int64_t imageCount = 0;
  bool anyPixels = false;
  // The image the walk is in, taken window by window.
  bool open = false;
  bool streaming = false;  // counted here as it comes
  ChainJob openJob;
  ChainFeed feed;

  // Shared with the workers, under the queue's lock.
  WorkQueue<ChainJob> queue;
  int held[ringBuffers] = {};  // the images that still need each buffer
  int mainWaitsFor = -1;       // the buffer the walk's thread waits for, if any
  std::atomic<int64_t> badIndex{
      0};  // the first bad image (written under the lock); once there is one, later images are only counted
  ImageVerdict badVerdict;
  bool workersMade = false;  // at the first image to hand over
  // The walk's thread and each worker made: the last of them to end frees the
  // verification, so a run need not wait for its workers to wake and end.
  std::atomic<int> users{1};
};

namespace {

int NextInRing(const WalkVerify& verify, int buffer) { return (buffer + 1) % verify.ringInUse; }

unsigned char* BufferOf(WalkVerify& verify, int buffer) { return verify.ring.get() + buffer * ringStride; }

bool WantsCount(const WalkVerify& verify, int64_t index) {
  int64_t bad = verify.badIndex.load(std::memory_order_relaxed);
  return bad == 0 || index < bad;
}

// Under the lock.
void NoteVerdict(WalkVerify& verify, int64_t index, const ImageVerdict& verdict) {
  if (verdict.fault == ImageFault::None || !WantsCount(verify, index)) return;
  verify.badVerdict = verdict;
  verify.badIndex.store(index, std::memory_order_relaxed);
}

void NoteVerdictLocked(WalkVerify& verify, int64_t index, const ImageVerdict& verdict) {
  if (verdict.fault == ImageFault::None) return;
  std::lock_guard<std::mutex> hold(verify.queue.lock);
  NoteVerdict(verify, index, verdict);
}

// Under the lock.
void ReleaseBuffers(WalkVerify& verify, const ChainJob& job) {
  for (int i = 0, buffer = job.first; i < job.count; ++i, buffer = NextInRing(verify, buffer)) --verify.held[buffer];
  if (verify.mainWaitsFor == ringBuffers || (verify.mainWaitsFor >= 0 && verify.held[verify.mainWaitsFor] == 0))
    verify.queue.done.notify_one();
}

// The held parts of the chain, as far as the job's length goes.
ImageVerdict CountJob(WalkVerify& verify, LzwCounter& counter, const ChainJob& job) {
  StartLzwCount(counter, job.minCodeSize, job.wanted);
  ChainFeed feed;
  int64_t at = job.firstAt;
  int64_t left = job.chainLength;
  int64_t fileOffset = job.chainOffset;
  for (int i = 0, buffer = job.first; i < job.count && left > 0 && !feed.ended;
       ++i, buffer = NextInRing(verify, buffer)) {
    int64_t take = std::min(left, verify.lengths[buffer] - at);
    FeedChain(feed, counter, BufferOf(verify, buffer) + at, take, fileOffset);
    left -= take;
    fileOffset += take;
    at = 0;
  }
  ImageVerdict verdict = feed.ended ? feed.verdict : VerdictOfEnd(counter, LzwEnd::MoreData, 0);
  verdict.dataEnd = job.chainOffset + job.chainLength;
  return verdict;
}

void DropUser(WalkVerify& verify) {
  if (verify.users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete &verify;
}

void WalkVerifyWorker(WalkVerify& verify) {
  {
    auto counter = std::make_unique<LzwCounter>();
    std::unique_lock<std::mutex> hold(verify.queue.lock);
    for (ChainJob job; WaitForJob(verify.queue, hold, job);) {
      ImageVerdict verdict;
      if (WantsCount(verify, job.index)) verdict = CountJob(verify, *counter, job);
      hold.lock();
      NoteVerdict(verify, job.index, verdict);
      ReleaseBuffers(verify, job);
    }
  }
  DropUser(verify);
}

// Counts a job here (releasing what it holds), or hands it to the workers.
void TakeJob(WalkVerify& verify, const ChainJob& job) {
  // With no worker made yet, an image whose data ends near the end of the
  // file has nothing left to share the time with: a worker would only cost
  // its making (a picture of one large image ends so).
  const bool nearTheEnd =
      !verify.workersMade && verify.fileLength - (job.chainOffset + job.chainLength) < bytesPerThread;
  if (verify.threads <= 1 || job.chainLength < smallChain || nearTheEnd) {
    ImageVerdict verdict = CountJob(verify, *verify.counter, job);
    std::lock_guard<std::mutex> hold(verify.queue.lock);
    NoteVerdict(verify, job.index, verdict);
    if (job.count > 0) ReleaseBuffers(verify, job);
    return;
  }
  if (!verify.workersMade) {
    // One processor is the walk's, which counts too whenever it would wait.
    verify.users.fetch_add(verify.threads - 1, std::memory_order_relaxed);
    StartWorkers(verify.queue, verify.threads - 1, WalkVerifyWorker, verify);
    verify.workersMade = true;
  }
  QueueJob(verify.queue, job);
}

// A new image: counted in the image count; true when its data is to be counted.
bool TakesImage(WalkVerify& verify, ChainJob& job, uint64_t wanted, int minCodeSize) {
  job.index = ++verify.imageCount;
  job.wanted = wanted;
  job.minCodeSize = minCodeSize;
  if (wanted > 0) verify.anyPixels = true;
  if (minCodeSize < 2 || minCodeSize > 8) {
    ImageVerdict verdict;
    verdict.fault = ImageFault::CodeSize;
    verdict.codeSize = minCodeSize;
    NoteVerdictLocked(verify, job.index, verdict);
    return false;
  }
  // Images after a bad one, and images with nothing to count, are only counted in.
  return wanted > 0 && WantsCount(verify, job.index);
}

// The open image's bytes in the walk's window: held for a worker, or, once
// the image would hold too many buffers, counted here from then on.
void TakeOpenWindow(WalkVerify& verify) {
  ChainJob& job = verify.openJob;
  const int buffer = verify.current;
  const int64_t start = verify.starts[buffer];
  if (job.chainOffset >= start + verify.lengths[buffer]) return;  // the data begins in the next window
  const int64_t at = std::max<int64_t>(job.chainOffset - start, 0);
  if (verify.streaming) {
    FeedChain(verify.feed, *verify.counter, BufferOf(verify, buffer) + at, verify.lengths[buffer] - at, start + at);
    return;
  }
  if (job.count == 0) {
    job.first = buffer;
    job.firstAt = at;
  }
  {
    std::lock_guard<std::mutex> hold(verify.queue.lock);
    ++verify.held[buffer];
  }
  ++job.count;
  // An image that would hold half of the ring is counted here.
  if (job.count < verify.ringInUse / 2) return;
  StartLzwCount(*verify.counter, job.minCodeSize, job.wanted);
  verify.feed = ChainFeed();
  int64_t fileOffset = job.chainOffset;
  for (int i = 0, b = job.first, from = static_cast<int>(job.firstAt); i < job.count;
       ++i, b = NextInRing(verify, b), from = 0) {
    FeedChain(verify.feed, *verify.counter, BufferOf(verify, b) + from, verify.lengths[b] - from, fileOffset);
    fileOffset += verify.lengths[b] - from;
  }
  {
    std::lock_guard<std::mutex> hold(verify.queue.lock);
    ReleaseBuffers(verify, job);
  }
  job.count = 0;
  verify.streaming = true;
}

}  // namespace

namespace {

// While it would wait for the workers, this thread counts a queued image
// too, rather than wait to be woken. False when the queue is empty.
bool CountQueuedImage(WalkVerify& verify, std::unique_lock<std::mutex>& hold) {
  ChainJob job;
  if (!TakeQueuedJob(verify.queue, hold, job)) return false;
  ImageVerdict verdict;
  if (WantsCount(verify, job.index)) verdict = CountJob(verify, *verify.helperCounter, job);
  hold.lock();
  NoteVerdict(verify, job.index, verdict);
  ReleaseBuffers(verify, job);
  return true;
}

}  // namespace

WalkVerify* StartWalkVerify(int threads) {
  auto* verify = new WalkVerify;
  verify->requested = threads;
  verify->threads = ProcessorsToUse(threads);
  return verify;
}

void EndWalkVerify(WalkVerify* verify) {
  if (verify == nullptr) return;
  LetWorkersGo(verify->queue);
  DropUser(*verify);
}

void ResetWalkVerify(WalkVerify& verify) {
  std::fill_n(verify.starts, ringBuffers, 0);
  std::fill_n(verify.lengths, ringBuffers, 0);
  verify.current = -1;
  verify.imageCount = 0;
  verify.anyPixels = false;
  verify.open = false;
  verify.streaming = false;
  std::lock_guard<std::mutex> hold(verify.queue.lock);
  verify.queue.jobs.clear();
  std::fill_n(verify.held, ringBuffers, 0);
  verify.mainWaitsFor = -1;
  verify.badIndex.store(0);
  verify.badVerdict = ImageVerdict();
}

void WalkVerifyFileLength(WalkVerify& verify, int64_t length) {
  verify.fileLength = length;
  verify.threads = verify.requested > 0 ? verify.requested : ThreadsFor(length, bytesPerThread);
  const bool small = verify.threads > 1 && length <= smallRingUpTo;
  verify.ringInUse = verify.threads <= 1 ? 1 : small ? smallRingBuffers : ringBuffers;
  verify.window = small ? smallRingWindow : ringWindow;
}

int64_t WalkVerifyWindowSize(const WalkVerify& verify) { return verify.window; }

unsigned char* WalkVerifyNextBuffer(WalkVerify& verify) {
  std::unique_lock<std::mutex> hold(verify.queue.lock);
  // While nothing holds a buffer the walk stays in the first, so that a
  // picture counted as it comes touches no more pages than the walk
  // without /V does.
  const bool noneHeld = std::all_of(verify.held, verify.held + ringBuffers, [](int h) { return h == 0; });
  const int next = noneHeld ? 0 : NextInRing(verify, verify.current);
  verify.nextBuffer = next;
  while (verify.held[next] != 0 && CountQueuedImage(verify, hold)) {
  }
  verify.mainWaitsFor = next;
  verify.queue.done.wait(hold, [&] { return verify.held[next] == 0; });
  verify.mainWaitsFor = -1;
  return BufferOf(verify, next);
}

void WalkVerifyWindowMoved(WalkVerify& verify, int64_t start, int64_t length) {
  verify.current = verify.nextBuffer;
  verify.starts[verify.current] = start;
  verify.lengths[verify.current] = length;
  if (verify.open) TakeOpenWindow(verify);
}

void WalkVerifyImageInWindow(WalkVerify& verify, int64_t descriptorAt, int64_t chainAt, int64_t chainEnd) {
  const unsigned char* window = BufferOf(verify, verify.current);
  const unsigned width = window[descriptorAt + 5] | window[descriptorAt + 6] << 8;
  const unsigned height = window[descriptorAt + 7] | window[descriptorAt + 8] << 8;
  ChainJob job;
  if (!TakesImage(verify, job, uint64_t{width} * height, window[chainAt - 1])) return;
  job.chainOffset = verify.starts[verify.current] + chainAt;
  job.chainLength = chainEnd - chainAt;
  job.first = verify.current;
  job.firstAt = chainAt;
  job.count = 1;
  if (verify.threads <= 1 || job.chainLength < smallChain) {
    // Counted at once: nothing needs to hold the window.
    NoteVerdictLocked(verify, job.index, CountJob(verify, *verify.counter, job));
    return;
  }
  {
    std::lock_guard<std::mutex> hold(verify.queue.lock);
    ++verify.held[verify.current];
  }
  TakeJob(verify, job);
}

void WalkVerifyOpenImage(WalkVerify& verify, uint64_t wanted, int minCodeSize, int64_t chainOffset) {
  ChainJob job;
  if (!TakesImage(verify, job, wanted, minCodeSize)) return;
  job.chainOffset = chainOffset;
  verify.openJob = job;
  verify.open = true;
  // Until an image has been handed to a worker, one that goes on past the
  // window is counted here as it comes: when it is the picture's only
  // large one, there is nothing else to share the time with.
  verify.streaming = verify.threads <= 1 || !verify.workersMade;
  if (verify.streaming) {
    StartLzwCount(*verify.counter, job.minCodeSize, job.wanted);
    verify.feed = ChainFeed();
  }
  TakeOpenWindow(verify);
}

void WalkVerifyCloseImage(WalkVerify& verify, int64_t chainEnd) {
  if (!verify.open) return;
  verify.open = false;
  ChainJob& job = verify.openJob;
  if (verify.streaming) {
    ImageVerdict verdict = verify.feed.ended ? verify.feed.verdict : VerdictOfEnd(*verify.counter, LzwEnd::MoreData, 0);
    verdict.dataEnd = chainEnd;
    NoteVerdictLocked(verify, job.index, verdict);
    return;
  }
  job.chainLength = chainEnd - job.chainOffset;
  TakeJob(verify, job);
}

void WalkVerifyAbandonImage(WalkVerify& verify) {
  if (!verify.open) return;
  verify.open = false;
  if (verify.streaming || verify.openJob.count == 0) return;
  std::lock_guard<std::mutex> hold(verify.queue.lock);
  ReleaseBuffers(verify, verify.openJob);
}

PictureDataCheck FinishWalkVerify(WalkVerify& verify) {
  {
    std::unique_lock<std::mutex> hold(verify.queue.lock);
    while (CountQueuedImage(verify, hold)) {
    }
    verify.mainWaitsFor = ringBuffers;  // every buffer
    verify.queue.done.wait(
        hold, [&] { return std::all_of(verify.held, verify.held + ringBuffers, [](int h) { return h == 0; }); });
    verify.mainWaitsFor = -1;
  }
  PictureDataCheck check;
  check.imageCount = verify.imageCount;
  const int64_t bad = verify.badIndex.load();
  if (bad != 0) {
    check.verdict = DataVerdict::Damaged;
    check.message = FaultText(bad, verify.imageCount, verify.badVerdict);
    check.refusal = RefusalOf(bad, verify.badVerdict);
  } else if (!verify.anyPixels) {
    check.verdict = DataVerdict::Damaged;
    check.message = "No image in the file!";
    check.refusal.kind = RefusalKind::NoImage;
  }
  return check;
}
