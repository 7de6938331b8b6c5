// The conversions between linear gain and decibels.

#include "platform/morvalib/MUDecibels.h"

#include <cmath>

namespace mvMorvaV14_0_83_84 {

double GainTodb(double gain) noexcept
{
    if (!(gain > 0.0))
        return kSilenceDb;
    const double db = 20.0 * std::log10(gain);
    return db < kSilenceDb ? kSilenceDb : db;
}

double dbToGain(double db) noexcept
{
    if (std::isnan(db))
        return 0.0;
    return std::pow(10.0, db / 20.0);
}

}  // namespace mvMorvaV14_0_83_84
