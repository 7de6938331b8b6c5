// The default drawable: no drawing of its own, its rectangle and its hidden flag.

#include "framework/CDrawable.h"

namespace mvMorvaV14_0_83_84 {

CDrawable::~CDrawable() = default;

int CDrawable::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& /*writer*/) { return 0; }

void CDrawable::SetDrawableRect(const MURect<short>& rect) { fDrawableRect = rect; }

MURect<short> CDrawable::GetDynamicDrawableRect() const { return fDrawableRect; }

void CDrawable::Hide() { fHidden = true; }

void CDrawable::Show() { fHidden = false; }

bool CDrawable::IsDrawable() const { return !fHidden; }

}  // namespace mvMorvaV14_0_83_84
