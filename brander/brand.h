// Appends the brand comment block to the picture and marks it GIF89a.
#pragma once

#include "text.h"

// The brand block for the run's values (gifName, resolutionText, boardName,
// descriptionLines), from the extension introducer to the new trailer.
// blockCrcText is the CRC text it stores; date is today's long date.
Text BrandBlock(const Text& blockCrcText, const Text& date);

void BrandGif();
