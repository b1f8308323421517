// Vexlo's run from start to exit.
#include "run.h"

#include "brand.h"
#include "brand_log.h"
#include "crc32_file.h"
#include "describe.h"
#include "dos_errors.h"
#include "extract_file.h"
#include "failure_sentences.h"
#include "file_area_check.h"
#include "files.h"
#include "keyboard.h"
#include "on_the_board.h"
#include "program.h"
#include "program_info.h"
#include "report.h"
#include "screen.h"
#include "write_access.h"
#include "write_refusal.h"

Text versionText;
Text lineEnd;
Text boardName;
RunOptions runOptions;
std::vector<Text> pictureNames;

namespace {

const Text copyrightNotice = "Copyright (c) 1993 The Vexlo Authors";
constexpr int lockWaitMs = pictureLockWaitMs;
const FileRole pictureRole{"", "to brand it"};
constexpr int pictureAccessAt = 350;  // to 353

// Where the run fails on its own: its number after "pgm-ctr:".
constexpr int atPictureLocked = 300;

void ReportMissingFile() {
  PrintLineEnd();
  PrintText(DisplayName(runOptions.gifName) + " File Not Found!");
  PrintLineEnd();
  PrintHelpHint(runOptions.gifName, "vexlo");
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
  PrintText("CRC-32 for " + DisplayName(runOptions.gifName) + " is " + FileCrcText(runOptions.gifName) + "H");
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
  RunError(errorPermissionDenied, atPictureLocked, BeingChangedSentence(DisplayName(runOptions.gifName)));
}

// Before the first change: everything the run may change can be changed,
// found out without creating anything. The picture is written in place
// (the cut and the brand), the /L log and the /X file appended to or made.
// A refusal changes nothing and ends with the DOS error number of its cause.
void CheckEveryChange() {
  WriteAccess access = FileWriteAccess(runOptions.gifName);
  if (access != WriteAccess::Allowed) RefuseWriteAccess(pictureRole, runOptions.gifName, access, pictureAccessAt);
  CheckLogBeforeChanges();
  CheckExtractBeforeChanges(runOptions.extractFileName, runOptions.gifName);
  CheckIndexBeforeChanges();
}

}  // namespace

// The command line arrives as the shell's words (a quoted name with blanks
// is one word). Each word is read on its own and never split at blanks; its
// leading and trailing blanks are dropped, and a word of blanks only is no
// word. Within a word a "/" starts a new piece, as on DOS: a piece is the
// word's first character, or a "/", and everything up to the next "/".
//
// The DOS reading of a word: a first piece that does not start with "/" is
// the picture's name; "/CRC", "/V", "/L", "/L:...", "/D:...", "/F:..." and "/X:..."
// (any case) are options, the rest of the piece after "F:", "X:" or "L:"
// being the option's file; any other piece that starts with "/" is ignored.
// Which reading a word gets, in this order:
//
// 1. A word that as a whole names an existing file or folder is that name,
//    even where a piece of it reads as an option (uploads/v/pic.gif). For a
//    word that starts with "/F:", "/X:" or "/L:" the name is the rest of
//    the word after those three characters. A word that is one option
//    alone (/L, /CRC) stays that option.
// 2. A word of more than one piece whose DOS reading would ignore a piece
//    is a Linux path, taken whole: /L:/var/log/bbs/vexlo.log is the log
//    /VAR/LOG/BBS/VEXLO.LOG (found whatever the case on the disk), not the
//    log VAR with the pieces /LOG, /BBS and /VEXLO.LOG ignored. Whether its
//    folders exist is looked at with the other checks before the first
//    change (a missing one is error 76).
// 3. Any other word keeps its DOS reading: pic.gif/crc is PIC.GIF with
//    /CRC, /L/CRC two options, /X:NOTES\CRC\NEW.TXT one file, a lone "/"
//    or /Q is ignored.
//
// The last picture's name wins, and the last value of each option.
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
  return head == "F:" || head == "X:" || head == "L:" || head == "D:" || option == "L" || option == "CRC" ||
         option == "V" || option == "D";
}

// "/F:", "/X:", "/L:" or "/D:": an option that names a file.
bool NamesAFile(const Text& token) {
  Text head = Mid(token, 2, 2);
  return token[0] == '/' && (head == "F:" || head == "X:" || head == "L:" || head == "D:");
}

