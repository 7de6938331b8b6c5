#pragma once
// The user root and the cache root of a whole test program in one fresh
// temporary folder, removed when the program ends: a test that creates the
// product (discovery writes component-details caches) never writes into the
// user's own folders. Shells the test starts inherit the variables.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace temporary_roots {

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-roots-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        ::setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_root / "cache").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

private:
    std::filesystem::path m_root;
};

inline ::testing::Environment* const kRegistered = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace temporary_roots
