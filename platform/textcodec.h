// Text conversions between GBK (code page 936, the text of every drawing) and UTF-8.
#ifndef RADEVAD_PLATFORM_TEXTCODEC_H
#define RADEVAD_PLATFORM_TEXTCODEC_H

#include <cstddef>
#include <string>

// Converts n bytes of GBK to UTF-8 into out; false (out unspecified) when the bytes are not
// valid GBK.
bool QdGbkToUtf8(const char* data, std::size_t n, std::string& out);
// Converts n bytes of UTF-8 to GBK into out; false (out unspecified) when the bytes are not
// valid UTF-8 or hold a character that GBK lacks. Nothing is ever replaced.
bool QdUtf8ToGbk(const char* data, std::size_t n, std::string& out);

inline bool QdGbkToUtf8(const std::string& in, std::string& out) { return QdGbkToUtf8(in.data(), in.size(), out); }
inline bool QdUtf8ToGbk(const std::string& in, std::string& out) { return QdUtf8ToGbk(in.data(), in.size(), out); }

// A character that GBK lacks lives in GBK text as the escape DXF itself uses: "\U+XXXX", the
// four hexadecimal digits (written upper-case) of its UTF-16 code unit; a character beyond
// U+FFFF is the two escapes of its surrogate pair. Whoever turns GBK text into Unicode (a
// writer of UTF-8) turns each escape back into its character.

// Appends the escape of code point cp (1 to 0x10FFFF, no surrogate) to out.
void QdAppendUnicodeEscape(char32_t cp, std::string& out);
// Appends the UTF-8 of the code point cp (at most U+10FFFF) to out.
void QdAppendUtf8(char32_t cp, std::string& out);
// The character of the escape that starts at s (n bytes there) appended to out as UTF-8: the
// bytes the escape takes (7, or 14 for a surrogate pair), or 0 with out untouched when s holds
// no escape of a character: "\U+" (or "\u+") and four hexadecimal digits of either case that
// name neither a control character (U+0000 to U+001F, U+007F to U+009F) nor a surrogate
// without its partner.
std::size_t QdUnicodeEscapeToUtf8(const char* s, std::size_t n, std::string& out);
// Converts n bytes of UTF-8 to GBK into out, each character GBK lacks as its escape; escaped,
// when given, is increased by the number of escapes made. False (out unspecified) when the
// bytes are not valid UTF-8.
bool QdUtf8ToGbkEscaped(const char* data, std::size_t n, std::string& out, long* escaped = nullptr);
// Converts n bytes of GBK to UTF-8 into out, each escape as its character. False (out
// unspecified) when the bytes are not valid GBK.
bool QdGbkToUtf8Unescaped(const char* data, std::size_t n, std::string& out);

#endif
