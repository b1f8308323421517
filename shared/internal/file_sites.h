// Where the files layer ends a run: the number after "pgm-ctr:" in the
// failure line names the statement that failed. Each place that can fail has
// a number of its own, fixed here: it stays when other code moves, a place
// that goes away takes its number with it, and a new place takes a number
// not used before. The files layer has 100 to 199.
#pragma once

// the open files (open_files.cpp)
constexpr int siteOpenEntryNumber = 100;
constexpr int siteOpenEntryClosed = 101;
constexpr int siteUnusedEntryNumber = 102;
constexpr int siteUnusedEntryOpen = 103;
constexpr int siteEntryMode = 104;
constexpr int siteWriteReadOnly = 105;
constexpr int siteWriteBeyondLimit = 106;
constexpr int siteWriteHost = 107;
constexpr int siteReadHost = 108;
constexpr int siteReadWriteOnly = 109;
constexpr int siteOpenMissingFolder = 110;
constexpr int siteOpenDeviceOrPipe = 111;
constexpr int siteOpenHost = 112;
constexpr int siteOpenRecordLength = 113;
constexpr int siteOpenNameTaken = 114;
constexpr int siteOpenFacts = 115;
constexpr int siteOpenNotPlain = 116;
constexpr int siteOpenRefused = 117;
constexpr int siteOpenLink = 118;

// names (dos_names.cpp)
constexpr int siteLookHost = 120;
constexpr int siteFolderOpenHost = 121;
constexpr int siteFolderReadHost = 122;
constexpr int siteUnusableName = 123;
constexpr int siteRenameMissing = 124;
constexpr int siteRenameNoName = 125;
constexpr int siteRenameNoFolder = 126;

// the interface (files.cpp)
constexpr int siteTooManyFiles = 130;
constexpr int siteCloseNumber = 131;
constexpr int siteCloseHost = 132;
constexpr int siteCloseAllHost = 133;
constexpr int siteReadBytesCount = 134;
constexpr int siteReadBytesIntoCount = 135;
constexpr int sitePositionBinary = 136;
constexpr int sitePositionRecord = 137;
constexpr int siteLengthFlush = 138;
constexpr int siteLengthHost = 139;
constexpr int siteSetLengthNegative = 140;
constexpr int siteSetLengthReadOnly = 141;
constexpr int siteSetLengthHost = 142;
constexpr int siteFlushText = 143;
constexpr int siteFlushSync = 144;
constexpr int siteReadRecordNumber = 145;
constexpr int siteWriteRecordNumber = 146;
constexpr int siteWriteRecordLength = 147;
constexpr int siteWriteTextHost = 148;
constexpr int siteDeleteBadName = 149;
constexpr int siteDeleteNoFolder = 150;
constexpr int siteDeleteNoMatch = 151;
constexpr int siteDeleteHost = 152;
constexpr int siteRenameTaken = 153;
constexpr int siteRenameHost = 154;
constexpr int siteRenameLink = 155;
constexpr int siteRenameUnlink = 156;
constexpr int siteSyncFolder = 157;
constexpr int siteMoveOverHost = 158;
constexpr int siteLockHost = 159;
constexpr int siteRenameTakenMeanwhile = 160;
constexpr int siteRenamePlain = 161;

// the files of a replacement (replacing_files.cpp)
constexpr int sitePlainLook = 165;
constexpr int sitePlainOpen = 166;
constexpr int sitePlainFacts = 167;
constexpr int siteFactsOfFile = 168;
constexpr int siteCopyFlush = 169;
constexpr int siteCopyModelFacts = 170;
constexpr int siteCopyFacts = 171;
constexpr int siteCopyOwner = 172;
constexpr int siteCopyMode = 173;

// the replacement (replace_file.cpp)
constexpr int siteLinkRead = 175;
constexpr int siteLinkTooLong = 176;
constexpr int siteTargetBadName = 177;
constexpr int siteTargetLook = 178;
constexpr int siteReplaceBadName = 179;
constexpr int siteReplaceNoFolder = 180;
constexpr int siteReplaceHost = 181;

// the CRC of a file (crc32_file.cpp)
constexpr int siteCrcBadName = 182;
constexpr int siteCrcOpen = 183;
constexpr int siteCrcNotPlain = 184;
constexpr int siteCrcRead = 185;
constexpr int siteCrcLength = 186;

// second names and copies (second_name.cpp)
constexpr int siteSecondBadName = 187;
constexpr int siteSecondMissing = 188;
constexpr int siteSecondTaken = 189;
constexpr int siteLinkHost = 190;
constexpr int siteCopySourceOpen = 191;
constexpr int siteCopySourceRead = 192;
constexpr int siteCopySourceNotPlain = 193;
constexpr int siteCopyCreate = 194;
constexpr int siteCopyWrite = 195;

// write access looked at before a change (write_access.cpp)
constexpr int siteAccessLook = 196;
constexpr int siteAccessAsk = 197;
