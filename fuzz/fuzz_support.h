// Helpers of the fuzz targets: a private scratch folder, writing an input to a file there, and a
// byte reader that turns the input into choices.
#ifndef RADEVAD_FUZZ_FUZZ_SUPPORT_H
#define RADEVAD_FUZZ_FUZZ_SUPPORT_H

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzing {

// Reports a broken property and ends the process the way a sanitizer would, so that the fuzzer
// keeps the input that showed it.
[[noreturn]] inline void Broken(const char* what, const std::string& detail = std::string())
{
    std::fprintf(stderr, "fuzz property broken: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(cond, ...)                                          \
    do {                                                               \
        if (!(cond))                                                   \
            ::fuzzing::Broken("(" #cond ")", ::fuzzing::Detail(__VA_ARGS__)); \
    } while (0)

inline std::string Detail() { return std::string(); }
inline std::string Detail(const std::string& s) { return s; }

// Removes every file in folder (not recursive) and the folder.
inline void RemoveFolder(const std::string& folder)
{
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            ::unlink((folder + "/" + e->d_name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(folder.c_str());
}

// A folder of this process's own, made on first use and removed at exit (TMPDIR, else /dev/shm,
// else /tmp). Its path ends with '/'.
inline const std::string& ScratchFolder()
{
    static std::string folder;
    if (folder.empty()) {
        // Memory-backed when the system has it: every save syncs its file and folder.
        const char* base = std::getenv("TMPDIR");
        std::string root = base && *base ? base : "/tmp";
        if (!(base && *base) && ::access("/dev/shm", W_OK) == 0)
            root = "/dev/shm";
        std::string tmpl = root + "/radevad-fuzz-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            Broken("cannot make a scratch folder");
        folder = std::string(buf.data()) + "/";
        std::atexit([] { RemoveFolder(folder.substr(0, folder.size() - 1)); });
    }
    return folder;
}

// Writes size bytes to ScratchFolder() + name (replacing it) and returns the path.
inline std::string WriteScratch(const std::string& name, const void* data, std::size_t size)
{
    const std::string path = ScratchFolder() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Broken("cannot write a scratch file", path);
    if (size && std::fwrite(data, 1, size, f) != size)
        Broken("cannot write a scratch file", path);
    std::fclose(f);
    return path;
}

inline bool ReadBytes(const std::string& path, std::string& out)
{
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

// The names in folder other than "." and "..", sorted.
inline std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Reads choices from the input: every read past the end gives zeros, so each input is a valid
// program.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_p(data), m_n(size) {}

    bool Empty() const { return m_i >= m_n; }
    std::size_t Left() const { return m_i < m_n ? m_n - m_i : 0; }

    std::uint8_t U8() { return m_i < m_n ? m_p[m_i++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | (static_cast<std::uint32_t>(U16()) << 16); }
    int Int() { return static_cast<int>(U32()); }
    // An int among the small values a caller passes (colours, widths, -1, modes), sometimes any.
    int SmallInt()
    {
        const std::uint8_t b = U8();
        if (b < 200)
            return static_cast<int>(b) - 2;
        if (b < 250)
            return static_cast<int>(b) * 1000 - 150000;
        return Int();
    }
    // A coordinate: usually a small whole or half number, sometimes an extreme or any double.
    double Coord()
    {
        const std::uint8_t b = U8();
        if (b < 160)
            return static_cast<double>(static_cast<int>(U8()) - 128) / ((b & 1) ? 2.0 : 1.0);
        switch (b) {
        case 160: return 0.0;
        case 161: return -0.0;
        case 162: return 1e300;
        case 163: return -1e300;
        case 164: return 1e-310;
        case 165: return 360.0;
        case 166: return 90.0;
        case 167: return 2147483648.0;
        case 168: return -2147483649.0;
        case 169: return 4294967296.0;
        case 170: return __builtin_inf();
        case 171: return -__builtin_inf();
        case 172: return __builtin_nan("");
        default: break;
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(U8()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // A choice in [0, n).
    unsigned Pick(unsigned n) { return n ? U8() % n : 0; }
    // Up to maxLen raw bytes (zero bytes end a C string early, which is part of the game).
    std::string Text(std::size_t maxLen)
    {
        std::size_t len = U8() % (maxLen + 1);
        std::string s;
        for (std::size_t i = 0; i < len && !Empty(); ++i)
            s += static_cast<char>(U8());
        return s;
    }
    // The rest of the input.
    std::string Rest()
    {
        std::string s;
        if (m_i < m_n)
            s.assign(reinterpret_cast<const char*>(m_p + m_i), m_n - m_i);
        m_i = m_n;
        return s;
    }

private:
    const std::uint8_t* m_p;
    std::size_t m_n;
    std::size_t m_i = 0;
};

}  // namespace fuzzing

#endif
