// The product's per-control update hook in the product with its editor on,
// loaded with dlopen: the product's own cases, and the editor's for the
// others (the link-law graph among them), which leaves no change mark.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/morvalib/cALGORITHM.h"
#include "platform/shell/MShellHost.h"
#include "product/Corvane3Alg.h"

namespace fs = std::filesystem;
namespace mv = mvMorvaV14_0_83_84;

TEST(ProductGraphHook, ControlsOtherThanTheProductsOwnGoToTheEditorsHook)
{
    char pattern[] = "/tmp/product_graph_hook_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    fs::create_directories(fs::path(root) / "home" / "Data");
    ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
    ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    {
        mv::MShellHost host;
        std::string error;
        ASSERT_TRUE(host.Load(PRODUCT_EDITOR_MODULE, mv::MCFourCC("QHLS").Code(), error)) << error;
        ASSERT_EQ(host.Exports().MP_CreateInstance(host.Instance()), 0);
        host.SetCreated(true);
        auto& product = static_cast<Corvane3Alg&>(*host.Instance().m_algorithm);
        struct Case {
            size_t control;
            bool marked;  // after the hook
        };
        const Case cases[] = {
            {Artist_Editor2Alg::kCurveResetControl, false},  // the editor's graph
            {10, false},
            {49, true},  // the product's: synced from its law and marked
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.control);
            product.GetParam(c.control)->m_setups[product.GetActiveSetup()].m_changed = true;
            EXPECT_EQ(product.ControlGraphChanged(c.control), 0);
            EXPECT_EQ(product.IsParamChanged(c.control, product.GetActiveSetup()), c.marked);
        }
    }
    fs::remove_all(root);
}
