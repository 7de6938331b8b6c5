// The rack control's default of drawing nothing, and the reading of a skin resource id.

#include "gui/CControl.h"

#include "platform/morvalib/MCBaseImage.h"

using namespace mvMorvaV14_0_83_84;

CControl::~CControl() = default;

int CControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& /*writer*/) { return 0; }

uint16_t ReadSkinResID(const char* text) noexcept { return ParseResID(text); }
