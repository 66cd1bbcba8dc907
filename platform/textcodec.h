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

#endif
