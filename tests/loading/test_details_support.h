#pragma once
// Shared by the component-details tests: fresh roots per test, children of
// the family installed with an "InfoXML" of the test's choosing, and the
// component info that discovery would make for them.

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "platform/morvalib/RM.h"

namespace details_test {

namespace fs = std::filesystem;
using mvMorvaV14_0_83_84::MorvaComponentInfo;

inline const fs::path kChildren = CHILDREN_DIR;

inline std::string ChildInfoXML(const std::string& type, const std::string& sub, int maxRate = 96000, int latency = 64)
{
    return "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"" + type + "\" ComponentCode=\"" + sub +
           "\" Name=\"Child " + sub +
           "\" ManufacturerName=\"Morva\" Category=\"Effect\" Version=\"1.0.0\"/>"
           "<ChildSettings MaxSampleRate=\"" +
           std::to_string(maxRate) + "\" Latency=\"" + std::to_string(latency) + "\"/></MorvaInfo>";
}

// Copies the built ChildFull into folder as <stem>.so with its own "InfoXML".
inline fs::path InstallChild(const fs::path& folder, const std::string& stem, const std::string& infoXML)
{
    fs::create_directories(folder / (stem + ".res") / "InfoXML");
    fs::copy_file(kChildren / "ChildFull.so", folder / (stem + ".so"), fs::copy_options::overwrite_existing);
    std::ofstream(folder / (stem + ".res") / "InfoXML" / "1000") << infoXML;
    return folder / (stem + ".so");
}

// What discovery makes of a module: its path and its "InfoXML" identity.
inline MorvaComponentInfo InfoOf(const fs::path& module)
{
    MorvaComponentInfo info;
    info.SetFilePath(module.c_str());
    mvMorvaV14_0_83_84::RM::MCStResContainer container(module.c_str());
    mvMorvaV14_0_83_84::CMorvaInfo own(container.GetResContainerRef());
    if (own.ReadFromResource(mvMorvaV14_0_83_84::MCFixedString<31>("InfoXML"), 1000) == 0)
        own.FillComponentInfo(info);
    return info;
}

inline bool IsLoaded(const fs::path& module)
{
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every root points into a fresh temporary folder for the test's life.
class RootsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/morva-details-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_cache = m_root / "cache";
        m_home = m_root / "home";
        m_plugins = m_root / "plugins";
        fs::create_directories(m_home);
        fs::create_directories(m_plugins);
        ::setenv("MORVA_CACHE", m_cache.c_str(), 1);
        ::setenv("MORVA_HOME", m_home.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("MORVA_CACHE");
        ::unsetenv("MORVA_HOME");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path m_root, m_cache, m_home, m_plugins;
};

}  // namespace details_test
