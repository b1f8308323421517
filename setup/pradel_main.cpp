// Pradel: writes the upload tester's configuration file from a questionnaire.
#include "program.h"
#include "questionnaire.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv, RunPradel); }
