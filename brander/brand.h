// Appends the brand comment block to the picture and marks it GIF89a.
#pragma once

void BrandGif();
