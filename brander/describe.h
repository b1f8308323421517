// The upload description entry: the file-list screen and the password field.
#pragma once

#include <array>

#include "text.h"

constexpr int descriptionLineCount = 5;
constexpr int descriptionWidth = 45;
// Lines 1..5 are descriptionLines[0..4]; an unopened or removed line is empty.
extern std::array<Text, descriptionLineCount> descriptionLines;

void DescribeUpload();
// The name as the file-list row's 12-column field shows it: the last part
// of the name, as the screen shows it, one column a character; a wider one
// as its first columns, "~" and its last four (FLANIMA~.GIF), or, without
// an extension, its first 11 and "~".
Text FileListName(const Text& name);
