// Pradel's questionnaire and the configuration file it writes.
#pragma once

void RunPradel();
