/*
 * Loads the product module on construction and, on destruction, disposes of the GUI and the
 * instance while m_host is still alive. Tests call the exports through E() on the record from
 * Instance().
 */
#pragma once
// The real product module loaded with dlopen, with one record the test owns.

#include <gtest/gtest.h>

#include <string>

#include "platform/morvalib/MPExports.h"
#include "platform/shell/MShellHost.h"
#include "tests/TemporaryRoots.h"

namespace EntryTest {

using namespace mvMorvaV14_0_83_84;

class ProductHost {
public:
    explicit ProductHost(uint32_t componentCode = MCFourCC("QHLS"))
    {
        std::string error;
        m_loaded = m_host.Load(MORVA_PRODUCT_MODULE, componentCode, error);
        EXPECT_TRUE(m_loaded) << error;
    }
    ~ProductHost()
    {
        // Without a loaded module there are no exports to call, and a null m_algorithm leaves
        // nothing to delete.
        if (m_loaded && Instance().m_algorithm != nullptr) {
            E().MP_DisposeGUI(Instance());
            E().MP_DeleteInstance(Instance());
        }
    }
    const MShellExports& E() const { return m_host.Exports(); }
    PluginInstance& Instance() { return m_host.Instance(); }
    bool Loaded() const { return m_loaded; }

private:
    MShellHost m_host;
    bool m_loaded = false;
};

}  // namespace EntryTest
