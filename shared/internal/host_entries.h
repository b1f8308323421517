// What the host says about the entries of its folders, in the platform's
// terms: the folder of a path, the facts of an entry, and the sync that puts
// a folder's entries on the disk. For the files layer and the replacement of
// a file, which both change names.
#pragma once

#include <sys/stat.h>

#include <string>

#include "files.h"

// The folder part of a host path: "." for a bare name, "/" for the root.
std::string FolderOfPath(const std::string& path);
// The facts of an entry as the host's stat gave them.
NameFacts FactsOfEntry(const struct stat& info);
// Forces the folder's entries (new names, renames) to the disk. Returns 0,
// or the DOS error number when the host cannot confirm them (76 for a folder
// that is not there). A file system that cannot sync a folder at all loses
// nothing by it: 0.
int SyncFolderEntries(const std::string& folder);
// Whether a failed link(2) says the file system keeps no (more) hard links
// (FAT, exFAT and shares answer EPERM), rather than that it failed.
bool IsLinkRefusal(int hostError);
// Gives the file the run has just made (open as `descriptor`) the mode
// bits. 0, or the host's error. A file system that keeps no mode bits of
// its own (fusefat answers ENOSYS, FAT drivers EPERM) refuses the change,
// which is the disk's to refuse: the file keeps the bits the disk gives it,
// and that is 0 too.
int GiveModeBits(int descriptor, mode_t mode);
