// Fuzz target: the JPEG picture loader of image entities.
#include "fuzz/fuzz_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::FuzzPicture(data, size, std::string("\xFF\xD8\xFF", 3), "input.jpeg");
}
