// The program's images, drawn at start-up.
#pragma once

#include <cstdint>
#include <vector>

// Every image number the program uses.
const std::vector<int>& ImageNumbers();
// The picture of `image` at size x size pixels, as top-down ARGB with straight alpha.
std::vector<uint32_t> DrawImage(int image, int size);
// Hands all pictures to the GUI runtime: 16 x 16, 43 at 48 x 48, 42 also at 32 x 32.
void LoadImages();
