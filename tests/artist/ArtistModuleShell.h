#pragma once
// A copy of the artist test module in a temporary folder, with a plug-in
// information record that makes it an artist rack ('raPI'), driven by the
// real shell. CHAINER_TEST_MODULE and PLUGINS_DIR come from the build.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/artist/RenderSupport.h"
#include "tests/chainer/shell_script_support.h"

namespace render_support {

class ArtistModuleShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/artist_module_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        const std::filesystem::path built(CHAINER_TEST_MODULE);
        m_module = m_dir / "module" / built.filename();
        std::filesystem::create_directories(m_module.parent_path());
        std::filesystem::copy_file(built, m_module);
        std::filesystem::copy(built.parent_path() / "ArtistTest.res", m_dir / "module" / "ArtistTest.res",
                              std::filesystem::copy_options::recursive);
        Write(m_dir / "module" / "ArtistTest.res" / "InfoXML" / "1000",
              "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"CTst\" "
              "Name=\"ArtistTest\" ManufacturerName=\"Morva\"/></MorvaInfo>");
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // The commands' lines after create and init; every one must succeed.
    std::vector<nlohmann::json> Shell(const std::string& commands)
    {
        std::vector<nlohmann::json> out = shell_script::Run(m_dir, m_module, PLUGINS_DIR, commands);
        for (const nlohmann::json& j : out)
            EXPECT_EQ(j.value("rc", -1), 0) << j.dump();
        if (out.size() >= 2)
            out.erase(out.begin(), out.begin() + 2);
        return out;
    }
    std::filesystem::path File(const char* name) const { return m_dir / name; }

    std::filesystem::path m_dir;
    std::filesystem::path m_module;
};

}  // namespace render_support
