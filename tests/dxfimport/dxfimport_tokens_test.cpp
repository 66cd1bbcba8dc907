// The DXF import's group reader: records whose values are views of its buffer come out exactly
// as the file's lines say, wherever the buffer's edges fall and however large a record is; plain
// reals are read to the same double as std::from_chars; a line longer than 64 KiB is refused in
// every form of code line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dxf/read_tokens.h"

namespace {

using qddxfin::Group;
using qddxfin::Record;
using qddxfin::RecordReader;
using qddxfin::Refused;

std::string TokensTempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "dxftokens_" + std::to_string(::getpid()) + "_" + name;
}

struct ExpectedGroup {
    int code;
    std::string value;
    std::size_t line;
};
struct ExpectedRecord {
    std::string kind;
    std::size_t line;
    std::vector<ExpectedGroup> groups;
};

// Every record of the file at path, read by RecordReader, as plain values.
std::vector<ExpectedRecord> ReadRecords(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::vector<ExpectedRecord> out;
    RecordReader in(fd);
    Record r;
    while (in.Next(r)) {
        ExpectedRecord e{r.kind, r.line, {}};
        for (const Group& g : r.groups)
            e.groups.push_back({g.code, std::string(r.Str(g)), g.line});
        out.push_back(std::move(e));
    }
    ::close(fd);
    return out;
}

bool operator==(const ExpectedGroup& a, const ExpectedGroup& b)
{
    return a.code == b.code && a.value == b.value && a.line == b.line;
}

// A file of random records (kinds, codes written in several forms, values of every length up to
// 300 bytes, some CR LF line ends, comments) around two records larger than the reader's first
// buffer, and the records it holds, written down as it is made.
std::string MakeFile(std::vector<ExpectedRecord>& expected)
{
    std::mt19937_64 rng(0xD8F70C);
    std::string file;
    std::size_t line = 0;
    auto put = [&](const std::string& text, bool crlf) {
        file += text;
        file += crlf ? "\r\n" : "\n";
        ++line;
    };
    auto code = [&](int c) {
        static const char* const kForms[] = {"%d", "%3d", " %d ", "\t%d", "%d\t "};
        char buf[16];
        std::snprintf(buf, sizeof buf, kForms[rng() % 5], c);
        return std::string(buf);
    };
    auto value = [&](std::size_t n) {
        std::string v;
        for (std::size_t i = 0; i < n; ++i)
            v += static_cast<char>(' ' + rng() % 95);
        return v;
    };
    static const char* const kKinds[] = {"LINE", "TEXT", "LWPOLYLINE", "INSERT", "CIRCLE"};
    for (int k = 0; k < 4000; ++k) {
        const bool crlf = rng() % 7 == 0;
        ExpectedRecord r;
        r.kind = kKinds[rng() % 5];
        put(code(0), crlf);
        put(r.kind, crlf);
        r.line = line;
        if (rng() % 50 == 0) {  // a comment inside the record: passed over
            put("999", crlf);
            put("a comment", crlf);
        }
        // Records 1000 and 3000 are larger than the reader's first buffer (256 KiB), the second
        // larger than four times it.
        const std::size_t groups = k == 1000 ? 40000 : k == 3000 ? 120000 : rng() % 12;
        for (std::size_t g = 0; g < groups; ++g) {
            const int c = 1 + static_cast<int>(rng() % 1071);
            if (c == 999)
                continue;
            const std::string v = value(rng() % 8 == 0 ? rng() % 300 : rng() % 12);
            put(code(c), crlf);
            put(v, crlf);
            r.groups.push_back({c, v, line});
        }
        expected.push_back(std::move(r));
    }
    return file;
}

