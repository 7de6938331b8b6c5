#pragma once
// The test module ChainerTest.so driven through the real shell library, with
// the plug-ins folder of the build's children and fresh user and cache roots.
// The chainer is reached through its virtual operations only: the test links
// none of its code, so it meets the module's own process-wide catalogue.

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chainer/DynamicChainerBaseAlg.h"
#include "platform/morvalib/MCPluginScanner.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"

namespace ChainerTest {

namespace mv = mvMorvaV14_0_83_84;

// Fresh roots for one test program, set before any module is loaded.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_test_XXXXXX";
        m_root = ::mkdtemp(pattern);
        ::setenv("MORVA_HOME", (m_root + "/home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_root + "/cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
        mv::mvThread::SetMainThread();
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

private:
    std::string m_root;
};

// One instance of the module, created with the layout 2 in, 2 out (and the
// side-chain inputs asked for), and set to run at 48000 Hz with the shell's
// host callback.
class Instance {
public:
    explicit Instance(uint32_t sideChainInputs = 0)
    {
        std::string error;
        m_loaded = m_host.Load(CHAINER_TEST_MODULE, mv::MCFourCC("CTst"), error);
        EXPECT_TRUE(m_loaded) << error;
        mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        info.m_proc_code_desc.m_num_side_chain_inputs = sideChainInputs;
        m_create_result = E().MP_CreateInstance(I());
        if (m_create_result == 0)
            E().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), 48000);
    }
    ~Instance() { Delete(); }
    void Delete()
    {
        if (m_loaded && I().m_algorithm != nullptr)
            E().MP_DeleteInstance(I());
    }
    int32_t CreateResult() const { return m_create_result; }
    const mv::MShellExports& E() const { return m_host.Exports(); }
    mv::PluginInstance& I() { return m_host.Instance(); }
    mv::MShellHost& Host() { return m_host; }
    DynamicChainerBaseAlg& Alg() { return *static_cast<DynamicChainerBaseAlg*>(I().m_algorithm); }

    // The catalogue's type of a child of the plug-ins folder by its sub-type code.
    CChainerElementType* Type(const char* code)
    {
        for (CChainerElementType* t : Alg().GetChildPluginsTypeList())
            if (t->GetComponentSubType() == static_cast<uint32_t>(mv::MCFourCC(code)))
                return t;
        return nullptr;
    }

private:
    mv::MShellHost m_host;
    bool m_loaded = false;
    int32_t m_create_result = -1;
};

// A child module as the chainer loaded it, reached for its test functions.
class ChildModule {
public:
    explicit ChildModule(const char* stem)
        : m_handle(::dlopen((std::string(PLUGINS_DIR) + "/" + stem + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD))
    {}
    ~ChildModule()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    bool IsLoaded() const { return m_handle != nullptr; }
    int32_t LiveInstances() const
    {
        return reinterpret_cast<int32_t (*)()>(::dlsym(m_handle, "ChildTest_GetLiveInstances"))();
    }
    std::string Journal() const
    {
        auto get = reinterpret_cast<size_t (*)(char*, size_t)>(::dlsym(m_handle, "ChildTest_GetJournal"));
        std::string text(get(nullptr, 0) + 1, '\0');
        get(text.data(), text.size());
        return text;
    }
    void Clear() const { reinterpret_cast<void (*)()>(::dlsym(m_handle, "ChildTest_Clear"))(); }

private:
    void* m_handle;
};

inline size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace ChainerTest
