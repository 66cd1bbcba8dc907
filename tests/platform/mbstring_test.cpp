// Tests of the GBK-aware comparisons _mbscmp and _mbsicmp over a table of cases.
#include <gtest/gtest.h>

#include <string>

#include "support/gbk.h"
#include "platform/afx.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, because the table fixes the sign and not the size of
// the difference: for -32 it gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

struct MbCase {
    std::string a, b;
    int cmp;   // sign of _mbscmp(a, b)
    int icmp;  // sign of _mbsicmp(a, b)
    const char* why;
};

TEST(MbStringTest, TableOfComparisons)
{
    // The two expected signs can be opposite. "Z" (5A) is below "a" (61) byte by byte, but folded
    // to "z" (7A) it is above. "_" (5F) is above "A" (41), yet below the folded "a".
    const MbCase cases[] = {
        {"abc", "abc", 0, 0, "equal ASCII"},
        {"ABC", "abc", -1, 0, "ASCII case folds only in _mbsicmp"},
        {"abc", "abd", -1, -1, "last character decides"},
        {"", "a", -1, -1, "end of string is lowest"},
        {"a", "", 1, 1, "end of string is lowest"},
        {"", "", 0, 0, "both empty"},
        {"ab", "abc", -1, -1, "prefix is lower"},
        {"Z", "a", -1, 1, "letters fold to lower case"},
        {"_", "A", 1, -1, "'_' lies between the upper and the lower letters"},
        {"\xB0\x41", "\xB0\x61", -1, -1, "GBK trail byte 'A' vs 'a' never folds"},
        {Gbk(u8"癆"), Gbk(u8"癮"), -1, -1, "the same pair spelt as characters"},
        {"\xB0\x61", "\xB0\x41", 1, 1, "and the other way round"},
        {"a\xB0\x41", "A\xB0\x41", 1, 0, "ASCII before a double-byte character folds"},
        {"\xB0\x41" "a", "\xB0\x41" "A", 1, 0, "ASCII after a double-byte character folds"},
        {"\xB0", "\xB0\x41", -1, -1, "a lone lead byte at the end is a character of its own"},
        {"\xB0", "\xB0", 0, 0, "two lone lead bytes"},
        {"\xFF", "\xB0\xA1", -1, -1, "a double-byte character counts as lead*256+trail, above any single byte"},
        {"\x80", "\x81\x40", -1, -1, "0x80 is a single-byte character"},
        {Gbk(u8"图层"), Gbk(u8"图层"), 0, 0, "equal GBK"},
        {Gbk(u8"图层"), Gbk(u8"图层1"), -1, -1, "GBK prefix"},
        {Gbk(u8"前景层"), Gbk(u8"背景层"), 1, 1, "first character decides: C7 B0 above B1 B3"},
        {"BEGIN:IMAGES", "begin:images", -1, 0, "the repair's header test"},
        {"BEGIN:IMAGES ", "begin:images", -1, 1, "a trailing blank is a difference"},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 23u);
    for (const MbCase& c : cases) {
        // Each pair runs through the unsigned char and the plain char overloads. Bytes above 7F
        // are negative where char is signed, so the plain form must not compare them as they
        // stand.
        const unsigned char* ua = reinterpret_cast<const unsigned char*>(c.a.c_str());
        const unsigned char* ub = reinterpret_cast<const unsigned char*>(c.b.c_str());
        EXPECT_EQ(Sign(_mbscmp(ua, ub)), c.cmp) << c.why;
        EXPECT_EQ(Sign(_mbsicmp(ua, ub)), c.icmp) << c.why;
        EXPECT_EQ(Sign(_mbscmp(c.a.c_str(), c.b.c_str())), c.cmp) << c.why;
        EXPECT_EQ(Sign(_mbsicmp(c.a.c_str(), c.b.c_str())), c.icmp) << c.why;
        // Swapping the sides flips the answer.
        EXPECT_EQ(Sign(_mbscmp(ub, ua)), -c.cmp) << c.why;
        EXPECT_EQ(Sign(_mbsicmp(ub, ua)), -c.icmp) << c.why;
        // CString's comparison without case has to give the same order as _mbsicmp.
        EXPECT_EQ(Sign(CString(c.a.c_str()).CompareNoCase(c.b.c_str())), c.icmp) << c.why;
    }
}

TEST(MbStringTest, FirstGbkCharacterOrdersByLeadThenTrail)
{
    EXPECT_LT(_mbscmp("\xB0\xA1", "\xB0\xA2"), 0);
    // The trail byte FE is above A1, but the lower lead byte decides first.
    EXPECT_LT(_mbscmp("\xB0\xFE", "\xB1\xA1"), 0);
    // The other way round: B140 is above B0FE although its trail byte is lower.
    EXPECT_GT(_mbscmp("\xB1\x40", "\xB0\xFE"), 0);
}

TEST(MbStringTest, NullIsTheEmptyString)
{
    // The cast picks the char overload; a bare nullptr would fit both.
    EXPECT_EQ(_mbscmp(static_cast<const char*>(nullptr), ""), 0);
    EXPECT_EQ(_mbsicmp(static_cast<const char*>(nullptr), ""), 0);
    EXPECT_LT(_mbscmp(static_cast<const char*>(nullptr), "a"), 0);
    EXPECT_GT(_mbsicmp("a", static_cast<const char*>(nullptr)), 0);
}

TEST(MbStringTest, LeadByteTest)
{
    // Tests both edges of the lead byte range, 81 to FE, from inside and outside.
    EXPECT_FALSE(_ismbblead(0x80));
    EXPECT_TRUE(_ismbblead(0x81));
    EXPECT_TRUE(_ismbblead(0xFE));
    EXPECT_FALSE(_ismbblead(0xFF));
    EXPECT_FALSE(_ismbblead('A'));
}

}  // namespace
