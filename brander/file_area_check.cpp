// vexlo --check. The run's thread finds the pictures (folders depth first,
// entries in byte order of their names) and hands each to the workers as it
// is found; each worker opens its picture by path without following a link,
// holds a shared lock on it only while it reads it, and walks it with /V's
// verifier, which it keeps from one picture to the next, so a worker's
// memory stays the same whatever it checks. The run's thread writes the
// results in the order the pictures were found and finds the duplicates
// among them, since a duplicate is one of an earlier picture.
//
// Nothing is written but standard output (and the progress line on a
// terminal's standard error): no picture is cut, branded or logged.
#include "file_area_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "board_index.h"
#include "clock.h"
#include "crc32.h"
#include "failure_sentences.h"
#include "full_path.h"
#include "gif_verify.h"
#include "gif_walker.h"
#include "path_reads.h"
#include "program.h"
#include "refusal_words.h"
#include "run.h"
#include "screen.h"
#include "sentence_rows.h"
#include "work_scheduler.h"

namespace {

const Text checkUsage = "Usage: vexlo --check [--json] [/D:name] [--] PATH...\n";

// --- The words -------------------------------------------------------------

bool EndsWithGif(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = UpperCaseAscii(name.substr(name.size() - 4));
  return tail == ".GIF";
}

// The screen size from the walker's text ("640x480x256"; a value too wide
// for its mask comes with "%" in front).
void ReadResolution(const Text& text, CheckedPicture& picture) {
  int64_t values[3] = {0, 0, 0};
  int at = 0;
  for (char c : text) {
    if (c == 'x') {
      if (++at > 2) return;
    } else if (c >= '0' && c <= '9') {
      values[at] = values[at] * 10 + (c - '0');
    }
  }
  if (at != 2) return;
  picture.width = values[0];
  picture.height = values[1];
  picture.colours = values[2];
  picture.header = true;
}

// The reason for a picture the walk refused: the sentence a /V run shows
// before its fixed message.
Text RefusalReason(int16_t result, const GifFacts& facts, const PictureDataCheck& check) {
  Text sentence = RefusalSentence(result == walkDone ? check.refusal : facts.refusal);
  if (!sentence.empty()) return sentence;
  // Without words of its own, the fixed message the run ends with.
  if (result == walkDone) return check.message;
  return result == walkBadHeader ? "Invalid Header!" : "Invalid Image!";
}

// A picture that a walk turned away as something else than a GIF, rather
// than as a damaged one (cut short in its header, say).
bool IsNotGif(int16_t result, const GifFacts& facts) {
  if (result != walkBadHeader) return false;
  switch (facts.refusal.kind) {
    case RefusalKind::FileKind:
    case RefusalKind::TextFile:
    case RefusalKind::NotGif:
    case RefusalKind::Signature: return true;
    default: return false;
  }
}

// --- One picture, on a worker ------------------------------------------------

void Unreadable(CheckedPicture& picture, const Text& reason) {
  picture.verdict = CheckVerdict::Unreadable;
  picture.reason = reason;
}

Text CannotRead(const Text& what, int hostError) {
  return what + " cannot be read: " + HostErrorWords(hostError) + ".";
}

void CheckPicture(WalkVerify& verify, CheckedPicture& picture, int64_t& bytesRead) {
  PathFile file;
  int hostError = 0;
  switch (OpenPathForReading(picture.path, pictureLockWaitMs, file, hostError)) {
    case PathOpen::Opened: break;
    case PathOpen::Link: return Unreadable(picture, "The name is a link, which --check does not follow.");
    case PathOpen::NotPlain: return Unreadable(picture, "The name is a folder, a pipe or a device, not a file.");
    case PathOpen::Refused:
      return Unreadable(picture,
                        hostError == ENOENT ? Text("The file does not exist.") : CannotRead("The file", hostError));
    case PathOpen::Busy:
      picture.verdict = CheckVerdict::Busy;
      picture.reason = BeingChangedSentence(picture.path);
      return;
  }
  GifFacts facts;
  PictureDataCheck check;
  uint32_t fileCrc = 0;
  int readFailure = 0;
  int16_t result = WalkPathGif(file, verify, facts, check, fileCrc, readFailure);
  ResetWalkVerify(verify);
  ClosePathFile(file);
  bytesRead += file.length;
  if (readFailure != 0) return Unreadable(picture, CannotRead("The file", readFailure));
  picture.walked = true;
  picture.size = file.length;
  ReadResolution(facts.resolutionText, picture);
  picture.counted = result != walkBadHeader;
  picture.images = check.imageCount;
  if (result == walkDone && check.verdict == DataVerdict::Whole) {
    picture.verdict = CheckVerdict::Good;
    picture.ownCrc = CrcText(facts.streamCrc);
    picture.branded = !facts.brandRecord.empty();
    picture.crc = picture.branded && !facts.storedCrcText.empty() ? facts.storedCrcText : picture.ownCrc;
    picture.identity = PictureIdentity(facts);
    picture.brandBoard = facts.brandBoard;
    picture.brandDate = facts.brandDate;
    return;
  }
  picture.verdict = IsNotGif(result, facts) ? CheckVerdict::NotGif : CheckVerdict::Damaged;
  picture.reason = RefusalReason(result, facts, check);
  picture.crc = CrcText(fileCrc);
}

// --- The run -------------------------------------------------------------------

struct PictureJob {
  CheckedPicture* picture = nullptr;
  bool* ready = nullptr;
};

struct AreaCheck {
  WorkQueue<PictureJob> queue;
  int mostWorkers = 1;
  int workersMade = 0;
  int64_t bytesRead = 0;  // under the lock
  // Found so far, in output order, each with its ready flag (under the lock).
  std::vector<std::unique_ptr<CheckedPicture>> pictures;
  std::vector<std::unique_ptr<bool>> ready;
  std::set<std::pair<uint64_t, uint64_t>> seen;  // device and inode of each file found
};

struct VerifyRelease {
  void operator()(WalkVerify* verify) const { EndWalkVerify(verify); }
};

void CheckWorker(AreaCheck& area) {
  std::unique_ptr<WalkVerify, VerifyRelease> verify(StartWalkVerify(0));
  std::unique_lock<std::mutex> hold(area.queue.lock);
  for (PictureJob job; WaitForJob(area.queue, hold, job);) {
    int64_t bytes = 0;
    CheckPicture(*verify, *job.picture, bytes);
    hold.lock();
    area.bytesRead += bytes;
    *job.ready = true;
    area.queue.done.notify_one();
  }
}

// A picture found: queued for the workers, or, when it cannot be opened at
// all, given its verdict here.
CheckedPicture& AddPicture(AreaCheck& area, const std::string& path) {
  area.pictures.push_back(std::make_unique<CheckedPicture>());
  area.ready.push_back(std::make_unique<bool>(false));
  CheckedPicture& picture = *area.pictures.back();
  picture.path = path;
  return picture;
}

void MarkReady(AreaCheck& area) {
  std::lock_guard<std::mutex> hold(area.queue.lock);
  *area.ready.back() = true;
}

void QueuePicture(AreaCheck& area, const std::string& path) {
  CheckedPicture& picture = AddPicture(area, path);
  if (area.workersMade < area.mostWorkers) {
    StartWorkers(area.queue, 1, CheckWorker, area);
    ++area.workersMade;
  }
  QueueJob(area.queue, PictureJob{&picture, area.ready.back().get()});
}

void AddUnreadable(AreaCheck& area, const std::string& path, const Text& reason) {
  Unreadable(AddPicture(area, path), reason);
  MarkReady(area);
}

// False for a file (or folder, or link) met before.
bool FirstTime(AreaCheck& area, const PathLook& look) { return area.seen.insert({look.device, look.inode}).second; }

// A name met in a folder or named on the command line. A file named twice
// (or met again in a folder) is checked at its first place only.
void FindPictures(AreaCheck& area, const std::string& path, bool named) {
  PathLook look = LookAtPath(path);
  switch (look.kind) {
    case PathKind::Missing:
      if (named) AddUnreadable(area, path, "The name does not exist.");
      return;
    case PathKind::Unreadable:
      if (named || EndsWithGif(path)) AddUnreadable(area, path, CannotRead("The name", look.hostError));
      return;
    case PathKind::Link:
      if ((named || EndsWithGif(path)) && FirstTime(area, look))
        AddUnreadable(area, path, "The name is a link, which --check does not follow.");
      return;
    case PathKind::Special:
      if ((named || EndsWithGif(path)) && FirstTime(area, look))
        AddUnreadable(area, path, "The name is a pipe or a device, not a file.");
      return;
    case PathKind::Plain:
      if (!named && !EndsWithGif(path)) return;
      if (!FirstTime(area, look)) return;
      QueuePicture(area, path);
      return;
    case PathKind::Folder: break;
  }
  if (!FirstTime(area, look)) return;
  std::vector<std::string> names;
  int hostError = 0;
  if (!FolderEntryNames(path, names, hostError)) {
    AddUnreadable(area, path, CannotRead("The folder", hostError));
    return;
  }
  const std::string folder = !path.empty() && path.back() == '/' ? path : path + "/";
  for (const std::string& name : names) FindPictures(area, folder + name, false);
}

// --- Output ---------------------------------------------------------------------

struct Tally {
  int64_t counts[6] = {};
};

int ExitStatusOf(const Tally& tally) {
  const int64_t* c = tally.counts;
  if (c[int(CheckVerdict::Busy)] > 0 || c[int(CheckVerdict::Unreadable)] > 0) return 2;
  if (c[int(CheckVerdict::Damaged)] > 0 || c[int(CheckVerdict::NotGif)] > 0 || c[int(CheckVerdict::Duplicate)] > 0)
    return 1;
  return 0;
}

Text Plural(int64_t count, const Text& one, const Text& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string SummaryText(const Tally& tally, int64_t bytes, int64_t milliseconds) {
  const int64_t* c = tally.counts;
  int64_t total = 0;
  for (int64_t count : tally.counts) total += count;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(milliseconds) / 1000.0);
  return Plural(total, "picture", "pictures") + ": " + std::to_string(c[int(CheckVerdict::Good)]) + " good, " +
         std::to_string(c[int(CheckVerdict::Damaged)]) + " damaged, " +
         Plural(c[int(CheckVerdict::NotGif)], "not a GIF", "not GIFs") + ", " +
         Plural(c[int(CheckVerdict::Duplicate)], "duplicate", "duplicates") + ", " +
         std::to_string(c[int(CheckVerdict::Busy)]) + " busy, " + std::to_string(c[int(CheckVerdict::Unreadable)]) +
         " unreadable; " + Plural(bytes, "byte", "bytes") + " read in " + seconds + " s.\n";
}

struct Output {
  bool json = false;
  std::string pending;
  int failure = 0;             // the host's error of a write that failed
  bool progressShown = false;  // the progress line stands on standard error
};

// The progress line wiped, so that rows written to the same terminal start
// on a clean line; the next progress line comes after them.
void ClearProgress(Output& output) {
  if (!output.progressShown) return;
  WriteStandardError("\r" + std::string(60, ' ') + "\r");
  output.progressShown = false;
}

void Flush(Output& output) {
  if (output.failure != 0 || output.pending.empty()) return;
  ClearProgress(output);
  output.failure = WriteStandardOutput(output.pending);
  output.pending.clear();
}

void Put(Output& output, const std::string& text) {
  output.pending += text;
  if (output.pending.size() >= 64 * 1024) Flush(output);
}

// Duplicates among the good pictures, earlier in output order.
struct Identities {
  std::map<Text, std::string> firstWith;  // an identity or own CRC, and the first good picture that has it
};

void FindDuplicate(Identities& identities, CheckedPicture& picture) {
  if (picture.verdict != CheckVerdict::Good) return;
  for (const Text& key : {picture.identity, picture.ownCrc}) {
    auto found = identities.firstWith.find(key);
    if (found == identities.firstWith.end()) continue;
    picture.verdict = CheckVerdict::Duplicate;
    picture.duplicateOf = found->second;
    picture.reason = "The same picture as " + found->second + ", which comes earlier.";
    return;
  }
  identities.firstWith.emplace(picture.identity, picture.path);
  identities.firstWith.emplace(picture.ownCrc, picture.path);
}

// The board's index (/D), looked up on the run's thread in output order: a
// good picture already on the board is a duplicate; the very file a logged
// brand produced is not its own.
struct IndexUse {
  bool given = false;
  BoardIndex index;
};

void LookUpInIndex(const IndexUse& use, CheckedPicture& picture) {
  if (!use.given || picture.verdict != CheckVerdict::Good) return;
  IndexedPicture wanted;
  wanted.identity = picture.identity;
  wanted.ownCrc = picture.ownCrc;
  wanted.size = picture.size;
  wanted.fullPath = FullPath(picture.path);
  IndexMatch match = LookUpPicture(use.index, wanted);
  if (match.verdict != IndexVerdict::OnTheBoard) return;
  picture.verdict = CheckVerdict::Duplicate;
  picture.reason = MatchSentence(picture.path, match);
}

// An index refused, on opening it or on the way down a tree: its sentence
// and the failure line, as a branding run shows them, on standard error.
int RefuseIndex(const RunFailure& failure) {
  Text message = "vexlo --check: ";
  if (!failure.sentence.empty()) message += failure.sentence + "\n";
  message += "Error " + std::to_string(failure.errorNumber) + " at pgm-ctr: " + std::to_string(failure.location) + "\n";
  WriteStandardError(message);
  return failure.errorNumber;
}

void ShowProgress(int64_t done, int64_t found, int64_t bytes, int64_t milliseconds) {
  char line[96];
  double rate = milliseconds > 0 ? static_cast<double>(bytes) / 1e6 / (static_cast<double>(milliseconds) / 1000.0) : 0;
  std::snprintf(line, sizeof line, "\r%lld of %lld pictures checked, %.1f MB/s ", static_cast<long long>(done),
                static_cast<long long>(found), rate);
  WriteStandardError(line);
}

struct CheckArguments {
  bool json = false;
  Text indexName;
  std::vector<std::string> paths;
};

// False, with the message, for a usage error.
bool ReadArguments(int argc, char** argv, CheckArguments& arguments, Text& message) {
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--json") {
      arguments.json = true;
    } else if (options && argument.starts_with("--")) {
      message = "vexlo --check: unknown option " + argument + "\n";
      return false;
    } else if (options && (UpperCaseAscii(argument) == "/D" || UpperCaseAscii(Left(argument, 3)) == "/D:")) {
      // Only /D and /D:name: a path such as /data/uploads or /dev/... stays a path.
      Text name = argument.substr(std::min<size_t>(argument.size(), 3));
      if (name.empty()) {
        message = "vexlo --check: /D needs the index's name: /D:name\n";
        return false;
      }
      arguments.indexName = UpperCase(name);
    } else {
      arguments.paths.push_back(argument);
    }
  }
  if (arguments.paths.empty()) {
    message = "vexlo --check: no picture or folder named\n";
    return false;
  }
  return true;
}

}  // namespace

