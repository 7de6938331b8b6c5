// Probing the component details of one component of an older shell, with the categories as the fallback.

#include "loading/ProbeMPAPI_1Plugin.h"

#include <cstring>

#include <pugixml.hpp>

#include "framework/MCResultCodes.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// The identity text that makes the shell's category block XML.
bool IsMorvaIdentity(const mv::MorvaComponentInfo& info)
{
    char text[4 * mv::MorvaComponentInfo::kTextUnits] = {};
    mv::Utf16ToUtf8(info.m_plugin_id, mv::MorvaComponentInfo::kTextUnits, text, sizeof text);
    return std::strcmp(text, "Morva") == 0;
}

}  // namespace

int32_t ProbeMPAPI_1Plugin(MCComponentDetails& details, const mv::MorvaComponentInfo& info,
                           mv::MCMPAPI_1FuncPtrs* table, int32_t sampleRate, mv::ExecCallBackType hostCallback,
                           int64_t refcon, uint8_t skip)
{
    details.GetComponentInfo() = info;
    MCPluginInstanceProxy_MPAPI_1 proxy;
    proxy.SetMPAPI_1FuncPtrs(table);  // a shell that did not load fails below
    proxy.SetComponentInfo(details.GetComponentInfo());
    // The temporary instance is created with the first-creation flag.
    proxy.GetComponentInfo()->m_creation_value = 0;

    if (skip == 0 && details.GetDetailsFromPlugin(proxy, sampleRate, hostCallback, refcon) == 0)
        return 0;

    mv::Utils::MCStMemObj block;
    int32_t r = proxy.GetShellPluginCategories(details.GetComponentInfo().m_component_code, block);
    if (r == 0) {
        if (IsMorvaIdentity(details.GetComponentInfo())) {
            pugi::xml_document doc;
            r = mv::PugiXML::read_xml_from_mem_obj(doc, block);
            details.SetCategoryCodes(mv::PlugInCategory_type::ReadCategoriesFromXML(doc.first_child()));
        } else {
            // The remaining bytes of a size that is no multiple of 4 are not a value.
            details.SetCategoryCodes(mv::PlugInCategory_type::Convert(block.Data(), block.Size() / 4));
        }
    }

    const mv::CProcCodeDesc& desc = details.GetComponentInfo().m_proc_code_desc;
    auto& dsp = details.GetDSPResourcesReq();
    dsp.MaxSampleRate = static_cast<int32_t>(desc.m_max_sample_rate);
    dsp.NumInputs = static_cast<int32_t>(desc.m_num_inputs);
    dsp.NumSideChainInputs = static_cast<int32_t>(desc.m_num_side_chain_inputs);
    dsp.NumOutputs = static_cast<int32_t>(desc.m_num_outputs);
    dsp.FirstSideChainChannel = dsp.NumSideChainInputs > 0 ? dsp.NumInputs : 0;
    return r == 0 ? mv::kDetailsNotCached : r;
}
