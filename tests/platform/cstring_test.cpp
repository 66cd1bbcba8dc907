// Tests of CString: slicing, GBK-safe searching and case folding, formatting, comparisons.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "support/gbk.h"
#include "platform/afx.h"

namespace {

// 癆 is B0 41 and 癮 is B0 61: double-byte characters whose trail bytes are 'A' and 'a'.
// 癨 is B0 5C: its trail byte is a backslash.
const std::string kTrailA = Gbk(u8"癆");
// This differs from kTrailA only in bit 0x20 of the second byte, just as 'a' differs from 'A', so
// careless case folding would turn one character into the other.
const std::string kTrailLowA = Gbk(u8"癮");
const std::string kTrailBackslash = Gbk(u8"癨");

// The tests below depend on these exact bytes. With any other encoding they could pass without
// ever meeting an ASCII trail byte.
TEST(CStringTest, GbkTestCharactersHaveAsciiTrailBytes)
{
    EXPECT_EQ(kTrailA, "\xB0\x41");
    EXPECT_EQ(kTrailLowA, "\xB0\x61");
    EXPECT_EQ(kTrailBackslash, "\xB0\x5C");
}

TEST(CStringTest, Construction)
{
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_STREQ(CString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(CString("abc").GetLength(), 3);
    // The length is given, so the zero byte is kept as text and does not end the string.
    CString withZero("a\0b", 3);
    EXPECT_EQ(withZero.GetLength(), 3);
    EXPECT_EQ(withZero.str(), std::string("a\0b", 3));
    EXPECT_STREQ(withZero, "a");  // the C view ends at the zero byte
    EXPECT_TRUE(CString("abc", 0).IsEmpty());
    // A null pointer gives an empty string even with a length of 5; nothing is read through it.
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr), 5).IsEmpty());
    EXPECT_EQ(CString('x', 4), "xxxx");
    EXPECT_TRUE(CString('x', 0).IsEmpty());
    EXPECT_EQ(CString(std::string("std")), "std");

    const std::string layer = Gbk(u8"图层");
    CString s(layer.c_str());
    EXPECT_EQ(s.GetLength(), 4);  // bytes, not characters
    EXPECT_EQ(s.str(), layer);
}

TEST(CStringTest, AssignmentAndConcatenation)
{
    CString s;
    s = "ab";
    s += 'c';
    s += "de";
    s += CString("f");
    // Adding null leaves the text as it is, while assigning null further down empties it.
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(s, "abcdef");
    s = 'z';
    EXPECT_EQ(s, "z");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());

    CString a("a"), b("b");
    EXPECT_EQ(a + b, "ab");
    EXPECT_EQ(a + "x", "ax");
    EXPECT_EQ("x" + a, "xa");
    EXPECT_EQ(a + 'y', "ay");
    EXPECT_EQ('y' + a, "ya");

    // The text passes to moved, and a is not read again after this.
    CString moved(std::move(a));
    EXPECT_EQ(moved, "a");
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetString()[0], '\0');
}

TEST(CStringTest, ElementAccess)
{
    CString s("abc");
    EXPECT_EQ(s.GetAt(0), 'a');
    EXPECT_EQ(s[2], 'c');
    s.SetAt(1, 'X');
    EXPECT_EQ(s, "aXc");
    // The index equal to the length is refused too, so the ending zero byte cannot be read or
    // overwritten through these calls.
    EXPECT_THROW(s.GetAt(3), std::out_of_range);
    EXPECT_THROW(s.GetAt(-1), std::out_of_range);
    EXPECT_THROW(s.SetAt(3, 'x'), std::out_of_range);
}

// One row of the table below. The lambdas capture nothing, so they convert to plain function
// pointers, and what names the row when a check fails.
struct SliceCase {
    const char* what;
    CString (*slice)(const CString&);
    const char* expected;
};

