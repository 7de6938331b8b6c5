// The frame of the selected child's view: its rectangle and whether it is shown.

#include "gui/cPluginViewer.h"

// Keeps the rectangle and the shown state in one drawable to which each method forwards, and
// starts hidden. IsPointInside tests the rectangle alone, so a hidden frame can still contain a
// point.
cPluginViewer::cPluginViewer() { m_drawable.Hide(); }

cPluginViewer::~cPluginViewer() = default;

cPluginViewer::Rect cPluginViewer::GetRect() const { return m_drawable.GetDrawableRect(); }

bool cPluginViewer::ToDraw() const { return m_drawable.IsDrawable(); }

bool cPluginViewer::IsHidden() const { return !m_drawable.IsDrawable(); }

bool cPluginViewer::IsPointInside(int16_t x, int16_t y) const
{
    const Rect r = GetRect();
    // An empty rectangle holds no point: with left and right both 10, no x passes.
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

void cPluginViewer::Show() { m_drawable.Show(); }

void cPluginViewer::Hide() { m_drawable.Hide(); }

void cPluginViewer::SetRect(const Rect& rect) { m_drawable.SetDrawableRect(rect); }
