// Appends the brand comment block to the picture and marks it GIF89a.
#pragma once

#include "text.h"

void BrandGif();
// The picture's name as the brand's Name line and the log hold it: as typed,
// with the last part as the disk spells it, ASCII letters upper-cased and
// every other byte as it is (a UTF-8 name stays UTF-8).
Text BrandedName();
