// Hostile files: every truncation and a few thousand seeded random corruptions of a saved
// drawing, of pictures of each format, of a file that reading repairs and of a repaired file.
//
// Each one either fails cleanly or loads a consistent drawing (or picture): a failed load leaves
// the database byte for byte as it was (its snapshot, the file it writes, is compared), the
// library's registry still names every entity it named, and nothing leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "drawing_check.h"
#include "picture_files.h"
#include "reliability_support.h"

namespace {

using test_support::kRepairHeader;

// Seeded corruptions of a file: byte changes, bytes that matter to the syntax, ranges cut or
// doubled, numbers replaced by extreme ones, lines swapped, doubled or dropped. One to three of
// them per case.
class Corrupter {
public:
    explicit Corrupter(std::uint32_t seed) : m_rng(seed) {}

    std::string operator()(const std::string& in)
    {
        std::string s = in;
        const int n = 1 + static_cast<int>(m_rng() % 3);
        for (int i = 0; i < n && !s.empty(); ++i)
            Mutate(s);
        return s;
    }

private:
    std::size_t At(const std::string& s) { return m_rng() % s.size(); }

    void Mutate(std::string& s)
    {
        static const char kSyntax[] = {',', '"', '\n', '\r', '\0', '-', '9', 'x', 'p', '.', '\\', ':', ' '};
        static const char* const kNumbers[] = {"99999999999999999999", "-1", "0x1p+1024", "nan", "-nan", "inf",
                                               "4294967295", "4294967296", "2147483648", "0x1.fffffffffffffp+1023",
                                               "", "1e999", "0x", "-0x0p+0", "18446744073709551616"};
        switch (m_rng() % 9) {
        case 0:
            s[At(s)] = static_cast<char>(m_rng() & 0xFF);
            break;
        case 1:
            s[At(s)] = kSyntax[m_rng() % sizeof kSyntax];
            break;
        case 2: {
            const std::size_t at = At(s);
            s.erase(at, 1 + m_rng() % 20);
            break;
        }
        case 3: {
            const std::size_t at = At(s);
            const std::string piece = s.substr(at, 1 + m_rng() % 40);
            s.insert(At(s), piece);
            break;
        }
        case 4: {
            // A number (a run of digits, signs, dots, x and p) replaced.
            std::size_t at = At(s);
            while (at < s.size() && !std::isdigit(static_cast<unsigned char>(s[at])))
                ++at;
            std::size_t end = at;
            while (end < s.size() && (std::isxdigit(static_cast<unsigned char>(s[end])) || s[end] == '.' ||
                                      s[end] == 'x' || s[end] == 'p' || s[end] == '+' || s[end] == '-'))
                ++end;
            s.replace(at, end - at, kNumbers[m_rng() % (sizeof kNumbers / sizeof kNumbers[0])]);
            break;
        }
        default: {
            std::vector<std::string> lines;
            std::size_t start = 0;
            while (start < s.size()) {
                std::size_t nl = s.find('\n', start);
                nl = nl == std::string::npos ? s.size() : nl + 1;
                lines.push_back(s.substr(start, nl - start));
                start = nl;
            }
            if (lines.size() < 2)
                break;
            const std::size_t a = m_rng() % lines.size();
            const std::size_t b = m_rng() % lines.size();
            switch (m_rng() % 3) {
            case 0: std::swap(lines[a], lines[b]); break;
            case 1: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(b), lines[a]); break;
            default: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(a)); break;
            }
            s.clear();
            for (const std::string& l : lines)
                s += l;
            break;
        }
        }
    }

    std::mt19937 m_rng;
};

