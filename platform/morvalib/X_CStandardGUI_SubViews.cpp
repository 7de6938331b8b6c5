#include "platform/morvalib/X_CStandardGUI_SubViews.h"

#include <algorithm>

namespace mvMorvaV14_0_83_84 {

X_CStandardGUI_SubViews::X_CStandardGUI_SubViews(MTResContainerType* resources, const char* name)
    : CStandardGUI_X(resources, name)
{}

X_CStandardGUI_SubViews::~X_CStandardGUI_SubViews() = default;

int32_t X_CStandardGUI_SubViews::FinishCreate() { return CStandardGUI_X::FinishCreate(); }

CDrawable* X_CStandardGUI_SubViews::AddSubView(std::unique_ptr<CDrawable> view)
{
    if (!view)
        return nullptr;
    m_sub_views.push_back(std::move(view));
    return m_sub_views.back().get();
}

bool X_CStandardGUI_SubViews::RemoveSubView(CDrawable* view)
{
    const auto it = std::find_if(m_sub_views.begin(), m_sub_views.end(),
                                 [view](const std::unique_ptr<CDrawable>& v) { return v.get() == view; });
    if (it == m_sub_views.end())
        return false;
    m_sub_views.erase(it);
    return true;
}

CDrawable* X_CStandardGUI_SubViews::GetSubView(size_t index) const noexcept
{
    return index < m_sub_views.size() ? m_sub_views[index].get() : nullptr;
}

int X_CStandardGUI_SubViews::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    int r = CStandardGUI_X::GetDrawInstructions(writer);
    for (const auto& view : m_sub_views) {
        if (r != 0)
            break;
        if (view->IsDrawable())
            r = view->GetDrawInstructions(writer);
    }
    return r;
}

}  // namespace mvMorvaV14_0_83_84