TEST(CStringTest, SlicesClampLikeMfc)
{
    // Counts below zero act as 0 and counts that are too large stop at the end of the text. A
    // negative start becomes 0 without shortening the count, so Mid(-1, 2) gives "ab" and not "a".
    // In Mid(1, INT_MAX) start plus count does not fit an int, so the count has to be compared
    // with the 4 characters left.
    const SliceCase cases[] = {
        {"Left(2)", [](const CString& s) { return s.Left(2); }, "ab"},
        {"Left(0)", [](const CString& s) { return s.Left(0); }, ""},
        {"Left(-1)", [](const CString& s) { return s.Left(-1); }, ""},
        {"Left(99)", [](const CString& s) { return s.Left(99); }, "abcde"},
        {"Mid(2)", [](const CString& s) { return s.Mid(2); }, "cde"},
        {"Mid(-3)", [](const CString& s) { return s.Mid(-3); }, "abcde"},
        {"Mid(5)", [](const CString& s) { return s.Mid(5); }, ""},
        {"Mid(9)", [](const CString& s) { return s.Mid(9); }, ""},
        {"Mid(1,2)", [](const CString& s) { return s.Mid(1, 2); }, "bc"},
        {"Mid(3,99)", [](const CString& s) { return s.Mid(3, 99); }, "de"},
        {"Mid(-1,2)", [](const CString& s) { return s.Mid(-1, 2); }, "ab"},
        {"Mid(1,-2)", [](const CString& s) { return s.Mid(1, -2); }, ""},
        {"Mid(7,2)", [](const CString& s) { return s.Mid(7, 2); }, ""},
        {"Mid(1,INT_MAX)", [](const CString& s) { return s.Mid(1, 0x7fffffff); }, "bcde"},
        {"Right(2)", [](const CString& s) { return s.Right(2); }, "de"},
        {"Right(0)", [](const CString& s) { return s.Right(0); }, ""},
        {"Right(-4)", [](const CString& s) { return s.Right(-4); }, ""},
        {"Right(99)", [](const CString& s) { return s.Right(99); }, "abcde"},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 18u);
    const CString s("abcde");
    for (const SliceCase& c : cases)
        EXPECT_EQ(c.slice(s), c.expected) << c.what;
    EXPECT_EQ(s, "abcde");
}

TEST(CStringTest, DeleteClampsAndReturnsNewLength)
{
    // A negative index becomes 0 and keeps its count: -2 with 1 removes just the 'a'. An index at
    // or past the end, or a count of 0 or less, removes nothing.
    struct {
        int index, count;
        const char* expected;
    } cases[] = {
        {1, 2, "ade"}, {0, 1, "bcde"}, {3, 99, "abc"}, {-2, 1, "bcde"}, {5, 1, "abcde"}, {9, 1, "abcde"},
        {2, 0, "abcde"}, {2, -1, "abcde"}, {0, 5, ""},
    };
    for (const auto& c : cases) {
        CString s("abcde");
        int len = s.Delete(c.index, c.count);
        EXPECT_EQ(s, c.expected) << c.index << "," << c.count;
        EXPECT_EQ(len, s.GetLength());
    }
    CString one("xy");
    // Without a count one byte is deleted, and the result is the new length.
    EXPECT_EQ(one.Delete(0), 1);
    EXPECT_EQ(one, "y");
}

TEST(CStringTest, FindCharacterAndString)
{
    CString s("abcabc");
    EXPECT_EQ(s.Find('b'), 1);
    // The result counts from the start of the string, not from the start index: searching from 2
    // finds the 'b' at 4.
    EXPECT_EQ(s.Find('b', 2), 4);
    EXPECT_EQ(s.Find('b', 5), -1);
    EXPECT_EQ(s.Find('b', 99), -1);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find("bc", 2), 4);
    EXPECT_EQ(s.Find("abcabcx"), -1);
    // An empty or null search text is never found, unlike std::string::find, which finds an empty
    // text at once.
    EXPECT_EQ(s.Find(""), -1);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(s.ReverseFind('a'), 3);
    EXPECT_EQ(s.ReverseFind('z'), -1);
}

