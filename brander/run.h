// Vexlo's run: start-up screen, command line, CRC-only mode, existence check,
// and the order of the steps that test, describe and brand the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "text.h"

// The parsed command line; filled by ParseCommandWords only, read-only after.
struct RunOptions {
  Text gifName;          // the picture: the last name that is no option (see run.cpp)
  Text adFileName;       // /F:name (recorded, not used)
  Text extractFileName;  // /X:name: extension data is appended to this file
  Text logFileName;      // /L or /L:name: a line per branded picture is appended to this file
  bool showCrc = false;  // /CRC
  bool verifyData = false;
  Text indexFileName = Text();  // /D:name: the board's index
  bool indexGiven = false;      // /D was given, with or without a name
};

constexpr int16_t versionNumber = 12;
extern Text versionText;  // "1.2"
extern Text lineEnd;      // CR LF
extern Text boardName;    // from VEXLO_BOARD (see SetRunValues)
extern RunOptions runOptions;
// Every picture's name on the command line, in the order given (one is all
// a run takes); filled by ParseCommandWords with runOptions.
extern std::vector<Text> pictureNames;

// How long a run waits for another run's lock on the picture.
constexpr int pictureLockWaitMs = 1000;

// The board name used when VEXLO_BOARD is unset or empty.
inline const Text defaultBoardName = "Unnamed BBS";

// Takes the first token of one word of the command line (its first
// character and everything up to the next "/") and leaves the rest.
Text NextToken(Text& word);
// Fills runOptions from the words of the command line (upper-cased here).
void ParseCommandWords(const std::vector<Text>& words);
void ShowUsage();
void WaitForKey();
Text PadRight(const Text& text, int width);

// Sets versionText, lineEnd and boardName (boardNameSetting: VEXLO_BOARD).
void SetRunValues(const Text& boardNameSetting);
// The whole run; ends through EndProgram or returns for exit code 0.
void RunVexlo();