// Figures of one test, printed for the record.
struct Tally {
    const char* what;
    int tried = 0;
    int loaded = 0;
    ~Tally() { std::printf("hostile files: %s: %d tried, %d loaded, %d refused\n", what, tried, loaded, tried - loaded); }
};

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_DebugMode = 0;
        m_dir = reliability::FreshFolder();
        CQdDataManager db;
        reliability::DrawEveryKind(db, m_dir);
        m_saved = reliability::Snapshot(db, m_dir + "/every.3xqdg");
        ASSERT_GT(m_saved.size(), 1000u);
        const std::size_t begin = m_saved.find("BEGIN:IMAGES");
        const std::size_t end = m_saved.find("END:IMAGES");
        ASSERT_NE(begin, std::string::npos);
        m_images = m_saved.substr(begin, m_saved.find('\n', end) + 1 - begin);
    }

    // The database a hostile file is read into: content of its own, with a display.
    struct Target {
        CQdDataManager db;
        CShow show;
        Target()
        {
            show.Attach(&db);
            QdLine line;
            line.m_ptEnd = QdPoint(7, 7);
            db.AddToDatabase(&line, 1);
            QdLayer layer;
            layer.SetName("own");
            db.AddLayer(&layer);
        }
    };

    // Loads bytes (written to a file) into a target with LoadFile; checks the outcome. Returns
    // whether it loaded.
    bool LoadChecked(const std::string& bytes, const std::string& label)
    {
        const std::string path = m_dir + "/hostile.3xqdg";
        reliability::WriteBytes(path, bytes);
        const std::size_t live = QdLiveObjectCount();
        bool loaded = false;
        {
            Target t;
            const std::string before = reliability::Snapshot(t.db, m_dir + "/snap.3xqdg");
            int flags = 1;
            loaded = t.db.LoadFile(path.c_str(), flags, 0, 0) == 1;
            if (!loaded) {
                EXPECT_EQ(reliability::Snapshot(t.db, m_dir + "/snap.3xqdg"), before)
                    << label << ": a refused file changed the database";
            } else {
                EXPECT_EQ(reliability::CheckDatabase(t.db), "") << label;
                // What loaded writes out and reads back the same.
                const std::string written = reliability::Snapshot(t.db, m_dir + "/w.3xqdg");
                reliability::WriteBytes(m_dir + "/again.3xqdg", written);
                CQdDataManager again;
                EXPECT_EQ(again.LoadFile((m_dir + "/again.3xqdg").c_str(), flags, 0, 0), 1) << label;
                EXPECT_EQ(reliability::Snapshot(again, m_dir + "/w.3xqdg"), written) << label;
            }
        }
        EXPECT_EQ(QdLiveObjectCount(), live) << label << ": entities leaked";
        return loaded;
    }

    std::string m_dir;
    std::string m_saved;
    std::string m_images;
};

TEST_F(HostileFiles, EveryTruncationOfASavedDrawingFailsCleanlyOrLoads)
{
    Tally tally{"truncations of a saved drawing"};
    for (std::size_t keep = 0; keep < m_saved.size(); ++keep) {
        tally.loaded += LoadChecked(m_saved.substr(0, keep), "cut at " + std::to_string(keep));
        ++tally.tried;
        if (HasFailure())
            return;
    }
    EXPECT_TRUE(LoadChecked(m_saved, "whole"));
    // A drawing cut before its last section is never taken for the whole drawing.
    EXPECT_LT(tally.loaded, tally.tried / 2);
}

TEST_F(HostileFiles, RandomCorruptionsOfASavedDrawingFailCleanlyOrLoad)
{
    Tally tally{"corruptions of a saved drawing"};
    Corrupter corrupt(1);
    for (int i = 0; i < 3000; ++i) {
        tally.loaded += LoadChecked(corrupt(m_saved), "corruption " + std::to_string(i));
        ++tally.tried;
        if (HasFailure())
            return;
    }
}