TEST(CStringTest, FindNeverMatchesHalfOfADoubleByteCharacter)
{
    // "a\癨b": the backslash at byte 1 is a character, the one at byte 3 is 癨's trail byte.
    CString path(("a\\" + kTrailBackslash + "b").c_str());
    ASSERT_EQ(path.GetLength(), 5);
    EXPECT_EQ(path.Find('\\'), 1);
    // From byte 2 the only 0x5C left is at byte 3, the second half of a character, so there is no
    // match.
    EXPECT_EQ(path.Find('\\', 2), -1);
    EXPECT_EQ(path.ReverseFind('\\'), 1);

    CString text(("x" + kTrailA + "A").c_str());  // x 癆 A: bytes 78 B0 41 41
    EXPECT_EQ(text.Find('A'), 3);
    EXPECT_EQ(text.Find("A"), 3);
    EXPECT_EQ(text.Find("AA"), -1);          // would start inside 癆
    EXPECT_EQ(text.Find("x\xB0"), -1);       // would end inside 癆
    // A whole double-byte character does match, at the index of its lead byte.
    EXPECT_EQ(text.Find(kTrailA.c_str()), 1);
    EXPECT_EQ(text.Find((kTrailA + "A").c_str()), 1);
}

TEST(CStringTest, CaseChangesTouchOnlyAsciiLetters)
{
    // Whether 0x61 is a letter or a trail byte depends on the byte before it, so the text has to
    // be read character by character from its start. Only a, b and q may change here.
    CString s(("ab" + kTrailLowA + "Z" + Gbk(u8"图") + "q1").c_str());
    s.MakeUpper();
    EXPECT_EQ(s.str(), "AB" + kTrailLowA + "Z" + Gbk(u8"图") + "Q1");  // 癮 keeps its 0x61
    s.MakeLower();
    EXPECT_EQ(s.str(), "ab" + kTrailLowA + "z" + Gbk(u8"图") + "q1");

    CString t(kTrailA.c_str());
    t.MakeLower();
    EXPECT_EQ(t.str(), kTrailA);  // 0x41 as a trail byte is not an 'A'

    CString lone("a\xB0");  // a lead byte at the very end is a character of its own
    lone.MakeUpper();
    EXPECT_EQ(lone.str(), "A\xB0");
}

TEST(CStringTest, Trim)
{
    CString s(" \t\r\n a b \n\t ");
    s.TrimLeft();
    EXPECT_EQ(s, "a b \n\t ");
    s.TrimRight();
    // Only the ends are trimmed; the blank between a and b stays.
    EXPECT_EQ(s, "a b");
    CString blank("  \t ");
    blank.TrimRight();
    EXPECT_TRUE(blank.IsEmpty());
    CString gbk((" " + Gbk(u8"图层") + "  ").c_str());
    gbk.TrimLeft();
    gbk.TrimRight();
    EXPECT_EQ(gbk.str(), Gbk(u8"图层"));
}

TEST(CStringTest, ReplaceCountsAndSkipsTrailBytes)
{
    CString s("a-b-c");
    // The new text contains the text searched for. What was put in must not be searched again, or
    // the replacing would never end.
    EXPECT_EQ(s.Replace("-", "+-"), 2);
    EXPECT_EQ(s, "a+-b+-c");
    EXPECT_EQ(s.Replace("+-", ""), 2);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.Replace("x", "y"), 0);
    EXPECT_EQ(s.Replace("", "y"), 0);
    // A null replacement works like an empty one, so the 'b' is deleted.
    EXPECT_EQ(s.Replace("b", nullptr), 1);
    EXPECT_EQ(s, "ac");

    CString g(("a" + kTrailLowA + "a").c_str());  // a 癮 a
    // The bytes are 61 B0 61 61. Three of them are 0x61, but the middle one is a trail byte, so
    // the count is 2.
    EXPECT_EQ(g.Replace("a", "A"), 2);
    EXPECT_EQ(g.str(), "A" + kTrailLowA + "A");

    CString aa("aaaa");
    EXPECT_EQ(aa.Replace("aa", "a"), 2);  // left to right, not overlapping
    EXPECT_EQ(aa, "aa");
}

