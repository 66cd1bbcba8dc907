// The code page of the texts that cross the library's exports, and TextArg, the one conversion
// of a caller's text argument into the GBK that the drawing keeps.
#ifndef RADEVAD_CORE_TEXTARG_H
#define RADEVAD_CORE_TEXTARG_H

#include <string>

#include "platform/afxstr.h"

namespace radevad_detail {
constexpr int kCodePageGbk = 936;
constexpr int kCodePageUtf8 = 65001;
// The code page set by SetTextCodePage (core/textarg.cpp); GBK until changed.
extern int g_nTextCodePage;
}  // namespace radevad_detail

// True when the caller's texts are UTF-8 (SetTextCodePage(65001)).
inline bool RadTextIsUtf8() { return radevad_detail::g_nTextCodePage == radevad_detail::kCodePageUtf8; }

// One text argument of an export, as the library uses it: GBK. Built at the top of the export,
// before anything else is done:
//
//     const TextArg nameArg(layerName, "CreateFrozenLayer: the layer name");
//     if (!nameArg.Take(layerName))
//         return 0;
//
// In GBK mode the caller's pointer is used as it is (no copy, nothing checked, as always). In
// UTF-8 mode a text of ASCII alone is used as it is too; any other text is converted to GBK into
// the TextArg's own buffer, and a text that is not valid UTF-8, or holds a character GBK lacks,
// is refused: Take returns false and the last error (QdSetLastError) names the call, what was
// wrong and where. A null text is never refused and stays null. The converted text lives as
// long as the TextArg.
class TextArg {
public:
    // what names the argument in the last error ("DrawTextA: the text").
    TextArg(const char* text, const char* what)
    {
        if (RadTextIsUtf8() && text)
            Convert(text, std::char_traits<char>::length(text), what);
        else
            m_p = text;
    }
    // A text of n bytes (it may hold zero bytes), as a CString keeps it.
    TextArg(const CString& text, const char* what)
    {
        if (RadTextIsUtf8())
            Convert(static_cast<const char*>(text), static_cast<std::size_t>(text.GetLength()), what);
        else
            m_p = static_cast<const char*>(text);
    }
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;

    // True when the text was taken (converted, or used as it is).
    explicit operator bool() const { return m_ok; }
    // On success points arg at the GBK text and returns true; on a refused text leaves arg as it
    // was and returns false.
    bool Take(const char*& arg) const
    {
        if (!m_ok)
            return false;
        arg = m_p;
        return true;
    }
    // The GBK text (null for a null text or a refused one).
    const char* Get() const { return m_ok ? m_p : nullptr; }
    // Its length in bytes.
    std::size_t Length() const;

private:
    void Convert(const char* text, std::size_t n, const char* what);
    const char* m_p = nullptr;
    std::size_t m_n = static_cast<std::size_t>(-1);  // known only when converted
    std::string m_gbk;
    bool m_ok = true;
};

// A GBK text of the drawing going out to the caller: converted to UTF-8 in UTF-8 mode, left as
// it is in GBK mode. False (out unspecified, the last error set) when the stored text is not
// valid GBK and so cannot be given as UTF-8.
bool RadTextOut(const CString& gbk, CString& out, const char* what);

#endif
