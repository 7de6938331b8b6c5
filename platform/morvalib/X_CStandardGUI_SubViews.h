#pragma once
// X_CStandardGUI_SubViews: the framework GUI with sub-views, drawables
// placed inside the window and drawn in the order they were added. The
// chainer GUIs derive from it.
//
// Main thread only.

#include <memory>
#include <vector>

#include "platform/morvalib/CStandardGUI_X.h"

namespace mvMorvaV14_0_83_84 {

class X_CStandardGUI_SubViews : public CStandardGUI_X {
public:
    X_CStandardGUI_SubViews(MTResContainerType* resources, const char* name);
    ~X_CStandardGUI_SubViews() override;

    // Nothing to add to the base; 0.
    int32_t FinishCreate() override;

    // Takes the sub-view; returns it (null for null).
    CDrawable* AddSubView(std::unique_ptr<CDrawable> view);
    // Destroys it; false when it is not a sub-view of this GUI.
    bool RemoveSubView(CDrawable* view);
    size_t GetNumSubViews() const noexcept { return m_sub_views.size(); }
    CDrawable* GetSubView(size_t index) const noexcept;

    // Every sub-view that can be drawn, in order; the first failure ends it.
    int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) override;

private:
    std::vector<std::unique_ptr<CDrawable>> m_sub_views;
};

}  // namespace mvMorvaV14_0_83_84
