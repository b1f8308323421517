// The upload description entry: the file-list screen and the password field.
#pragma once

#include <array>

#include "text.h"

constexpr int descriptionLineCount = 5;
constexpr int descriptionWidth = 45;
// Lines 1..5 are descriptionLines[0..4]; an unopened or removed line is empty.
extern std::array<Text, descriptionLineCount> descriptionLines;

void DescribeUpload();
