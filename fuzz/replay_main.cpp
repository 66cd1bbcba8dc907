// Replays fuzz inputs without libFuzzer: feeds every file of the folders (or files) named on the
// command line to the target's entry function, in name order, so that the ordinary test run
// replays the seed corpus and every regression case. A missing folder is skipped; a run that
// finds no input at all fails.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (::stat(argv[i], &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& name : fuzzing::ListFolder(argv[i])) {
                if (name == "README.md" || name[0] == '.')
                    continue;
                const std::string path = std::string(argv[i]) + "/" + name;
                if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    files.push_back(path);
            }
        } else if (S_ISREG(st.st_mode)) {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "replay: no input found\n");
        return 1;
    }
    for (const std::string& path : files) {
        std::string bytes;
        if (!fuzzing::ReadBytes(path, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 1;
        }
        std::fprintf(stderr, "replay: %s\n", path.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