TEST(CStringTest, FormatOfAnyLength)
{
    CString s;
    s.Format("%d-%s-%.2f", 42, "x", 1.5);
    EXPECT_EQ(s, "42-x-1.50");

    std::string big(100000, 'q');
    s.Format("<%s>%d", big.c_str(), 7);
    // 1 for "<", 100000 for the text, 1 for ">" and 1 for the digit.
    EXPECT_EQ(s.GetLength(), 100003);
    EXPECT_EQ(s.str(), "<" + big + ">7");

    // Formatting a string's own text into it.
    CString self("abc");
    // The arguments point into the string being written, so the result must be complete before the
    // old text is changed or released.
    self.Format("%s|%s", self.GetString(), self.GetString());
    EXPECT_EQ(self, "abc|abc");
    CString selfBig(big.c_str());
    selfBig.Format("%s!", selfBig.GetString());
    EXPECT_EQ(selfBig.str(), big + "!");

    // GBK trail bytes start at 0x40, so none can be taken for the percent sign, 0x25, and the %d
    // is still recognised between the characters.
    const std::string id = Gbk(u8"对象ID为%d的实体不存在");
    s.Format(id.c_str(), 12);
    EXPECT_EQ(s.str(), Gbk(u8"对象ID为12的实体不存在"));
}

TEST(CStringTest, Buffer)
{
    CString s("ab");
    char* p = s.GetBuffer(10);
    // A buffer for 10 characters has room for the ending zero as well, hence 11.
    std::snprintf(p, 11, "%s", "0123456789");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "0123456789");

    p = s.GetBuffer(0);  // a shorter request keeps the text
    EXPECT_STREQ(p, "0123456789");
    // With a length given the text is cut there. Without one, as above and below, the length is
    // found from the first zero byte in the buffer.
    s.ReleaseBuffer(4);
    EXPECT_EQ(s, "0123");

    p = s.GetBuffer(8);
    p[2] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "01");
}

TEST(CStringTest, ComparisonsAreBytewiseUnsigned)
{
    // Where char is signed, 0x80 is negative and would sort below 'a', so the comparison has to
    // treat bytes as unsigned.
    CString a("a"), b("b"), hi("\x80");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < "b");
    EXPECT_TRUE("a" < b);
    EXPECT_TRUE(b > a && b > "a" && "b" > a);
    EXPECT_TRUE(a <= a && a <= "a" && "a" <= a);
    EXPECT_TRUE(a >= a && b >= "a" && "b" >= a);
    EXPECT_TRUE(a == "a" && "a" == a && a == CString("a"));
    EXPECT_TRUE(a != b && a != "b" && "b" != a);
    EXPECT_TRUE(hi > a);  // 0x80 is above 'a' as an unsigned byte
    EXPECT_TRUE(CString("ab") > "a");
    EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
    EXPECT_LT(a.Compare("b"), 0);
    EXPECT_EQ(a.Compare("a"), 0);
    EXPECT_GT(hi.Compare("a"), 0);

    EXPECT_EQ(CString("Layer").CompareNoCase("LAYER"), 0);
    // B0 41 and B0 61 differ only in the trail byte. Folding it would make two different
    // characters equal.
    EXPECT_NE(CString(kTrailA.c_str()).CompareNoCase(kTrailLowA.c_str()), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
}

TEST(CStringTest, HashesByContent)
{
    // Lookups must succeed for keys built in another way than the stored ones, so the hash may
    // depend on the text alone.
    std::unordered_set<CString> set;
    set.insert(CString("a"));
    set.insert(CString(Gbk(u8"图层")));
    EXPECT_EQ(set.count(CString("a")), 1u);
    EXPECT_EQ(set.count(CString(Gbk(u8"图层").c_str())), 1u);
    EXPECT_EQ(set.count(CString("b")), 0u);
    EXPECT_EQ(std::hash<CString>()(CString("xyz")), std::hash<CString>()(CString(std::string("xyz"))));
}

}  // namespace
