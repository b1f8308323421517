// The board's index (/D): the file that says which pictures the board has
// already, in one of the two forms the package writes.
//
//   Vexlo's /L log: a text file whose first line holds nine (or, since the
//     identity is logged, ten) tab-separated fields.
//   Sylvane's tree: 16-byte nodes (key, line number in the tester's log,
//     left link, right link; little-endian), record 1 the root, every link
//     pointing to a later node.
//
// An empty file is an empty index of either form. The index is opened and
// its form found once; each look-up then reads only what it needs: the
// log is scanned for the CRC texts, the tree descended node by node, so a
// run's memory stays the same whatever the index holds.
#pragma once

#include <cstdint>

#include "gif_walker.h"
#include "text.h"

enum class IndexForm { Empty, BrandLog, Tree };

struct BoardIndex {
  Text name;  // as the command line gave it
  int f = 0;  // the file, open for reading
  IndexForm form = IndexForm::Empty;
  int64_t length = 0;     // bytes
  int64_t nodeCount = 0;  // tree form: length / 16
};

// What a look-up needs to know of one picture.
struct IndexedPicture {
  Text identity;  // PictureIdentity
  Text ownCrc;    // the file's own CRC after the cut, eight digits
  int64_t size = 0;
  Text fullPath;  // FullPath of its name
};

enum class IndexVerdict {
  NotFound,
  BrandedHere,  // the log form: the very file a logged brand produced
  OnTheBoard,   // a repeat
};

// What matched, as the screen tells it.
struct IndexMatch {
  IndexVerdict verdict = IndexVerdict::NotFound;
  // The log form: fields of the first matching line.
  Text date, time, brandedName, board;
  // The tree form: the line number, and the tester's log found beside the
  // tree with that line's first 60 bytes ("" when no such log or line).
  uint32_t logRecord = 0;
  Text testerLog;
  Text lineText;
};

// The picture's identity: the CRC text the report shows (the CRC its last
// brand stored, else its own after the cut) when that is eight hexadecimal
// digits, else its own CRC after the cut. Upper case.
Text PictureIdentity(const GifFacts& facts);
// The picture as a look-up takes it, from the walk's facts (the file as
// it is after the cut, which the walk has summed already).
IndexedPicture IndexedPictureOf(const Text& gifName, const GifFacts& facts);

// Opens the index and finds its form. Ends the run, with nothing changed,
// for a name that cannot be an index: missing (53), a missing folder (76),
// a link, folder, pipe or device (75), unreadable (70), neither form or a
// tree whose root links wrongly (54). Refusals print from the cursor on.
BoardIndex OpenBoardIndex(const Text& name);
// Looks the picture up. A tree link met on the way that points backwards,
// to itself or past the end ends the run (54).
IndexMatch LookUpPicture(const BoardIndex& index, const IndexedPicture& picture);
// "NAME is already on the board: ..." or "NAME was branded here on ...".
Text MatchSentence(const Text& gifName, const IndexMatch& match);
