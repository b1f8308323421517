// Placeholder until the walker lands.
#include "gif_walker.h"

GifFacts gifFacts;

int16_t WalkGif(const Text&, const Text&, GifFacts&) { return 0; }
Text FileSizeText(const Text&) { return Text(); }
