// What a folder holds, for tests that must show a run changed nothing (or
// exactly what it should): every entry under it with what it is.
#pragma once

#include <map>
#include <string>

// Every entry under the folder by its relative path: a plain file's bytes,
// "<folder>", "<link to TARGET>" (never followed), "<fifo>", "<device>".
// Nothing is opened but plain files, so a pipe cannot hold the test up.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

// The names in the snapshot that differ from `before` (added, removed or
// changed), for a failure message.
std::string SnapshotChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after);
