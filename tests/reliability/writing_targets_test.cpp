// What every writer does with the target it is given: SaveFile, the host's WriteFile, the DXF,
// SVG, PDF and PNG writers, the writer by extension, and the qdconvert program for each output
// format. Given a named pipe, a device node, a folder, a socket, a symbolic link to each, a link
// to nothing or a loop of links, each refuses with the reason and touches nothing: the node is
// still a node, the link still a link, no temporary file is left. Through a link to a regular
// file, that file is written and the link stays. A name of 255 bytes, the most a folder entry
// takes, is written like any other.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/odd_targets.h"
#ifdef RADEVAD_HAVE_QDEXPORT
#include "export/qdexport.h"
#endif

namespace {

// What a writer answered: success, and its reason on failure.
struct Written {
    bool ok = false;
    std::string why;
};

struct Writer {
    const char* name;
    const char* extension;  // of the target's name
    std::function<Written(CQdDataManager& db, const std::string& path)> write;
};

Written HostReason(int result) { return Written{result != 0, QdGetLastError()}; }

#ifdef RADEVAD_HAVE_QDEXPORT
template <int (*Export)(const CQdDataManager&, const char*, const QdExportOptions&)>
Written Exported(const CQdDataManager& db, const std::string& path)
{
    return Written{Export(db, path.c_str(), QdExportOptions()) != 0, QdExportLastError()};
}
#endif

#ifdef RADEVAD_QDCONVERT
// A path in single quotes for the shell.
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// qdconvert input output, with what it wrote to standard error; ok when it exited with 0.
Written Converted(const std::string& input, const std::string& output)
{
    Written w;
    const std::string command = std::string(RADEVAD_QDCONVERT) + " " + Quoted(input) + " " + Quoted(output) + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return w;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        w.why.append(buf, n);
    const int status = ::pclose(p);
    w.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!w.ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 6))
        ADD_FAILURE() << "qdconvert did not exit with 6 (cannot write): " << w.why;
    return w;
}
#endif

// The drawing file every qdconvert case reads (written once).
std::string g_input;

const std::vector<Writer>& Writers()
{
    static const std::vector<Writer> writers = {
        {"SaveFile", ".3xqdg",
         [](CQdDataManager& db, const std::string& path) {
             // SaveFile adds the extension: the folder with its separator, then the name without it.
             AttachDrawManager(&db);
             const std::string::size_type slash = path.rfind('/');
             const std::string name = path.substr(slash + 1, path.size() - slash - 1 - 6);
             const int r = SaveFile(path.substr(0, slash + 1).c_str(), name.c_str());
             DetachDrawManager();
             return HostReason(r);
         }},
        {"CQdDataManager::WriteFile", ".3xqdg",
         [](CQdDataManager& db, const std::string& path) { return HostReason(db.WriteFile(path.c_str(), 1, 0, 1)); }},
#ifdef RADEVAD_HAVE_QDEXPORT
        {"QdExportDxf", ".dxf", &Exported<QdExportDxf>},
        {"QdExportSvg", ".svg", &Exported<QdExportSvg>},
        {"QdExportPdf", ".pdf", &Exported<QdExportPdf>},
        {"QdExportPng", ".png", &Exported<QdExportPng>},
        {"QdExportByExtension .3xqdg", ".3xqdg", &Exported<QdExportByExtension>},
#endif
#ifdef RADEVAD_QDCONVERT
        {"qdconvert to DXF", ".dxf", [](CQdDataManager&, const std::string& path) { return Converted(g_input, path); }},
        {"qdconvert to SVG", ".svg", [](CQdDataManager&, const std::string& path) { return Converted(g_input, path); }},
        {"qdconvert to PDF", ".pdf", [](CQdDataManager&, const std::string& path) { return Converted(g_input, path); }},
        {"qdconvert to PNG", ".png", [](CQdDataManager&, const std::string& path) { return Converted(g_input, path); }},
        {"qdconvert to the drawing format", ".3xqdg",
         [](CQdDataManager&, const std::string& path) { return Converted(g_input, path); }},
#endif
    };
    return writers;
}

class WritingTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        QdFaultReset();
        g_DebugMode = 0;
        // A writer that opened a pipe would wait for a reader for ever: end the program instead.
        ::alarm(240);
        const std::string drawing = reliability::FreshFolder();
        reliability::DrawEveryKind(db, drawing);
        g_input = drawing + "/in.3xqdg";
        ASSERT_EQ(db.WriteFile(g_input.c_str(), 1, 0, 1), 1) << QdGetLastError();
    }
    void TearDown() override
    {
        ::alarm(0);
        DetachDrawManager();
    }

    CQdDataManager db;
};

TEST_F(WritingTargets, EveryWriterRefusesWhatIsNoRegularFileAndTouchesNothing)
{
#if defined(RADEVAD_HAVE_QDEXPORT) && defined(RADEVAD_QDCONVERT)
    ASSERT_EQ(Writers().size(), 12u);
#endif
    const std::vector<odd_targets::OddTarget>& targets = odd_targets::OddTargets();
    ASSERT_EQ(targets.size(), 9u);
    int skipped = 0;
    for (const Writer& w : Writers()) {
        for (const odd_targets::OddTarget& t : targets) {
            SCOPED_TRACE(std::string(w.name) + " given " + t.what);
            const std::string dir = reliability::FreshFolder();
            const std::string name = std::string("target") + w.extension;
            if (!odd_targets::MakeOddTarget(t, dir, name)) {
                ASSERT_TRUE(t.device);
                ++skipped;
                continue;
            }
            const auto before = odd_targets::FolderState(dir);
            const std::string path = dir + "/" + name;
            QdClearLastError();
            const Written r = w.write(db, path);
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.why.find(path), std::string::npos) << "the reason does not name the file: " << r.why;
            EXPECT_NE(r.why.find(t.reason), std::string::npos) << r.why;
            EXPECT_EQ(odd_targets::FolderState(dir), before) << "something was written";
            if (HasFailure())
                return;
        }
    }
    if (skipped)
        GTEST_SKIP() << "device nodes cannot be made here (not root): " << skipped << " cases left out";
}

TEST_F(WritingTargets, ThroughALinkTheFileItNamesIsWrittenAndTheLinkStays)
{
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const std::string dir = reliability::FreshFolder();
        ASSERT_EQ(::mkdir((dir + "/real").c_str(), 0700), 0);
        const std::string real = dir + "/real/drawing" + w.extension;
        const std::string link = dir + "/link" + w.extension;
        reliability::WriteBytes(real, "old content");
        ASSERT_EQ(::symlink((std::string("real/drawing") + w.extension).c_str(), link.c_str()), 0);
        const Written r = w.write(db, link);
        EXPECT_TRUE(r.ok) << r.why;
        struct stat st;
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        std::string bytes;
        ASSERT_TRUE(reliability::ReadBytes(real, bytes));
        EXPECT_GT(bytes.size(), 100u);
        // A DXF's picture is written beside the name it was given, where its readers look.
        std::vector<std::string> beside{"link" + std::string(w.extension), "real"};
        if (std::string(w.extension) == ".dxf")
            beside.insert(beside.begin(), "link-pic.png");
        EXPECT_EQ(reliability::ListFolder(dir), beside);
        EXPECT_EQ(reliability::ListFolder(dir + "/real"), std::vector<std::string>{"drawing" + std::string(w.extension)});
    }
}

// Names of 246 to 255 bytes were refused while the temporary name was the target's name and
// ten bytes more.
TEST_F(WritingTargets, TheLongestNamesAreWritten)
{
    for (const Writer& w : Writers()) {
        for (std::size_t length : {std::size_t(246), std::size_t(255)}) {
            SCOPED_TRACE(std::string(w.name) + ", a name of " + std::to_string(length) + " bytes");
            const std::string dir = reliability::FreshFolder();
            const std::string ext = w.extension;
            const std::string name = std::string(length - ext.size(), 'n') + ext;
            const Written r = w.write(db, dir + "/" + name);
            EXPECT_TRUE(r.ok) << r.why;
            std::vector<std::string> files = reliability::ListFolder(dir);
            if (ext == ".dxf") {
                // Its picture beside it, the name shortened to fit a folder entry.
                ASSERT_EQ(files.size(), 2u);
                EXPECT_LE(files[0].size(), 255u);
                EXPECT_EQ(files[0].substr(files[0].size() - 8), "-pic.png");
                files.erase(files.begin());
            }
            EXPECT_EQ(files, std::vector<std::string>{name});
        }
    }
}

}  // namespace
