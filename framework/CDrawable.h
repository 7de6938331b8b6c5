#pragma once
// Something that draws itself into a graphic stream inside a rectangle, and
// the user of a resource container that it draws from.

#include "framework/CXMLable.h"
#include "framework/MURect.h"

namespace mvMorvaV14_0_83_84 {

namespace mvGS {
class MCGraphicStreamBinaryWriter;
}

namespace RM {

class MCResContainer;

// Keeps the resource container its images and texts come from (not owned).
class MCResContainerUser {
public:
    explicit MCResContainerUser(MCResContainer* resContainer = nullptr) noexcept : fResContainer(resContainer) {}

    MCResContainer* GetResContainer() const noexcept { return fResContainer; }
    void SetResContainer(MCResContainer* resContainer) noexcept { fResContainer = resContainer; }

protected:
    MCResContainer* fResContainer;
};

}  // namespace RM

class CDrawable : public CXMLable, public RM::MCResContainerUser {
public:
    explicit CDrawable(RM::MCResContainer* resContainer = nullptr) noexcept : RM::MCResContainerUser(resContainer) {}
    CDrawable(const CDrawable&) = default;
    CDrawable& operator=(const CDrawable&) = default;
    ~CDrawable() override;

    // Writes nothing; 0. Main thread.
    virtual int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer);

    virtual void SetDrawableRect(const MURect<short>& rect);
    // The rectangle as it is now (a moving drawable answers its current one).
    virtual MURect<short> GetDynamicDrawableRect() const;
    virtual void Hide();
    virtual void Show();
    // False while hidden.
    virtual bool IsDrawable() const;

    const MURect<short>& GetDrawableRect() const noexcept { return fDrawableRect; }

protected:
    MURect<short> fDrawableRect;
    bool fHidden = false;
};

}  // namespace mvMorvaV14_0_83_84
