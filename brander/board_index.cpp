// Reading the board's index: which form it has, and whether it knows a
// picture. Nothing here writes.
#include "board_index.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "crc32.h"
#include "dos_errors.h"
#include "files.h"
#include "full_path.h"
#include "program.h"
#include "replacing_files.h"
#include "write_access.h"
#include "write_refusal.h"

namespace {

constexpr int64_t nodeLength = 16;
constexpr int64_t testerRecordLength = 70;
constexpr int testerTextLength = 60;
// The log is read in pieces of this size; a line longer than one piece is
// no line Vexlo wrote and is passed over.
constexpr size_t logPiece = 1 << 20;
constexpr int logFields = 9;

// Where the index's refusals end the run: the number after "pgm-ctr:".
constexpr int atIndexMissing = 302;
constexpr int atIndexFolderMissing = 303;
constexpr int atIndexKind = 304;  // to 307
constexpr int atIndexUnreadable = 308;
constexpr int atIndexNeitherForm = 309;
constexpr int atIndexLinkBack = 310;
constexpr int atIndexLinkPastEnd = 311;
constexpr int atIndexNodeCut = 312;
constexpr int atIndexNoLine = 313;
constexpr int atIndexTooLong = 314;

const FileRole indexRole{"The index ", "to read it"};

[[noreturn]] void Refuse(int errorNumber, int location, const Text& sentence) {
  RunError(errorNumber, location, DisplayName(sentence));
}

bool IsCrcText(const Text& text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
         });
}

