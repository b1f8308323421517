// Placeholder until the questionnaire lands.
#include "questionnaire.h"

void RunPradel() {}