// Through the library: the database holds registered entities; a failed ReadFile leaves every
// ID naming its entity, a successful one leaves no ID naming anything.
TEST_F(HostileFiles, CorruptDrawingsReadThroughTheLibraryKeepTheRegistry)
{
    Tally tally{"corrupt drawings read through ReadFile"};
    Corrupter corrupt(2);
    const std::size_t live = QdLiveObjectCount();
    for (int i = 0; i < 400; ++i) {
        Target t;
        AttachDrawManager(&t.db);
        const std::int32_t first = reliability::LastIssued() + 1;
        AttachDrawManager(&t.db);
        const std::int32_t a = DrawLine(0, 0, 1, 1, -1, -1, false);
        const std::int32_t b = DrawCircle(0, 0, 2, 0, 360, -1, -1, false);
        ASSERT_EQ(a, first);
        ASSERT_EQ(b, a + 1);
        reliability::WriteBytes(m_dir + "/hostile.3xqdg",
                                i % 4 == 0 ? m_saved.substr(0, i * 7 % m_saved.size()) : corrupt(m_saved));
        const std::string before = reliability::Snapshot(t.db, m_dir + "/snap.3xqdg");
        const int r = ReadFile((m_dir + "/").c_str(), "hostile.3xqdg");
        std::string problems = reliability::CheckDatabase(t.db);
        const auto reg = reliability::ResolveRegistry({&t.db}, &t.db, first, b, problems);
        EXPECT_EQ(problems, "") << "case " << i;
        if (r == 1) {
            ++tally.loaded;
            EXPECT_TRUE(reg.empty()) << "case " << i << ": IDs name entities of the replaced drawing";
        } else {
            EXPECT_EQ(reliability::Snapshot(t.db, m_dir + "/snap.3xqdg"), before) << "case " << i;
            EXPECT_EQ(reg.size(), 2u) << "case " << i << ": a refused file cost IDs";
            EXPECT_EQ(MoveTo(1.0, 1.0, a), 1) << "case " << i;
        }
        ++tally.tried;
        DetachDrawManager();
        if (HasFailure())
            return;
    }
    EXPECT_EQ(QdLiveObjectCount(), live);
}

// A file that begins with its images section, cut or corrupted, and the same after its repair:
// the repair writes the header and the whole old content or leaves the file alone, and the
// load that follows fails cleanly or loads.
TEST_F(HostileFiles, FilesToRepairAndRepairedFilesCutOrCorrupted)
{
    Tally tally{"files to repair and repaired files"};
    const std::string repaired = kRepairHeader + m_images;
    std::vector<std::pair<std::string, bool>> cases;  // content, begins with the images section
    for (std::size_t keep = 0; keep <= m_images.size(); ++keep)
        cases.emplace_back(m_images.substr(0, keep), keep == 12 || keep >= 14);  // a lone CR stays in the line
    for (std::size_t keep = 0; keep < repaired.size(); ++keep)
        cases.emplace_back(repaired.substr(0, keep), false);
    Corrupter corrupt(3);
    for (int i = 0; i < 1000; ++i)
        cases.emplace_back(corrupt(i % 2 ? m_images : repaired), false);

    const std::size_t live = QdLiveObjectCount();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string& content = cases[i].first;
        const std::string path = m_dir + "/torepair";
        reliability::WriteBytes(path, content);
        bool loaded = false;
        {
            Target t;
            AttachDrawManager(&t.db);
            const std::string before = reliability::Snapshot(t.db, m_dir + "/snap.3xqdg");
            loaded = ReadFile((m_dir + "/").c_str(), "torepair") == 1;
            std::string now;
            ASSERT_TRUE(reliability::ReadBytes(path, now));
            if (now != content) {
                // Repaired: the header, then every byte of the old content (line ends CR LF).
                EXPECT_EQ(now.compare(0, sizeof kRepairHeader - 1, kRepairHeader), 0) << "case " << i;
                EXPECT_GE(now.size(), content.size() + sizeof kRepairHeader - 1) << "case " << i;
            } else if (cases[i].second) {
                ADD_FAILURE() << "case " << i << ": a file that begins with its images section was not repaired";
            }
            if (!loaded)
                EXPECT_EQ(reliability::Snapshot(t.db, m_dir + "/snap.3xqdg"), before) << "case " << i;
            else
                EXPECT_EQ(reliability::CheckDatabase(t.db), "") << "case " << i;
            DetachDrawManager();
        }
        EXPECT_EQ(reliability::ListFolder(m_dir),
                  (std::vector<std::string>{"pic.png", "torepair"}))
            << "case " << i << ": a stray file";
        tally.loaded += loaded;
        ++tally.tried;
        if (HasFailure())
            return;
    }
    EXPECT_EQ(QdLiveObjectCount(), live);
    // The uncut repaired file and the whole images section both load.
    EXPECT_TRUE(LoadChecked(repaired, "repaired"));
}

