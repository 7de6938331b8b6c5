#pragma once
// Graph data as a list of elements. Only the list's size is stored as XML
// ("DataSize"); reading it gives that many default elements. Bodies exist for
// MCGraphData<MCPoint2D<short>> only.

#include <cstdint>
#include <vector>

#include "framework/MCGraphDataBase.h"
#include "framework/MCPoint2D.h"

namespace mvMorvaV14_0_83_84 {

template <typename T>
class MCGraphData : public MCGraphDataBase {
public:
    // A "DataSize" above this (or below 0) is refused: the graph stays as it
    // was. A million points is far beyond any drawn curve and keeps a bad
    // preset from asking for gigabytes.
    static constexpr unsigned int kMaxPoints = 1u << 20;
    // Tag of the stream record holding the points; its bytes read "pnt2".
    static constexpr uint32_t kStreamTag = 0x32746E70;

    explicit MCGraphData(RM::MCResContainer* resContainer);
    MCGraphData(const MCGraphData& other);
    MCGraphData& operator=(const MCGraphData& other);
    ~MCGraphData() override;

    using MCGraphDataBase::ReadFromXML;
    using MCGraphDataBase::WriteToXML;
    void ReadFromXML(const XML::CXMLElement* element) override;
    void ReadFromXML(const pugi::xml_node& node) override;
    XML::CXMLElement* WriteToXML(XML::CXMLElement* element) override;
    pugi::xml_node WriteToXML(pugi::xml_node node) override;

    MCGraphData* Clone() const override;
    bool ResizeGraph(unsigned int n) override;
    void* GetData() override;
    size_t GetSize() const override;
    size_t GetDataSizeInBytes() const override;
    int GetGraphDataAsGraphicStream(mvGS::MCGraphicStreamBinaryWriter& writer) override;

    T* GetPoints() noexcept { return fPoints.empty() ? nullptr : fPoints.data(); }
    const T* GetPoints() const noexcept { return fPoints.empty() ? nullptr : fPoints.data(); }

protected:
    std::vector<T> fPoints;  // owned
};

extern template class MCGraphData<MCPoint2D<short>>;

}  // namespace mvMorvaV14_0_83_84
