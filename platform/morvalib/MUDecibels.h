#pragma once
// The framework's level conversions between linear gain and decibels.

namespace mvMorvaV14_0_83_84 {

// What GainTodb answers for silence (gain 0, negative or not a number).
inline constexpr double kSilenceDb = -200.0;

// 20 log10(gain); kSilenceDb for a gain that has no level.
double GainTodb(double gain) noexcept;
// 10^(db / 20); 0.0 for a level that is not a number.
double dbToGain(double db) noexcept;

}  // namespace mvMorvaV14_0_83_84
