// Fuzz target: the PNG picture loader of image entities.
#include "fuzz/fuzz_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::FuzzPicture(data, size, std::string("\x89PNG\r\n\x1a\n", 8), "input.png");
}
