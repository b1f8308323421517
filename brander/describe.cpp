// Placeholder until the description entry lands.
#include "describe.h"

std::array<Text, descriptionLineCount> descriptionLines;

void DescribeUpload() {}