TEST(DxfTokens, RecordsComeOutAsTheLinesSayWhereverTheBufferEnds)
{
    std::vector<ExpectedRecord> expected;
    const std::string content = MakeFile(expected);
    ASSERT_GT(content.size(), std::size_t(4) << 20);
    const std::string path = TokensTempPath("records.dxf");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    const std::vector<ExpectedRecord> got = ReadRecords(path);
    std::remove(path.c_str());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].kind, expected[i].kind) << "record " << i;
        ASSERT_EQ(got[i].line, expected[i].line) << "record " << i;
        ASSERT_EQ(got[i].groups.size(), expected[i].groups.size()) << "record " << i;
        for (std::size_t k = 0; k < got[i].groups.size(); ++k)
            ASSERT_TRUE(got[i].groups[k] == expected[i].groups[k])
                << "record " << i << ", group " << k << ": code " << got[i].groups[k].code << " line "
                << got[i].groups[k].line << " \"" << got[i].groups[k].value << "\"";
    }
}

TEST(DxfTokens, ALineLongerThan64KiBIsRefusedInEveryForm)
{
    const std::string longValue(70000, 'x');
    const std::string blanks(70000, ' ');
    struct Case {
        const char* what;
        std::string content;
        std::size_t line;
    };
    const Case cases[] = {
        {"a value line", "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n" + longValue + "\n0\nENDSEC\n0\nEOF\n", 8},
        {"a code line of blanks and digits", "0\nSECTION\n2\nENTITIES\n0\nTEXT\n" + blanks + "1\nx\n", 7},
        {"the last line, without a line end", "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n" + longValue, 8},
    };
    const std::string path = TokensTempPath("long.dxf");
    for (const Case& k : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << k.content;
        try {
            ReadRecords(path);
            ADD_FAILURE() << k.what << ": not refused";
        } catch (const Refused& r) {
            EXPECT_EQ(r.why, "a line longer than 64 KiB") << k.what;
            EXPECT_EQ(r.line, k.line) << k.what;
        }
    }
    std::remove(path.c_str());
}

// Record::Real of one value, or the reason it was refused.
std::string RealOf(const std::string& value, double& v)
{
    Record r;
    r.base = value.data();
    const Group g{40, 0, static_cast<std::uint32_t>(value.size()), 1};
    try {
        v = r.Real(g);
        return "";
    } catch (const Refused& e) {
        return e.why;
    }
}

TEST(DxfTokens, RealsAreTheDoublesFromCharsGives)
{
    std::vector<std::string> values = {"0",     "-0",    "-0.0", "5.",   ".5",    "-.5",  "00012.5000", "0.1",
                                       "0.3",   "1e5",   "+1.5", " 2 ",  "12.5\r", "-",   ".",          "1.2.3",
                                       "--1",   "1-",    "nan",  "inf",  "1e400", "0x10", "123456789012345",
                                       "1234567890123456", "9007199254740993", "0.0000000000000000000001",
                                       "0.00000000000000000000001", "-1.7976931348623157"};
    std::mt19937_64 rng(0x4EA15);
    for (int k = 0; k < 200000; ++k) {
        const int n = 1 + static_cast<int>(rng() % 17);
        std::string s = rng() % 2 ? "-" : "";
        const int point = static_cast<int>(rng() % (n + 1));
        for (int i = 0; i < n; ++i) {
            if (i == point && rng() % 4)
                s += '.';
            s += static_cast<char>('0' + rng() % 10);
        }
        values.push_back(s);
    }
    for (const std::string& s : values) {
        double got = 0.0;
        const std::string why = RealOf(s, got);
        // What the reader must give: the value trimmed, a leading '+' dropped, by from_chars.
        std::string_view t = qddxfin::Tokenizer::Trim(s);
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        double want = 0.0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), want);
        const bool valid = !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(want);
        if (!valid) {
            EXPECT_FALSE(why.empty()) << "\"" << s << "\" read as " << got;
            continue;
        }
        ASSERT_TRUE(why.empty()) << "\"" << s << "\": " << why;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "\"" << s << "\": " << got << " against " << want;
    }
}

}  // namespace