// Records the file of "/F:", "/X:" or "/L:" (head is its letter and colon).
void SetOptionFile(const Text& head, const Text& value) {
  if (head == "F:") runOptions.adFileName = value;
  if (head == "X:") runOptions.extractFileName = value;
  if (head == "L:") runOptions.logFileName = value.empty() ? defaultLogName : value;
  if (head == "D:") {
    runOptions.indexFileName = value;
    runOptions.indexGiven = true;
  }
}

// Rules 1 and 2: the word read whole, as the picture's name or as the file
// of the option it starts with. False when the word gets its DOS reading.
bool ReadWhole(const Text& word, const std::vector<Text>& tokens) {
  const Text& first = tokens[0];
  if (tokens.size() == 1 && IsOption(first)) return false;
  bool namesAFile = NamesAFile(first);
  Text whole = namesAFile ? word.substr(3) : word;
  bool ignoresAPiece = false;
  for (size_t k = 0; k < tokens.size(); ++k) {
    if ((k > 0 || first[0] == '/') && !IsOption(tokens[k])) ignoresAPiece = true;
  }
  bool linuxPath = tokens.size() > 1 && ignoresAPiece;
  if (!linuxPath && (whole.empty() || !FileExists(whole))) return false;
  if (namesAFile) {
    SetOptionFile(Mid(first, 2, 2), whole);
  } else {
    runOptions.gifName = whole;
    pictureNames.push_back(whole);
  }
  return true;
}

void ParseWord(const Text& word) {
  std::vector<Text> tokens;
  for (Text rest = word; !rest.empty();) tokens.push_back(NextToken(rest));
  if (tokens.empty() || ReadWhole(word, tokens)) return;
  for (const Text& token : tokens) {
    if (token[0] != '/') {
      runOptions.gifName = token;  // only ever the first piece
      pictureNames.push_back(token);
      continue;
    }
    Text option = token.substr(1);
    Text head = Left(option, 2);
    if (head == "F:" || head == "X:" || head == "L:" || head == "D:") {
      SetOptionFile(head, option.substr(2));
      continue;
    }
    if (option == "D") SetOptionFile("D:", Text());
    if (option == "L") runOptions.logFileName = defaultLogName;
    if (option == "CRC") runOptions.showCrc = true;
    if (option == "V") runOptions.verifyData = true;
    // Anything else is ignored without a message.
  }
}

}  // namespace

void ParseCommandWords(const std::vector<Text>& words) {
  pictureNames.clear();
  for (const Text& word : words) ParseWord(TrimRight(TrimLeft(UpperCase(word))));
}

void ShowUsage() {
  PrintLineEnd();
  for (const char* line :
       {"Usage: Vexlo filename.gif [option1 option2] etc..", "  /F:filename   -  Name of BBS Ad file to use",
        "  /L:filename   -  Keep a log of GIFs branded", "  /X:filename   -  Extract text comments to 'filename'",
        "  /CRC          -  Show 32-bit CRC for GIF file", "  /V            -  Verify that every image decodes whole",
        "  /D:filename   -  Refuse GIFs the board has already"}) {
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

  RefuseSeveralPictures(pictureNames);
  if (runOptions.showCrc) ShowCrcOnly();
  if (runOptions.indexGiven && runOptions.indexFileName.empty()) {
    MoveCursor(4, 1);
    PrintText("Error: Missing index name after /D!");
    PrintLineEnd();
    ShowUsage();
    EndProgram(255);
  }
  if (!FileExists(runOptions.gifName)) ReportMissingFile();
  LockPicture();
  CheckEveryChange();

  TestGif();
  StopIfOnTheBoard();
  ReportFacts();
  DescribeUpload();
  if (runOptions.logFileName.empty()) {
    BrandGif();
    EndProgram(0);
  }
  Text crcBefore = CrcBeforeBrand();
  BrandLog log = OpenLogForBrand();
  // A signal during the brand takes effect once the brand's log line is
  // written too, so that no branded picture goes unlogged.
  BeginFileChange();
  try {
    BrandGif();
  } catch (...) {
    ForgetUnusedLog(log);
    throw;
  }
  LogBrand(log, crcBefore);
  EndFileChange();
  EndProgram(0);
}
