// Placeholder until the conversion lands.
#include "convert.h"

void RunSylvane() {}
