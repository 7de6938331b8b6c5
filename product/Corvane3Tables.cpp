// The product's tables by sub-type code: layouts, monitor groups, headphone models, linked pairs and latencies.

#include "product/Corvane3Tables.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "chainer/MatrixChainerALG.h"
#include "framework/MCFourCC.h"

using mvMorvaV14_0_83_84::MCFourCC;

namespace Corvane3 {
namespace {

// Answers questions about a component from its four-character code by searching constant tables.
// Each table row lists the codes it serves, CodeIn compares them with the packed code, and the
// first matching row gives the result. An unknown code yields false, null or 0, so callers have to
// handle a miss. The control pairs do not depend on the code and sit in one shared map.
bool CodeIn(uint32_t code, std::initializer_list<const char*> codes) noexcept
{
    return std::any_of(codes.begin(), codes.end(), [code](const char* c) { return uint32_t(MCFourCC(c)) == code; });
}

// The initializer_list only refers to its array of strings. That array lives as long as the row
// because the tables are initialised in place; a list assigned to a row later would be left
// dangling.
struct LayoutRow {
    std::initializer_list<const char*> codes;
    Layout layout;
};

// The last character of a code follows the input layout: S stereo, E 5.1, G 7.1, D 7.1.2, T 7.1.4,
// all with stereo output, while 6 and 8 keep 5.1 or 7.1 at the output as well.
const LayoutRow kLayouts[] = {
    {{"QKLS", "QKES", "QKBS", "QKRS", "QJAS", "QJBS", "QJES", "QJLS", "QHBS", "QHES", "QHLS", "QHRS", "QULS", "QURS",
      "QYBS", "QYES", "QYLS", "QYWS"},
     {2, 2, 101, 101}},
    {{"QKEE", "QKBE", "QKLE", "QKRE", "QHBE", "QHEE", "QHLE", "QHRE", "QULE", "QURE"}, {6, 2, 106, 101}},
    {{"QKEG", "QKBG", "QKLG", "QKRG", "QULG", "QURG"}, {8, 2, 124, 101}},
    {{"QULD", "QURD"}, {10, 2, 135, 101}},
    {{"QULT", "QURT"}, {12, 2, 136, 101}},
    {{"QKR6"}, {6, 6, 106, 106}},
    {{"QKR8", "QKB8", "QKE8"}, {8, 8, 124, 124}},
};

struct GroupRow {
    std::initializer_list<const char*> codes;
    MonitorGroup names;
};

// An unused place needs an explicit "", since a shorter list would leave a null pointer that
// MonitorName hands on as text.
const GroupRow kGroups[] = {
    {{"QKB8", "QKBG", "QKBS", "QKE8", "QKEG", "QKES", "QKLG", "QKLS", "QKR8", "QKRG", "QKRS"}, {"Near", "Mid", "Far"}},
    {{"QKBE", "QKEE", "QKLE", "QKR6", "QKRE"}, {"Sides", "Rear", "Dummy"}},
    {{"QJAS", "QJBS", "QJES", "QJLS"}, {"Console", "Mains", "Boombox"}},
    {{"QHBE", "QHEE", "QHLE", "QHRE"}, {"APS", "", ""}},
    {{"QHBS", "QHES", "QHLS", "QHRS"}, {"GA2", "NS-10M", "Exigy"}},
    {{"QULS", "QURS"}, {"ATC", "Auratone", "M4"}},
    {{"QULE", "QURE"}, {"5.1", "", ""}},
    {{"QULG", "QURG"}, {"7.1", "", ""}},
    {{"QULD", "QURD"}, {"7.1.2", "", ""}},
    {{"QULT", "QURT"}, {"7.1.4", "", ""}},
    {{"QYBS", "QYES", "QYLS", "QYWS"}, {"HR1", "HR5", ""}},
};

struct LatencyRow {
    std::initializer_list<const char*> codes;
    int32_t samples[6];
};

// The columns follow SampleRateClassIndex, 0 to 5. The zeros of classes 4 and 5 count as entries,
// so TableLatency returns true for them; K and U codes have no row and give false.
const LatencyRow kLatencies[] = {
    {{"QYWS", "QYLS", "QYBS", "QYES"}, {537, 537, 1172, 1174, 0, 0}},
    {{"QHRE", "QHLE", "QHBE", "QHEE"}, {539, 540, 1177, 1178, 0, 0}},
    {{"QJAS", "QJLS", "QJBS", "QJES"}, {541, 542, 1180, 1182, 0, 0}},
    {{"QHRS", "QHLS", "QHBS", "QHES"}, {537, 538, 1173, 1175, 0, 0}},
};

const char* const kHeadphones[12] = {"Audeze EL-8 Closed-Back",
                                     "Audeze iSINE20",
                                     "Audeze SINE",
                                     "AudioTechnica ATH-M50x",
                                     "AKG K-702",
                                     "Beyerdynamic DT-880 (250ohm)",
                                     "Beyerdynamic DT-990 (250ohm)",
                                     "Sennheiser HD-280 Pro",
                                     "Sennheiser HD-600",
                                     "Sennheiser HD-800",
                                     "Shure SRH-440",
                                     "Sony MDR-7506"};

// The second character of the code, as in the K of "QKLS".
uint8_t FamilyLetter(uint32_t code) noexcept { return static_cast<uint8_t>(code >> 16); }

}  // namespace

bool FindLayout(uint32_t code, Layout& out) noexcept
{
    for (const LayoutRow& row : kLayouts)
        if (CodeIn(code, row.codes)) {
            out = row.layout;
            return true;
        }
    return false;
}

// The result points into a constant table and stays valid for the life of the module, so a display
// function may keep it.
const MonitorGroup* FindMonitorGroup(uint32_t code) noexcept
{
    for (const GroupRow& row : kGroups)
        if (CodeIn(code, row.codes))
            return &row.names;
    return nullptr;
}

const char* MonitorName(const MonitorGroup& group, double value) noexcept
{
    if (!std::isfinite(value))
        return "";
    // Truncation and the range test are done in double, so a huge value never reaches the cast to
    // int. 2.9 gives the third name, 3.0 gives "", and -0.5 truncates to zero and gives the first.
    const double index = std::trunc(value);
    return index >= 0.0 && index <= 2.0 ? group[static_cast<int>(index)] : "";
}

int32_t ComponentVariant(uint32_t code) noexcept
{
    // The four Y codes and the seven K codes with eight inputs.
    return CodeIn(code, {"QYBS", "QYES", "QYLS", "QYWS", "QKEG", "QKLG", "QKE8", "QKB8", "QKBG", "QKR8", "QKRG"}) ? 1
                                                                                                                  : 0;
}

bool IsKFamily(uint32_t code) noexcept
{
    // Holds the same sixteen K codes as kLayouts; a K code added there belongs here too.
    return CodeIn(code, {"QKR6", "QKR8", "QKRE", "QKRG", "QKRS", "QKB8", "QKBE", "QKBG", "QKBS", "QKE8", "QKEE", "QKEG",
                         "QKES", "QKLE", "QKLG", "QKLS"});
}

bool HasDelayCompensation(uint32_t code) noexcept
{
    Layout layout{};
    const uint8_t family = FamilyLetter(code);
    // The family letter alone is not enough: a code without a layout row gives false even when its
    // letter fits.
    return FindLayout(code, layout) && (family == 'Y' || family == 'J' || family == 'H' || family == 'U');
}

const char* HeadphoneModel(int32_t value) noexcept
{
    return value >= 1 && value <= 12 ? kHeadphones[value - 1] : nullptr;
}

const std::map<uint64_t, uint64_t>& LinkedPairs()
{
    // No control is both a key and a partner, so the order in which callers test the two does not
    // matter.
    static const std::map<uint64_t, uint64_t> pairs = {
        {116, 35}, {117, 37},  {118, 71},  {119, 73},  {120, 72},  {121, 74},  {122, 75},
        {123, 76}, {139, 145}, {140, 146}, {141, 147}, {142, 148}, {143, 149}, {144, 150},
    };
    return pairs;
}

bool IsPairKey(uint64_t control) { return LinkedPairs().count(control) != 0; }

bool IsPairPartner(uint64_t control)
{
    const auto& pairs = LinkedPairs();
    return std::any_of(pairs.begin(), pairs.end(), [control](const auto& p) { return p.second == control; });
}

bool TableLatency(uint32_t code, uint32_t rate, int32_t& out) noexcept
{
    const int rateClass = SampleRateClassIndex(rate);
    // Keeps the index within the six columns.
    if (rateClass > 5)
        return false;
    for (const LatencyRow& row : kLatencies)
        if (CodeIn(code, row.codes)) {
            out = row.samples[rateClass];
            return true;
        }
    return false;
}

}  // namespace Corvane3
