// Vexlo's run from start to exit.
#include "run.h"

#include "brand.h"
#include "brand_log.h"
#include "crc32_file.h"
#include "describe.h"
#include "dos_errors.h"
#include "files.h"
#include "keyboard.h"
#include "program.h"
#include "program_info.h"
#include "report.h"
#include "screen.h"

Text versionText;
Text lineEnd;
Text boardName;
RunOptions runOptions;

namespace {

const Text copyrightNotice = "Copyright (c) 1993 The Vexlo Authors";
constexpr int lockWaitMs = 1000;

void ReportMissingFile() {
  PrintLineEnd();
  PrintText(runOptions.gifName + " File Not Found!");
  PrintLineEnd();
  Beep();
  EndProgram(1);
}

// /CRC: print the file's CRC text and stop; nothing is walked or changed.
void ShowCrcOnly() {
  if (runOptions.gifName.empty()) {
    PrintLineEnd();
    PrintText("Error: Invalid Filename!");
    PrintLineEnd();
    WaitForKey();
    Beep();
    ShowUsage();
    EndProgram(255);
  }
  if (!FileExists(runOptions.gifName)) ReportMissingFile();
  MoveCursor(4, 1);
  PrintText("CRC-32 for " + runOptions.gifName + " is " + FileCrcText(runOptions.gifName) + "H");
  PrintLineEnd();
  EndProgram(0);
}

// One run per picture at a time: from before the test looks at the picture
// to the end of the brand the run holds an exclusive lock on it, on a file
// number of its own that the end of the run closes. A second run waits a
// moment, then gives up without touching the picture.
void LockPicture() {
  int f = FreeFileNumber();
  // A picture that went away since it was found is not made afresh, empty.
  if (!OpenExistingFile(f, runOptions.gifName, FileMode::Binary)) ReportMissingFile();
  if (TryLockFile(f, lockWaitMs)) return;
  PrintLineEnd();
  PrintLine(runOptions.gifName + " is being changed by another run; try again later.");
  RunError(errorPermissionDenied);
}

}  // namespace

// The command line arrives as the shell's words (a quoted name with blanks
// is one word). Each word is read on its own and never split at blanks; its
// leading and trailing blanks are dropped, and a word of blanks only is no
// word. Within a word a "/" starts a new token, as on DOS: a token is the
// word's first character, or a "/", and everything up to the next "/".
//
// - A token "/CRC", "/L", "/L:...", "/F:..." or "/X:..." (any case) is that
//   option. Any other token that starts with "/" is ignored, unless it is
//   the first of its word and begins the picture's name (below).
// - A name is the picture's name (the first token of a word when it is no
//   option) or an option's value (the rest of its token after "F:", "X:" or
//   "L:"). A name takes, whole, as many of the tokens after it as give the
//   longest text that is followed in its word by options only and that
//     (a) names an existing file or folder, or
//     (b) names an entry of an existing folder other than the root, none
//         of the tokens it takes being an option;
//   when no longer text does, the name is its own token alone (the DOS
//   reading). A first token that starts with "/" is the picture's name only
//   through (a) or (b), and a lone "/" never is.
// - The last picture's name wins, and the last value of each option.
//
// So 'MY PIC.GIF' is one name; /srv/bbs/uploads/pic.gif, ./pic.gif and
// uploads/pic.gif name a picture in another folder, /X:/srv/bbs/notes/x.txt
// a new extract file in a folder there; pic.gif/crc is still PIC.GIF with
// /CRC, and /L/CRC still two options.
Text NextToken(Text& word) {
  if (word.empty()) return Text();
  size_t end = word.find('/', 1);
  if (end == Text::npos) end = word.size();
  Text token = word.substr(0, end);
  word.erase(0, end);
  return token;
}

