// Vexlo's run from start to exit.
#include "run.h"

#include "brand.h"
#include "brand_log.h"
#include "crc32.h"
#include "describe.h"
#include "files.h"
#include "gif_walker.h"
#include "program.h"
#include "report.h"
#include "screen.h"
#include "keyboard.h"

Text versionText;
Text lineEnd;
Text boardName;
RunOptions runOptions;

namespace {

const Text copyrightNotice = "Copyright (c) 1993 The Vexlo Authors";

void EndWith(int code) {
  SetExitCode(code);
  EndProgram();
}

void ReportMissingFile() {
  PrintLineEnd();
  PrintText(runOptions.gifName + " File Not Found!");
  PrintLineEnd();
  Beep();
  EndWith(1);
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
    EndWith(255);
  }
  if (!FileExists(runOptions.gifName)) ReportMissingFile();
  MoveCursor(4, 1);
  PrintText("CRC-32 for " + runOptions.gifName + " is " + FileCrcText(runOptions.gifName) + "H");
  PrintLineEnd();
  EndWith(0);
}

}  // namespace

Text NextToken(Text& line) {
  line = TrimRight(TrimLeft(line));
  if (line.empty()) return Text();
  size_t end = 1;
  while (end < line.size() && line[end] != ' ' && line[end] != '/') ++end;
  Text token = line.substr(0, end);
  line = end < line.size() ? line.substr(end) : Text();
  return token;
}

void ParseCommandLine(const Text& tail) {
  Text rest = tail;
  while (!rest.empty()) {
    Text token = NextToken(rest);
    if (token.empty()) break;
    if (token[0] != '/') {
      runOptions.gifName = token;
      continue;
    }
    Text option = token.substr(1);
    Text head = Left(option, 2);
    if (head == "F:") {
      runOptions.adFileName = option.substr(2);
    } else if (head == "X:") {
      runOptions.extractFileName = option.substr(2);
    } else if (head == "L:") {
      runOptions.logFileName = option.size() > 2 ? option.substr(2) : Text("VEXLO.LOG");
    } else if (option == "L") {
      runOptions.logFileName = "VEXLO.LOG";
    } else if (option == "CRC") {
      runOptions.showCrc = true;
    }
    // Anything else is ignored without a message.
  }
}

void ShowUsage() {
  PrintLineEnd();
  for (const char* line : {"Usage: Vexlo filename.gif [option1 option2] etc..",
                           "  /F:filename   -  Name of BBS Ad file to use",
                           "  /L:filename   -  Keep a log of GIFs branded",
                           "  /X:filename   -  Extract text comments to 'filename'",
                           "  /CRC          -  Show 32-bit CRC for GIF file"}) {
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
  versionText = FormatNumber("#.#", versionNumber / 10.0);
  lineEnd = "\r\n";
  boardName = boardNameSetting.empty() ? defaultBoardName : boardNameSetting;
}

void ResetVexloRun() {
  runOptions = RunOptions();
  gifFacts = GifFacts();
  liteText.clear();
  crcText.clear();
  for (Text& line : descriptionLines) line.clear();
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
    EndWith(255);
  }
  ParseCommandLine(tail);

  if (runOptions.showCrc) ShowCrcOnly();
  if (!FileExists(runOptions.gifName)) ReportMissingFile();

  RefuseLogIntoPicture();

  TestGif();
  ReportFacts();
  DescribeUpload();
  if (runOptions.logFileName.empty()) {
    BrandGif();
    EndWith(0);
  }
  Text crcBefore = CrcBeforeBrand();
  // A signal during the brand takes effect once the brand's log line is
  // written too, so that no branded picture goes unlogged.
  BeginFileChange();
  BrandGif();
  LogBrand(crcBefore);
  EndFileChange();
  EndWith(0);
}
