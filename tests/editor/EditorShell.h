#pragma once
// The shell's own commands over the artist test module with its process
// code, in this process: the editor is reached directly while the commands
// drive the exports. CHAINER_TEST_MODULE comes from the build.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "editor/Artist_Editor2Alg.h"
#include "framework/MCFourCC.h"
#include "platform/shell/MShellCommands.h"
#include "platform/shell/MShellHost.h"

namespace EditorTest {

struct EditorShell {
    EditorShell()
    {
        std::string error;
        EXPECT_TRUE(host.Load(CHAINER_TEST_MODULE, mvMorvaV14_0_83_84::MCFourCC("CTst"), error)) << error;
        mvMorvaV14_0_83_84::MorvaComponentInfo& component = host.Instance().m_component_info;
        component.m_type_code = mvMorvaV14_0_83_84::MCFourCC("raPI");
        component.m_proc_code_desc.m_num_inputs = 2;
        component.m_proc_code_desc.m_num_outputs = 2;
        for (const char* c : {"create", "init"})
            EXPECT_EQ(commands.Run(c)["rc"], 0) << c;
    }
    ~EditorShell() { commands.Run("delete"); }
    EditorShell(const EditorShell&) = delete;
    EditorShell& operator=(const EditorShell&) = delete;

    nlohmann::json Run(const std::string& c) { return commands.Run(c); }
    Artist_Editor2Alg& Editor() { return *static_cast<Artist_Editor2Alg*>(host.Instance().m_algorithm); }

    mvMorvaV14_0_83_84::MShellHost host;
    mvMorvaV14_0_83_84::MShellCommands commands{host};
};

}  // namespace EditorTest
