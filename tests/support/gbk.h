// Test helper: UTF-8 to GBK conversion, so that expectations on GBK bytes stay readable.
#ifndef RADEVAD_TESTS_SUPPORT_GBK_H
#define RADEVAD_TESTS_SUPPORT_GBK_H

#include <string>

// Converts UTF-8 text to GBK bytes; aborts the test program on text GBK cannot hold.
std::string Gbk(const std::string& utf8);

// Converts GBK bytes to UTF-8 (for readable failure messages and for comparing with tools that
// speak UTF-8).
std::string Utf8FromGbk(const std::string& gbk);

#endif
