// Vexlo: tests, reports and brands one uploaded GIF picture.
#include "program.h"
#include "run.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv, RunVexlo); }