Text CheckVerdictWord(CheckVerdict verdict) {
  switch (verdict) {
    case CheckVerdict::Good: return "good";
    case CheckVerdict::Damaged: return "damaged";
    case CheckVerdict::NotGif: return "not-gif";
    case CheckVerdict::Duplicate: return "duplicate";
    case CheckVerdict::Busy: return "busy";
    case CheckVerdict::Unreadable: return "unreadable";
  }
  return Text();
}

namespace {

// The length of the valid UTF-8 character at `at`, or 0 for a byte that
// starts none (overlong forms, surrogates and values past U+10FFFF are not
// characters).
size_t Utf8Length(const std::string& s, size_t at) {
  const auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned b0 = byte(at);
  if (b0 < 0x80) return 1;
  const auto follows = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) return follows(at + 1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    unsigned b1 = byte(at + 1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;
    if (b0 == 0xED && b1 >= 0xA0) return 0;
    return follows(at + 1) && follows(at + 2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    unsigned b1 = byte(at + 1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;
    if (b0 == 0xF4 && b1 >= 0x90) return 0;
    return follows(at + 1) && follows(at + 2) && follows(at + 3) ? 4 : 0;
  }
  return 0;
}

// A JSON string of the bytes, each that is not UTF-8 as U+FFFD; `valid`
// says whether all were.
std::string JsonString(const std::string& s, bool& valid) {
  valid = true;
  std::string out = "\"";
  for (size_t at = 0; at < s.size();) {
    size_t length = Utf8Length(s, at);
    if (length == 0) {
      valid = false;
      out += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[at]);
    if (length == 1 && (c < 0x20 || c == '"' || c == '\\')) {
      char escape[8];
      if (c == '"' || c == '\\') {
        escape[0] = '\\';
        escape[1] = static_cast<char>(c);
        escape[2] = 0;
      } else {
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
      }
      out += escape;
    } else {
      out.append(s, at, length);
    }
    at += length;
  }
  return out + "\"";
}

std::string JsonText(const Text& s) {
  bool valid = true;
  return JsonString(s, valid);
}

std::string HexBytes(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string NumberOrNull(bool known, int64_t value) { return known ? std::to_string(value) : "null"; }

}  // namespace

std::string CheckJsonLine(const CheckedPicture& p) {
  bool valid = true;
  std::string line = "{\"path\": " + JsonString(p.path, valid);
  if (!valid) line += ", \"path_bytes\": \"" + HexBytes(p.path) + "\"";
  line += ", \"verdict\": \"" + CheckVerdictWord(p.verdict) + "\"";
  if (p.verdict != CheckVerdict::Good) line += ", \"reason\": " + JsonText(p.reason);
  line += ", \"size\": " + NumberOrNull(p.walked, p.size);
  line += ", \"width\": " + NumberOrNull(p.header, p.width);
  line += ", \"height\": " + NumberOrNull(p.header, p.height);
  line += ", \"colours\": " + NumberOrNull(p.header, p.colours);
  line += ", \"images\": " + NumberOrNull(p.counted, p.images);
  line += ", \"crc\": " + (p.walked ? JsonText(p.crc) : std::string("null"));
  line += ", \"brand\": " +
          (p.branded ? "{\"board\": " + JsonText(p.brandBoard) + ", \"date\": " + JsonText(p.brandDate) + "}"
                     : std::string("null"));
  line += ", \"duplicate_of\": " + (p.duplicateOf.empty() ? std::string("null") : JsonString(p.duplicateOf, valid));
  return line + "}\n";
}

std::string CheckRows(const CheckedPicture& p) {
  char facts[96];
  Text size = p.walked ? std::to_string(p.size) : "-";
  Text screen =
      p.header ? std::to_string(p.width) + "x" + std::to_string(p.height) + "x" + std::to_string(p.colours) : Text("-");
  Text images = p.counted ? std::to_string(p.images) : "-";
  Text crc = p.walked ? p.crc : "-";
  std::snprintf(facts, sizeof facts, "%-10s  %10s  %-16s  %6s  %-8s  ", CheckVerdictWord(p.verdict).c_str(),
                size.c_str(), screen.c_str(), images.c_str(), crc.c_str());
  std::string rows = facts + p.path;
  if (!p.duplicateOf.empty()) rows += "  (the same as " + p.duplicateOf + ")";
  rows += "\n";
  // A repeat of the board's index has no earlier path: its sentence names the board's picture.
  if (p.verdict != CheckVerdict::Good && (p.verdict != CheckVerdict::Duplicate || p.duplicateOf.empty()))
    rows += "    " + p.reason + "\n";
  return rows;
}

int CheckFileArea(int argc, char** argv) {
  CheckArguments arguments;
  Text message;
  if (!ReadArguments(argc, argv, arguments, message)) {
    WriteStandardError(message + checkUsage);
    return 255;
  }
  IndexUse index;
  if (!arguments.indexName.empty()) {
    try {
      index.index = OpenBoardIndex(arguments.indexName);
      index.given = true;
    } catch (const RunFailure& failure) {
      return RefuseIndex(failure);
    }
  }
  const int64_t startedAt = MonotonicMilliseconds();
  const bool progress = StandardErrorIsTerminal();
  AreaCheck area;
  area.mostWorkers = ProcessorsToUse(0);
  for (const std::string& path : arguments.paths) FindPictures(area, path, true);

  Output output;
  output.json = arguments.json;
  Identities identities;
  Tally tally;
  const int64_t found = static_cast<int64_t>(area.pictures.size());
  int64_t lastShown = 0;
  for (int64_t next = 0; next < found && output.failure == 0; ++next) {
    {
      std::unique_lock<std::mutex> hold(area.queue.lock);
      area.queue.done.wait(hold, [&] { return *area.ready[next]; });
    }
    CheckedPicture& picture = *area.pictures[next];
    FindDuplicate(identities, picture);
    try {
      LookUpInIndex(index, picture);
    } catch (const RunFailure& failure) {
      Flush(output);
      StopWorkers(area.queue);
      return RefuseIndex(failure);
    }
    ++tally.counts[int(picture.verdict)];
    Put(output, output.json ? CheckJsonLine(picture) : CheckRows(picture));
    area.pictures[next].reset();  // what is written is not kept
    const int64_t now = MonotonicMilliseconds();
    if (progress && now - lastShown >= 100) {
      std::lock_guard<std::mutex> hold(area.queue.lock);
      ShowProgress(next + 1, found, area.bytesRead, now - startedAt);
      output.progressShown = true;
      lastShown = now;
    }
  }
  StopWorkers(area.queue);
  ClearProgress(output);
  if (!output.json) Put(output, SummaryText(tally, area.bytesRead, MonotonicMilliseconds() - startedAt));
  Flush(output);
  if (output.failure != 0) return ReportOutputFailure("vexlo", output.failure, 0);
  return ExitStatusOf(tally);
}

void RefuseSeveralPictures(const std::vector<Text>& names) {
  if (names.size() <= 1) return;
  constexpr size_t namesShown = 3;
  Text shown;
  for (size_t k = 0; k < names.size() && k < namesShown; ++k) shown += (k > 0 ? " " : "") + DisplayName(names[k]);
  if (names.size() > namesShown) shown += " ...";
  MoveCursor(4, 1);
  PrintSentenceRows(std::to_string(names.size()) + " pictures were named (" + shown +
                    "); Vexlo brands one at a time. To check many, type: vexlo --check FILES");
  EndProgram(255);
}
