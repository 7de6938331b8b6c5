// Graph data as a list of points: copying, its size read and written as XML, resizing, and the graphic-stream form.

#include "framework/MCGraphData.h"

#include <charconv>
#include <new>
#include <string>
#include <string_view>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// Shared by both readers and both writers, so the two XML forms keep the same element name.
constexpr const char* kDataSizeName = "DataSize";

// Takes one decimal integer with optional blanks around it: " +12\n" gives 12, "12a" and "" fail.
// Use out only after true, since "12a" has already stored 12 when the end check refuses it.
bool ParseDataSize(std::string_view text, int64_t& out)
{
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    // from_chars accepts a leading minus but no plus, so the plus is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

template <typename T>
MCGraphData<T>::MCGraphData(RM::MCResContainer* resContainer) : MCGraphDataBase(resContainer)
{}

template <typename T>
MCGraphData<T>::MCGraphData(const MCGraphData& other) : MCGraphDataBase(other), fPoints(other.fPoints)
{}

template <typename T>
MCGraphData<T>& MCGraphData<T>::operator=(const MCGraphData& other)
{
    if (this != &other) {
        // The copy can run out of memory, so it is made before anything in this object changes.
        // The move at the end allocates nothing.
        std::vector<T> points(other.fPoints);
        MCGraphDataBase::operator=(other);
        fPoints = std::move(points);
    }
    return *this;
}

template <typename T>
MCGraphData<T>::~MCGraphData() = default;

template <typename T>
void MCGraphData<T>::ReadFromXML(const XML::CXMLElement* element)
{
    MCGraphDataBase::ReadFromXML(element);
    if (element == nullptr)
        return;
    // Every "DataSize" child counts, the last one wins.
    for (const auto& child : element->Children()) {
        int64_t n = 0;
        // The range is tested on the signed 64-bit value before the cast; -1 would otherwise turn
        // into 4294967295. If ResizeGraph fails, the graph keeps its earlier points and reading
        // goes on.
        if (child->IsName(kDataSizeName) && XML::ReadFromXML_Int(child.get(), n) && n >= 0 && n <= kMaxPoints)
            ResizeGraph(static_cast<unsigned int>(n));
    }
}

template <typename T>
void MCGraphData<T>::ReadFromXML(const pugi::xml_node& node)
{
    MCGraphDataBase::ReadFromXML(node);
    // child() finds the first "DataSize", whereas the CXMLElement overload lets the last one win:
    // entries 4 and 8 give 4 points here and 8 there.
    pugi::xml_node size = node.child(kDataSizeName);
    int64_t n = 0;
    if (size && ParseDataSize(size.text().get(), n) && n >= 0 && n <= kMaxPoints)
        ResizeGraph(static_cast<unsigned int>(n));
}

template <typename T>
XML::CXMLElement* MCGraphData<T>::WriteToXML(XML::CXMLElement* element)
{
    XML::CXMLElement* result = MCGraphDataBase::WriteToXML(element);
    // The size is added under the element passed in, while the caller gets back whatever the base
    // class returned.
    if (element != nullptr)
        element->AddChild(XML::CXMLElement(kDataSizeName, std::to_string(fPoints.size()).c_str()));
    return result;
}

template <typename T>
pugi::xml_node MCGraphData<T>::WriteToXML(pugi::xml_node node)
{
    pugi::xml_node result = MCGraphDataBase::WriteToXML(node);
    // The cast selects the same overload of set() whichever unsigned type size_t is on the
    // platform.
    if (node)
        node.append_child(kDataSizeName).text().set(static_cast<unsigned long long>(fPoints.size()));
    return result;
}

template <typename T>
MCGraphData<T>* MCGraphData<T>::Clone() const
{
    try {
        // The object and its copied points are both allocated here; failure of either ends as
        // null, so callers must test the result.
        return new MCGraphData(*this);
    } catch (const std::bad_alloc&) {
        // framework/ sits below the logger: the result is the whole report.
        return nullptr;
    }
}

template <typename T>
bool MCGraphData<T>::ResizeGraph(unsigned int n)
{
    if (n > kMaxPoints)
        return false;
    try {
        // The new points are built aside and moved in only once they exist, so a failed allocation
        // leaves the old graph intact. Old values are not carried over: going from 5 points to 3
        // gives 3 default ones. Pointers from GetPoints or GetData are stale after success.
        std::vector<T> points(n);
        fPoints = std::move(points);
        return true;
    } catch (const std::bad_alloc&) {
        // framework/ sits below the logger: the result is the whole report.
        return false;
    }
}

template <typename T>
void* MCGraphData<T>::GetData()
{
    return GetPoints();
}

template <typename T>
size_t MCGraphData<T>::GetSize() const
{
    return fPoints.size();
}

template <typename T>
size_t MCGraphData<T>::GetDataSizeInBytes() const
{
    return fPoints.size() * sizeof(T);
}

template <typename T>
int MCGraphData<T>::GetGraphDataAsGraphicStream(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // The points go out as they lie in memory, so T's layout is part of the stream format. An
    // empty graph passes null with count 0 and yields a bare header.
    return writer.Data(kStreamTag, static_cast<uint32_t>(fPoints.size()), sizeof(T), GetPoints());
}

// Matches the extern template in the header. The bodies live in this source, so another element
// type needs its own line here to link.
template class MCGraphData<MCPoint2D<short>>;

}  // namespace mvMorvaV14_0_83_84
