// Sylvane: turns the upload tester's log into a log without repeats, a CRC tree and a duplicates file.
#include "convert.h"
#include "program.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv, RunSylvane); }
