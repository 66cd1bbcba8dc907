// Fuzz target: RadEvadData::ParseNameAndRAlign on arbitrary bytes.
//
// The result is 1, 2 or 4. The text is either left as it was or loses exactly its last two
// bytes, which then were a bar and a letter, each a character of its own (never the trail byte
// of a double-byte character); 1 means the letter was L or l, 4 R or r, 2 any other letter.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "radevad/radevad.h"

namespace {

// True when the byte at index starts a character of its own when s is read from its start (a
// lead byte 0x81..0xFE takes the next byte along, unless that is the end or a zero byte).
bool StartsCharacter(const std::string& s, std::size_t index)
{
    std::size_t i = 0;
    while (i < index) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (_ismbblead(c) && i + 1 < s.size() && s[i + 1] != '\0')
            i += 2;
        else
            i += 1;
    }
    return i == index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string original(reinterpret_cast<const char*>(data), size);
    static RadEvadData* state = new RadEvadData;  // one instance, as a caller keeps one
    CString text(original.data(), static_cast<int>(original.size()));
    const int align = state->ParseNameAndRAlign(text);
    const std::string now(static_cast<const char*>(text), static_cast<std::size_t>(text.GetLength()));
    FUZZ_CHECK(align == 1 || align == 2 || align == 4);
    if (now == original) {
        FUZZ_CHECK(align == 2, "an alignment without a suffix taken off");
        return 0;
    }
    const std::size_t n = original.size();
    FUZZ_CHECK(n >= 2 && now == original.substr(0, n - 2), "the text changed otherwise than losing its suffix");
    FUZZ_CHECK(original[n - 2] == '|', "the suffix taken off does not start with a bar");
    FUZZ_CHECK(StartsCharacter(original, n - 2) && StartsCharacter(original, n - 1),
               "the suffix taken off cut a double-byte character");
    const char letter = original[n - 1];
    if (letter == 'L' || letter == 'l')
        FUZZ_CHECK(align == 1);
    else if (letter == 'R' || letter == 'r')
        FUZZ_CHECK(align == 4);
    else
        FUZZ_CHECK(align == 2);
    return 0;
}
