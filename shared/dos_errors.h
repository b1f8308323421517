// The error numbers of the general failure path ("Error <n> at pgm-ctr: ..."),
// as DOS numbers them. Every place that ends a run through RunError, or
// tells one of these numbers apart, names them here; nobody writes the bare
// number.
#pragma once

// clang-format off
constexpr int errorBadArgument = 5;           // argument out of range
constexpr int errorOverflow = 6;              // a value beyond its type (HexText, counts)
constexpr int errorOutOfMemory = 7;
constexpr int errorBadIndex = 9;              // array index out of range
constexpr int errorDivisionByZero = 11;
constexpr int errorBadFileNumber = 52;
constexpr int errorFileNotFound = 53;
constexpr int errorBadFileMode = 54;          // an operation the file's open mode does not allow
constexpr int errorFileAlreadyOpen = 55;
constexpr int errorDeviceIo = 57;             // device input/output error; also the end of the key input
constexpr int errorFileExists = 58;           // the name is taken
constexpr int errorDiskFull = 61;
constexpr int errorBadRecordNumber = 63;
constexpr int errorBadFileName = 64;
constexpr int errorTooManyFiles = 67;
constexpr int errorDeviceUnavailable = 68;
constexpr int errorPermissionDenied = 70;     // write-protected, or locked by another run
constexpr int errorDiskNotReady = 71;
constexpr int errorDiskMedia = 72;
constexpr int errorRenameAcrossDrives = 74;
constexpr int errorFileAccess = 75;           // path or file access error (a read-only file written, a folder opened)
constexpr int errorPathNotFound = 76;
// clang-format on
