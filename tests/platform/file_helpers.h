// Test helpers for the file tests: a fresh folder per test and whole-file byte access.
#ifndef RADEVAD_TESTS_PLATFORM_FILE_HELPERS_H
#define RADEVAD_TESTS_PLATFORM_FILE_HELPERS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fault.h"

// A fixture with an empty folder of its own, removed afterwards; faults are disarmed around it.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QdFaultReset();
        std::string pattern = (std::filesystem::temp_directory_path() / "qdplatform-XXXXXX").string();
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        QdFaultReset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // Names of the entries of the test's folder, sorted.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_dir;
};

#endif