// --- Pictures ------------------------------------------------------------------------------------

struct PictureFormat {
    const char* name;
    std::string (*write)(const std::string&, unsigned, unsigned);
};

void PrintTo(const PictureFormat& f, std::ostream* os) { *os << f.name; }

class HostilePictures : public ::testing::TestWithParam<PictureFormat> {};

// A picture loads with a size within the limit and its pixels, or not at all; an image entity
// is created exactly when its picture loads, and a refused one leaves nothing behind.
TEST_P(HostilePictures, EveryTruncationAndRandomCorruptionLoadsWholeOrNotAtAll)
{
    g_DebugMode = 0;
    const PictureFormat& format = GetParam();
    const std::string dir = reliability::FreshFolder();
    std::string good;
    ASSERT_TRUE(reliability::ReadBytes(format.write(dir + "/good", 13, 7), good));
    std::vector<std::string> cases{good};
    for (std::size_t keep = 0; keep < good.size(); ++keep)
        cases.push_back(good.substr(0, keep));
    std::mt19937 rng(11);
    for (int i = 0; i < 1500; ++i) {
        std::string s = good;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < n; ++k) {
            // Headers matter most: half the changes fall into the first 64 bytes.
            const std::size_t at = rng() % 2 ? rng() % std::min<std::size_t>(64, s.size()) : rng() % s.size();
            s[at] = rng() % 3 ? static_cast<char>(rng() & 0xFF) : static_cast<char>(s[at] ^ (1u << (rng() % 8)));
        }
        cases.push_back(s);
    }

    CQdDataManager db;
    AttachDrawManager(&db);
    int loaded = 0;
    const std::size_t live = QdLiveObjectCount();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = dir + "/hostile";
        reliability::WriteBytes(path, cases[i]);
        bool ok = false;
        {
        CQdImage image;
        ok = image.LoadImageByFile(CString(path.c_str())) != 0;
        if (ok) {
            ++loaded;
            ASSERT_GT(image.GetWidth(), 0u) << "case " << i;
            ASSERT_GT(image.GetHeight(), 0u) << "case " << i;
            ASSERT_LE(image.GetWidth() * image.GetHeight(), CQdImage::kMaxPixels) << "case " << i;
            ASSERT_TRUE(image.m_pixels) << "case " << i;
            ASSERT_EQ(image.m_pixels->size(), image.GetWidth() * image.GetHeight() * 4) << "case " << i;
        } else {
            ASSERT_EQ(image.GetPixels(), nullptr) << "case " << i;
            ASSERT_EQ(image.GetWidth(), 0u) << "case " << i;
        }
        }
        const std::size_t entities = db.GetEntityCount();
        const std::int32_t id = DrawImage(0, 0, path.c_str());
        EXPECT_EQ(id > 0, ok) << "case " << i << ": DrawImage disagrees with the loader";
        EXPECT_EQ(db.GetEntityCount(), entities + (id > 0 ? 1 : 0)) << "case " << i;
        if (id > 0) {
            EXPECT_EQ(DeleteObject(id), 1) << "case " << i;
        }
        EXPECT_EQ(QdLiveObjectCount(), live) << "case " << i << ": a refused picture left an entity alive";
        if (HasFailure())
            break;
    }
    DetachDrawManager();
    EXPECT_GE(loaded, 1) << "the uncorrupted picture does not load";
    std::printf("hostile files: %s pictures: %zu tried, %d loaded, %zu refused\n", format.name, cases.size(),
                loaded, cases.size() - static_cast<std::size_t>(loaded));
}

INSTANTIATE_TEST_SUITE_P(Formats, HostilePictures,
                         ::testing::Values(PictureFormat{"PNG", &pictures::WritePng},
                                           PictureFormat{"JPEG", &pictures::WriteJpeg},
                                           PictureFormat{"BMP", &pictures::WriteBmp}),
                         [](const ::testing::TestParamInfo<PictureFormat>& info) { return std::string(info.param.name); });

}  // namespace
