#pragma once
// cPluginViewer: the frame of the selected child's view inside a chainer
// window. The chainer algorithm places, shows and hides it; the window only
// reads it. Owned by the window. Main thread only.

#include <cstdint>

#include "framework/CDrawable.h"
#include "framework/MURect.h"

class cPluginViewer {
public:
    using Rect = mvMorvaV14_0_83_84::MURect<short>;

    // Created hidden.
    cPluginViewer();
    virtual ~cPluginViewer();
    cPluginViewer(const cPluginViewer&) = delete;
    cPluginViewer& operator=(const cPluginViewer&) = delete;

    virtual Rect GetRect() const;
    virtual bool ToDraw() const;
    virtual bool IsHidden() const;
    // Half-open: left <= x < right, top <= y < bottom.
    virtual bool IsPointInside(int16_t x, int16_t y) const;
    virtual void Show();
    virtual void Hide();
    virtual void SetRect(const Rect& rect);

private:
    mvMorvaV14_0_83_84::CDrawable m_drawable;
};
