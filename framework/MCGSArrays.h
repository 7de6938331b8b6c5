#pragma once
// Drawing arrays of the graphic stream: the points and colours of a set of
// lines collected before they are drawn.

#include <cstdint>
#include <vector>

#include "framework/MCPoint2D.h"
#include "framework/MCRGBAColor.h"

namespace mvMorvaV14_0_83_84::mvGS {

class MCGSArrays {
public:
    MCGSArrays() = default;
    MCGSArrays(const MCGSArrays&) = default;
    MCGSArrays& operator=(const MCGSArrays&) = default;

    // Begins a new drawing: empties the arrays and sets the stroke width.
    void Start(float strokeWidth)
    {
        fPoints.clear();
        fColors.clear();
        fStrokeWidth = strokeWidth;
    }
    void AddPoint_2Ds(short x, short y) { fPoints.emplace_back(x, y); }
    void AddColor_4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { fColors.push_back(MCRGBAColor{r, g, b, a}); }

    const std::vector<MCPoint2D<short>>& GetPoints() const noexcept { return fPoints; }
    const std::vector<MCRGBAColor>& GetColors() const noexcept { return fColors; }
    float GetStrokeWidth() const noexcept { return fStrokeWidth; }

    std::vector<MCPoint2D<short>> fPoints;
    std::vector<MCRGBAColor> fColors;
    uint32_t fColor = 0xFF000000;  // colour word of the lines
    int32_t fMode = 1;
    float fStrokeWidth = 1.0f;
    int32_t fIndex = -1;
};

}  // namespace mvMorvaV14_0_83_84::mvGS