uint32_t LittleLong(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

struct Node {
  uint32_t key = 0, logRecord = 0, left = 0, right = 0;
};

// The nodes of one descent are read a block at a time: a chain (the tree
// of ascending CRCs) then costs one read per block, not one per node,
// while a descent through a random tree reads no more than the files
// layer would fetch for one node anyway.
constexpr int64_t blockNodes = 256;

struct NodeBlock {
  std::vector<char> bytes = std::vector<char>(blockNodes * nodeLength);
  int64_t first = 0;  // node number of bytes[0]; 0: nothing read yet
  int64_t count = 0;
};

Node ReadNode(const BoardIndex& index, NodeBlock& block, int64_t r) {
  if (block.first == 0 || r < block.first || r >= block.first + block.count) {
    block.first = r - (r - 1) % blockNodes;
    SetPosition(index.f, (block.first - 1) * nodeLength);
    int64_t got = ReadBytesInto(index.f, block.bytes.data(), blockNodes * nodeLength);
    block.count = got / nodeLength;
  }
  if (r >= block.first + block.count) {
    Refuse(errorBadFileMode, atIndexNodeCut,
           "The index " + index.name + " is damaged: node " + std::to_string(r) + " is cut short.");
  }
  const unsigned char* bytes =
      reinterpret_cast<const unsigned char*>(block.bytes.data()) + (r - block.first) * nodeLength;
  return Node{LittleLong(bytes), LittleLong(bytes + 4), LittleLong(bytes + 8), LittleLong(bytes + 12)};
}

// A link of node r: none, or a later node within the file.
void CheckLink(const BoardIndex& index, int64_t r, uint32_t link) {
  if (link == 0 || (link > r && link <= index.nodeCount)) return;
  const Text from = "The index " + index.name + " is damaged: node " + std::to_string(r);
  if (link <= r) {
    Refuse(errorBadFileMode, atIndexLinkBack,
           from + (link == r ? Text(" links to itself.") : " links back to node " + std::to_string(link) + "."));
  }
  Refuse(errorBadFileMode, atIndexLinkPastEnd,
         from + " links to node " + std::to_string(link) + ", past its last node " + std::to_string(index.nodeCount) +
             ".");
}

// Nine tab-separated fields on the first line (ten since the identity is
// logged): Vexlo's log.
bool FirstLineIsLogLine(int f) {
  // A line of the log is short; a longer first line is read on, up to 64 KiB.
  std::vector<char> head(64 * 1024);
  SetPosition(f, 0);
  size_t have = 0;
  for (size_t want = 4096; have < head.size(); want = head.size()) {
    int64_t got = ReadBytesInto(f, head.data() + have, static_cast<int64_t>(want - have));
    have += static_cast<size_t>(got);
    if (std::memchr(head.data(), '\n', have) != nullptr || have < want) break;
  }
  std::string_view text(head.data(), have);
  text = text.substr(0, text.find('\n'));
  auto tabs = std::count(text.begin(), text.end(), '\t');
  return tabs == logFields - 1 || tabs == logFields;
}

// ---------------------------------------------------------------- the log form

struct LineFields {
  std::string_view field[logFields + 1];
  int count = 0;
};

LineFields SplitLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  LineFields fields;
  while (fields.count < logFields + 1) {
    size_t tab = line.find('\t');
    fields.field[fields.count++] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return fields;
}

IndexVerdict JudgeLine(const LineFields& line, const IndexedPicture& picture) {
  if (line.count < logFields) return IndexVerdict::NotFound;
  const std::string_view* f = line.field;
  if (f[7] == picture.ownCrc && f[4] == std::to_string(picture.size) && f[3] == picture.fullPath) {
    return IndexVerdict::BrandedHere;
  }
  // Lines from before the identity was logged hold it in field 7.
  std::string_view identity = line.count > logFields ? f[9] : f[6];
  if (identity == picture.identity || identity == picture.ownCrc || f[7] == picture.ownCrc) {
    return IndexVerdict::OnTheBoard;
  }
  return IndexVerdict::NotFound;
}

struct LogScan {
  IndexVerdict verdict = IndexVerdict::NotFound;
  int64_t lineAt = -1;  // file offset of the line shown
  IndexMatch match;
};

void Take(LogScan& scan, IndexVerdict verdict, int64_t lineAt, const LineFields& line) {
  // The very file a logged brand produced wins wherever its line stands;
  // else the first matching line in the log. Each needle is looked for
  // through the whole piece in turn, so a later hit may be an earlier line.
  if (verdict == IndexVerdict::NotFound) return;
  bool earlier = scan.verdict == IndexVerdict::NotFound || lineAt < scan.lineAt;
  bool wins = verdict == IndexVerdict::BrandedHere ? scan.verdict != IndexVerdict::BrandedHere || earlier
                                                   : scan.verdict != IndexVerdict::BrandedHere && earlier;
  if (!wins) return;
  scan.verdict = verdict;
  scan.lineAt = lineAt;
  scan.match.date = Text(line.field[0]);
  scan.match.time = Text(line.field[1]);
  scan.match.brandedName = Text(line.field[2]);
  scan.match.board = Text(line.field[8]);
}

// The lines of piece[start, end) that hold one of the CRC texts as a field.
void ScanPiece(LogScan& scan, const char* piece, size_t start, size_t end, int64_t pieceAt,
               const std::vector<Text>& needles, const IndexedPicture& picture) {
  for (const Text& needle : needles) {
    size_t from = start;
    while (from < end) {
      const void* hit = memmem(piece + from, end - from, needle.data(), needle.size());
      if (hit == nullptr) break;
      size_t at = static_cast<size_t>(static_cast<const char*>(hit) - piece);
      size_t after = at + needle.size();
      if (after != end && piece[after] != '\t' && piece[after] != '\n' && piece[after] != '\r') {
        // Only the start of a field (a name such as 0BADF00D.GIF): the
        // text can still stand whole further along the line.
        from = at + 1;
        continue;
      }
      size_t lineStart = at;
      while (lineStart > start && piece[lineStart - 1] != '\n') --lineStart;
      const void* newline = std::memchr(piece + at, '\n', end - at);
      size_t lineEnd = newline ? static_cast<size_t>(static_cast<const char*>(newline) - piece) : end;
      LineFields line = SplitLine(std::string_view(piece + lineStart, lineEnd - lineStart));
      Take(scan, JudgeLine(line, picture), pieceAt + static_cast<int64_t>(lineStart), line);
      from = lineEnd + 1;
    }
  }
}

IndexMatch LookUpInLog(const BoardIndex& index, const IndexedPicture& picture) {
  std::vector<Text> needles{"\t" + picture.identity};
  if (picture.ownCrc != picture.identity) needles.push_back("\t" + picture.ownCrc);
  LogScan scan;
  std::vector<char> piece(logPiece);
  size_t kept = 0;        // bytes of an unfinished line carried over
  int64_t pieceAt = 0;    // file offset of piece[0]
  bool skipping = false;  // inside a line longer than a piece
  SetPosition(index.f, 0);
  for (;;) {
    int64_t got = ReadBytesInto(index.f, piece.data() + kept, static_cast<int64_t>(logPiece - kept));
    size_t have = kept + static_cast<size_t>(got);
    bool atEnd = have < logPiece;
    size_t end = have;
    if (!atEnd) {
      while (end > 0 && piece[end - 1] != '\n') --end;
    }
    size_t start = 0;
    if (skipping) {
      const void* newline = std::memchr(piece.data(), '\n', end);
      start = newline ? static_cast<size_t>(static_cast<const char*>(newline) - piece.data()) + 1 : end;
      if (newline) skipping = false;
    }
    if (!atEnd && end == 0) {
      // A whole piece without a line end: not a line of this log.
      skipping = true;
      pieceAt += static_cast<int64_t>(have);
      kept = 0;
      continue;
    }
    ScanPiece(scan, piece.data(), start, end, pieceAt, needles, picture);
    // Lines of later pieces come later: none of them can win over this.
    if (scan.verdict == IndexVerdict::BrandedHere || atEnd) break;
    kept = have - end;
    std::memmove(piece.data(), piece.data() + end, kept);
    pieceAt += static_cast<int64_t>(end);
  }
  scan.match.verdict = scan.verdict;
  return scan.match;
}

// ---------------------------------------------------------------- the tree form

// The tester's log that Sylvane converted into the tree: beside it, the
// same base name in any case, any extension or none, less the names that
// are not it; "" unless exactly one is left.
Text TesterLogBeside(const Text& treeName) {
  size_t cut = treeName.find_last_of("/\\");
  Text prefix = cut == Text::npos ? Text() : treeName.substr(0, cut + 1);
  Text last = cut == Text::npos ? treeName : treeName.substr(cut + 1);
  size_t dot = last.rfind('.');
  Text base = dot == Text::npos ? last : last.substr(0, dot);
  if (base.empty() || base.find_first_of("*?") != Text::npos) return Text();
  std::vector<Text> names = MatchingNames(prefix + base + ".*");
  for (const Text& name : MatchingNames(prefix + base)) names.push_back(name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  Text found;
  int count = 0;
  for (const Text& name : names) {
    Text upper = UpperCaseAscii(name);
    size_t nameDot = upper.rfind('.');
    Text stem = nameDot == Text::npos ? upper : upper.substr(0, nameDot);
    Text extension = nameDot == Text::npos ? Text() : upper.substr(nameDot + 1);
    if (stem != UpperCaseAscii(base) || name.find('$') != Text::npos) continue;
    if (extension == "TRE" || extension == "OLD" || extension == "DUP" || extension == "CFG") continue;
    NameFacts facts = FactsOfName(prefix + name, false);
    if (facts.kind != NameKind::Plain || facts.size % testerRecordLength != 0) continue;
    found = prefix + name;
    ++count;
  }
  return count == 1 ? found : Text();
}

void ReadTesterLine(IndexMatch& match, const Text& treeName) {
  Text log = TesterLogBeside(treeName);
  if (log.empty()) return;
  int f = FreeFileNumber();
  if (!OpenPlainFile(f, log, false)) return;
  int64_t at = (static_cast<int64_t>(match.logRecord) - 1) * testerRecordLength;
  if (FileLength(f) >= at + testerRecordLength) {
    Text text(testerTextLength, ' ');
    SetPosition(f, at);
    int64_t got = ReadBytesInto(f, text.data(), testerTextLength);
    if (got == testerTextLength) {
      match.testerLog = log;
      match.lineText = TrimRight(text);
    }
  }
  CloseFile(f);
}

// One descent for one key; the node's line number, 0 when not there.
uint32_t Descend(const BoardIndex& index, uint32_t key) {
  NodeBlock block;
  int64_t r = 1;
  for (int64_t steps = 1;; ++steps) {
    // Links only point forward, so a descent longer than the nodes cannot be.
    if (steps > index.nodeCount) {
      Refuse(errorBadFileMode, atIndexTooLong,
             "The index " + index.name + " is damaged: a descent is longer than its nodes.");
    }
    Node node = ReadNode(index, block, r);
    if (key == node.key) {
      if (node.logRecord == 0) {
        Refuse(errorBadFileMode, atIndexNoLine,
               "The index " + index.name + " is damaged: node " + std::to_string(r) + " names no line.");
      }
      return node.logRecord;
    }
    uint32_t link = key < node.key ? node.left : node.right;
    if (link == 0) return 0;
    CheckLink(index, r, link);
    r = link;
  }
}

IndexMatch LookUpInTree(const BoardIndex& index, const IndexedPicture& picture) {
  IndexMatch match;
  uint32_t record = Descend(index, HexTextToLong(picture.identity));
  if (record == 0 && picture.ownCrc != picture.identity) record = Descend(index, HexTextToLong(picture.ownCrc));
  if (record == 0) return match;
  match.verdict = IndexVerdict::OnTheBoard;
  match.logRecord = record;
  ReadTesterLine(match, index.name);
  return match;
}

}  // namespace

Text PictureIdentity(const GifFacts& facts) {
  if (!facts.brandRecord.empty() && IsCrcText(facts.storedCrcText)) return UpperCaseAscii(facts.storedCrcText);
  return CrcText(facts.streamCrc);
}

IndexedPicture IndexedPictureOf(const Text& gifName, const GifFacts& facts) {
  IndexedPicture picture;
  picture.identity = PictureIdentity(facts);
  picture.ownCrc = CrcText(facts.streamCrc);
  picture.size = FileSizeBytes(gifName);
  picture.fullPath = FullPath(gifName);
  return picture;
}

BoardIndex OpenBoardIndex(const Text& name) {
  BoardIndex index;
  index.name = name;
  NameFacts facts = FactsOfName(name, false);
  switch (facts.kind) {
    case NameKind::Plain: break;
    case NameKind::Missing: {
      Text folder = MissingFolder(name);
      if (!folder.empty()) {
        Refuse(errorPathNotFound, atIndexFolderMissing,
               "The index " + name + " cannot be read: the folder " + folder + " does not exist.");
      }
      Refuse(errorFileNotFound, atIndexMissing,
             "The index " + name + " does not exist; for a new board, make it empty first (touch " + name + ").");
    }
    default: RefuseKind(indexRole, name, facts.kind, atIndexKind);
  }
  index.f = FreeFileNumber();
  if (!OpenPlainFile(index.f, name, false)) {
    index.f = 0;
    Refuse(errorPermissionDenied, atIndexUnreadable, "The index " + name + " cannot be read by this user.");
  }
  index.length = FileLength(index.f);
  if (index.length == 0) return index;
  if (FirstLineIsLogLine(index.f)) {
    index.form = IndexForm::BrandLog;
    return index;
  }
  if (index.length % nodeLength != 0) {
    Refuse(errorBadFileMode, atIndexNeitherForm,
           "The index " + name + " is neither a Vexlo log nor a tree: its first line has no nine fields, and its " +
               std::to_string(index.length) + " bytes are no whole number of 16-byte nodes.");
  }
  index.form = IndexForm::Tree;
  index.nodeCount = index.length / nodeLength;
  NodeBlock block;
  Node root = ReadNode(index, block, 1);
  if (root.logRecord == 0) {
    index.form = IndexForm::Empty;  // Sylvane's tree of an empty log
    return index;
  }
  CheckLink(index, 1, root.left);
  CheckLink(index, 1, root.right);
  return index;
}

IndexMatch LookUpPicture(const BoardIndex& index, const IndexedPicture& picture) {
  switch (index.form) {
    case IndexForm::Empty: return IndexMatch();
    case IndexForm::BrandLog: return LookUpInLog(index, picture);
    case IndexForm::Tree: return LookUpInTree(index, picture);
  }
  return IndexMatch();
}

Text MatchSentence(const Text& gifName, const IndexMatch& match) {
  const Text name = DisplayName(gifName);
  switch (match.verdict) {
    case IndexVerdict::NotFound: return Text();
    case IndexVerdict::BrandedHere:
      return name + " was branded here on " + match.date + " at " + match.time + "; nothing to do.";
    case IndexVerdict::OnTheBoard: break;
  }
  const Text head = name + " is already on the board: ";
  if (match.logRecord == 0) {
    return head + DisplayName(match.brandedName) + ", branded " + match.date + " at " + match.time + " by " +
           match.board + ".";
  }
  const Text line = "line " + std::to_string(match.logRecord);
  if (match.testerLog.empty()) return head + line + " of the tester's log.";
  return head + line + " of " + DisplayName(match.testerLog) + ": " + DisplayName(match.lineText);
}
