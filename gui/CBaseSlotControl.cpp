#include "gui/CBaseSlotControl.h"

double CBaseSlotControl::GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const
{
    clip = false;
    return m_data != nullptr ? m_data->GetMeterValue(position, channel, clip) : 0.0;
}
