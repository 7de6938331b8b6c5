#include "gui/CControl.h"

#include "platform/morvalib/MCBaseImage.h"

using namespace mvMorvaV14_0_83_84;

double CBaseSlotControl::GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const
{
    clip = false;
    return m_data != nullptr ? m_data->GetMeterValue(position, channel, clip) : 0.0;
}

CControl::~CControl() = default;

int CControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& /*writer*/) { return 0; }

uint16_t ReadSkinResID(const char* text) noexcept { return ParseResID(text); }
