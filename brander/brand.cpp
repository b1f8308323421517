// Placeholder until the brand writer lands.
#include "brand.h"

void BrandGif() {}
