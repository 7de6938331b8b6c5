#pragma once
// Graph data kept with a control parameter: drawn by the GUI, handed to the
// host as a graphic stream. The point layer is MCGraphData<T>.

#include <cstddef>

#include "framework/CDrawable.h"
#include "framework/MCRGBAColor.h"

namespace mvMorvaV14_0_83_84 {

class MCGraphDataBase : public CDrawable {
public:
    explicit MCGraphDataBase(RM::MCResContainer* resContainer) noexcept : CDrawable(resContainer) {}
    MCGraphDataBase(const MCGraphDataBase&) = default;
    MCGraphDataBase& operator=(const MCGraphDataBase&) = default;
    ~MCGraphDataBase() override = default;

    // A new object, copy of this one; the caller owns it.
    virtual MCGraphDataBase* Clone() const = 0;
    // Empties the graph, then makes it n default elements. False (and the
    // graph as it was) when n is more than the class holds.
    virtual bool ResizeGraph(unsigned int n) = 0;
    // First element, or null when there are none.
    virtual void* GetData() = 0;
    virtual size_t GetSize() const = 0;
    virtual size_t GetDataSizeInBytes() const = 0;
    // The graph's colour.
    virtual void GetGraphColor(MCRGBAColor& color) const { color = fGraphColor; }
    virtual double GetAmpOfFreq(double /*frequency*/) const { return 0.0; }
    // Writes the data as records of the stream; 0 or the writer's failure.
    virtual int GetGraphDataAsGraphicStream(mvGS::MCGraphicStreamBinaryWriter& writer) = 0;
    // Called when the drawable rectangle or the data changed; nothing by default.
    virtual void UpdateLayout() {}

    void SetGraphColor(const MCRGBAColor& color) noexcept { fGraphColor = color; }

protected:
    MCRGBAColor fGraphColor;
};

}  // namespace mvMorvaV14_0_83_84
