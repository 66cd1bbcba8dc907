// Escapes of the characters GBK lacks: UTF-8 to GBK keeps every character (as itself or as its
// \U+XXXX escape), and GBK back to UTF-8 gives exactly the text that went in.
#include <gtest/gtest.h>

#include <string>

#include "platform/textcodec.h"
#include "support/gbk.h"

namespace {

struct RoundTrip {
    const char* utf8;
    std::string gbk;  // what the host holds
    long escaped;
};

TEST(TextCodecEscapes, CharactersGbkLacksComeBackExactly)
{
    const RoundTrip cases[] = {
        {u8"图层", Gbk(u8"图层"), 0},                                      // all in GBK: no escape
        {u8"한국", "\\U+D55C\\U+AD6D", 2},                                  // Korean
        {u8"a한b", "a\\U+D55Cb", 1},                                        // between ASCII
        {u8"图한", Gbk(u8"图") + "\\U+D55C", 1},                            // after GBK
        {u8"\U0001F600", "\\U+D83D\\U+DE00", 1},                            // beyond U+FFFF: a surrogate pair
        {u8"Maße Ø", "Ma\\U+00DFe \\U+00D8", 2},                            // Latin letters GBK lacks
        {"", "", 0},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 7u);
    for (const RoundTrip& c : cases) {
        std::string gbk, back;
        long escaped = 0;
        ASSERT_TRUE(QdUtf8ToGbkEscaped(c.utf8, std::char_traits<char>::length(c.utf8), gbk, &escaped)) << c.utf8;
        EXPECT_EQ(gbk, c.gbk) << c.utf8;
        EXPECT_EQ(escaped, c.escaped) << c.utf8;
        ASSERT_TRUE(QdGbkToUtf8Unescaped(gbk.data(), gbk.size(), back)) << c.utf8;
        EXPECT_EQ(back, c.utf8);
    }
}

TEST(TextCodecEscapes, OnlyWholeEscapesOfCharactersAreDecoded)
{
    struct Case {
        std::string gbk;
        const char* utf8;
        const char* why;
    };
    const std::string kTrailBackslash = Gbk(u8"癨");  // its trail byte is 0x5C, a backslash
    const Case cases[] = {
        {"\\u+d55c", u8"한", "either case is read"},
        {kTrailBackslash + "U+D55C", u8"癨U+D55C", "a trail byte starts no escape"},
        {"\\U+D55", "\\U+D55", "three digits"},
        {"\\U+D55G", "\\U+D55G", "not hexadecimal"},
        {"\\U+000A", "\\U+000A", "a control character"},
        {"\\U+0085", "\\U+0085", "a C1 control character"},
        {"\\U+D83D", "\\U+D83D", "a surrogate without its partner"},
        {"\\U+DE00\\U+D83D", "\\U+DE00\\U+D83D", "a pair the wrong way round"},
        {"\\\\U+D55C", u8"\\한", "a backslash before the escape"},
        {"\\U+0041", "A", "an ASCII character"},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 10u);
    for (const Case& c : cases) {
        std::string utf8;
        ASSERT_TRUE(QdGbkToUtf8Unescaped(c.gbk.data(), c.gbk.size(), utf8)) << c.why;
        EXPECT_EQ(utf8, c.utf8) << c.why;
    }
}

TEST(TextCodecEscapes, InvalidInputIsRefusedAndNothingIsReplaced)
{
    std::string out;
    for (const std::string& bad : {std::string("a\xFF"), std::string("\xC3"), std::string("\xED\xA0\x80"),
                                   std::string("\xC0\x80"), std::string("\xF4\x90\x80\x80")})
        EXPECT_FALSE(QdUtf8ToGbkEscaped(bad.data(), bad.size(), out)) << bad.size();
    const std::string lone = Gbk(u8"图").substr(0, 1);  // a lead byte without its trail byte
    EXPECT_FALSE(QdGbkToUtf8Unescaped(lone.data(), lone.size(), out));

    std::string escape;
    QdAppendUnicodeEscape(0xE9, escape);
    EXPECT_EQ(escape, "\\U+00E9");  // four digits, upper case, as DXF writes them
    std::string utf8;
    EXPECT_EQ(QdUnicodeEscapeToUtf8(escape.data(), escape.size(), utf8), 7u);
    EXPECT_EQ(utf8, u8"é");
    EXPECT_EQ(QdUnicodeEscapeToUtf8(escape.data(), 6, utf8), 0u);  // cut short
}

}  // namespace
