// Placeholder until the report lands.
#include "report.h"

Text liteText;
Text crcText;

void TestGif() {}
void ReportFacts() {}
int TruncateFile(const Text&, int64_t) { return -1; }