namespace {

const Text defaultLogName = "VEXLO.LOG";

bool IsOption(const Text& token) {
  if (token.empty() || token[0] != '/') return false;
  Text option = token.substr(1);
  Text head = Left(option, 2);
  return head == "F:" || head == "X:" || head == "L:" || option == "L" || option == "CRC" || option == "V";
}

// (b) of the rule: the folder part (up to the last "/" or "\") is an
// existing folder, and not the root.
bool LiesInExistingFolder(const Text& name) {
  size_t cut = name.find_last_of("/\\");
  if (cut == Text::npos || cut == 0) return false;
  return FactsOfName(name.substr(0, cut), true).kind == NameKind::Folder;
}

// Whether a name made of tokens [first, end) fits the rule, (a) or (b).
bool NameFits(const std::vector<Text>& tokens, size_t first, size_t end, const Text& name) {
  for (size_t k = end; k < tokens.size(); ++k) {
    if (!IsOption(tokens[k])) return false;
  }
  if (FileExists(name)) return true;
  for (size_t k = first + 1; k < end; ++k) {
    if (IsOption(tokens[k])) return false;
  }
  return LiesInExistingFolder(name);
}

// The name that starts with `head` in token `first`: the longest text made
// of head and the tokens after it that fits. Sets `next` to the token after
// the name. Without a longer fit the name is head alone when `standsAlone`;
// else head must fit by itself, and false means there is no name here.
bool TakeName(const std::vector<Text>& tokens, size_t first, const Text& head, bool standsAlone, Text& name,
              size_t& next) {
  for (size_t end = tokens.size(); end > first; --end) {
    Text joined = head;
    for (size_t k = first + 1; k < end; ++k) joined += tokens[k];
    bool alone = end == first + 1;
    if ((alone && standsAlone) || NameFits(tokens, first, end, joined)) {
      name = joined;
      next = end;
      return true;
    }
  }
  next = first + 1;
  return false;
}

void ParseWord(const Text& word) {
  std::vector<Text> tokens;
  for (Text rest = word; !rest.empty();) tokens.push_back(NextToken(rest));
  if (tokens.empty()) return;
  size_t at = 0;
  const Text& first = tokens[0];
  Text name;
  if (first[0] != '/') {
    TakeName(tokens, 0, first, true, name, at);
    runOptions.gifName = name;
  } else if (!IsOption(first) && first != "/" && TakeName(tokens, 0, first, false, name, at)) {
    runOptions.gifName = name;
  }
  while (at < tokens.size()) {
    Text option = tokens[at].substr(1);
    Text head = Left(option, 2);
    if (head == "F:" || head == "X:" || head == "L:") {
      Text value;
      TakeName(tokens, at, option.substr(2), true, value, at);
      if (head == "F:") runOptions.adFileName = value;
      if (head == "X:") runOptions.extractFileName = value;
      if (head == "L:") runOptions.logFileName = value.empty() ? defaultLogName : value;
      continue;
    }
    if (option == "L") runOptions.logFileName = defaultLogName;
    if (option == "CRC") runOptions.showCrc = true;
    if (option == "V") runOptions.verifyData = true;
    // Anything else is ignored without a message.
    ++at;
  }
}

}  // namespace

void ParseCommandWords(const std::vector<Text>& words) {
  for (const Text& word : words) ParseWord(TrimRight(TrimLeft(UpperCase(word))));
}

void ShowUsage() {
  PrintLineEnd();
  for (const char* line :
       {"Usage: Vexlo filename.gif [option1 option2] etc..", "  /F:filename   -  Name of BBS Ad file to use",
        "  /L:filename   -  Keep a log of GIFs branded", "  /X:filename   -  Extract text comments to 'filename'",
        "  /CRC          -  Show 32-bit CRC for GIF file",
        "  /V            -  Verify that every image decodes whole"}) {
    PrintText(line);
    PrintLineEnd();
  }
}

void WaitForKey() {
  PrintText("Press any key to continue");
  PrintLineEnd();
  ReadKey();
  MoveCursor(CursorRow() - 1, 1);
  PrintText(Blanks(25));
}

Text PadRight(const Text& text, int width) {
  int16_t length = static_cast<int16_t>(text.size());
  if (length >= static_cast<int16_t>(width)) return text;
  return text + Blanks(width - length);
}

void SetRunValues(const Text& boardNameSetting) {
  versionText = VersionText(versionNumber);
  lineEnd = "\r\n";
  boardName = boardNameSetting.empty() ? defaultBoardName : boardNameSetting;
}

void RunVexlo() {
  ClearScreen();
  SetRunValues(SettingText("VEXLO_BOARD"));
  PrintText("Vexlo " + versionText + " " + Char(0xFE) + " " + copyrightNotice);
  PrintLineEnd();

  Text tail = TrimRight(TrimLeft(UpperCase(CommandTail())));
  if (tail.empty()) {
    MoveCursor(4, 1);
    PrintText("Error: Missing arguments!");
    PrintLineEnd();
    ShowUsage();
    EndProgram(255);
  }
  ParseCommandWords(CommandWords());

  if (runOptions.showCrc) ShowCrcOnly();
  if (!FileExists(runOptions.gifName)) ReportMissingFile();
  LockPicture();

  RefuseLogIntoPicture();

  TestGif();
  ReportFacts();
  DescribeUpload();
  if (runOptions.logFileName.empty()) {
    BrandGif();
    EndProgram(0);
  }
  Text crcBefore = CrcBeforeBrand();
  // A signal during the brand takes effect once the brand's log line is
  // written too, so that no branded picture goes unlogged.
  BeginFileChange();
  BrandGif();
  LogBrand(crcBefore);
  EndFileChange();
  EndProgram(0);
}
