// The shell's host of one instance: loading the module, its instance record, and the recorded host callback.

#include "platform/shell/MShellHost.h"

#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/RM.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/MCFourCC.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// The hosts alive in this process: a refcon that names none of them is a
// plug-in's mistake and is answered -1 without being touched.
std::mutex gHostsMutex;
std::vector<const MShellHost*> gHosts;

template <typename T>
void WriteOut(intptr_t address, T value) noexcept
{
    if (address != 0)
        std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

}  // namespace

MShellHost::MShellHost() : m_instance(std::make_unique<PluginInstance>())
{
    std::lock_guard<std::mutex> lock(gHostsMutex);
    gHosts.push_back(this);
}

MShellHost::~MShellHost()
{
    Shutdown();
    std::lock_guard<std::mutex> lock(gHostsMutex);
    gHosts.erase(std::remove(gHosts.begin(), gHosts.end(), this), gHosts.end());
}

bool MShellHost::Load(const std::string& modulePath, uint32_t componentCode, std::string& error)
{
    Shutdown();
    if (!m_module.Load(modulePath, error))
        return false;
    // The plug-in finds every field after the component info null.
    std::memset(static_cast<void*>(m_instance.get()), 0, sizeof(PluginInstance));
    new (m_instance.get()) PluginInstance();
    MorvaComponentInfo& info = m_instance->m_component_info;
    // A host knows the component by the module's information record, when
    // it has one; the code asked for wins over the record's.
    {
        RM::MCStResContainer resources(m_module.NativeRef());
        CMorvaInfo record(resources.GetResContainerRef());
        if (resources.IsValid() && record.ReadFromResource(MCFixedString<31>("InfoXML"), 1000) == 0)
            record.FillComponentInfo(info);
    }
    info.SetFilePath(m_module.Path().c_str());
    info.m_manufacturer_code = MCFourCC("Morv");
    info.m_component_code = componentCode;
    m_instance->m_resource_source = m_module.NativeRef();
    // The shell runs a plug-in in stereo unless its record names its channels.
    if (info.m_proc_code_desc.m_num_inputs == 0 && info.m_proc_code_desc.m_num_outputs == 0) {
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
    }
    m_process = std::make_unique<ProcessCode::MCProcessSide>(info.m_proc_code_desc.m_num_inputs,
                                                             info.m_proc_code_desc.m_num_outputs);
    return true;
}

void MShellHost::AdoptInstanceChannels()
{
    const MShellExports& e = m_module.Exports();
    if (!m_created || e.MP_GetPluginInfo_uint32_t == nullptr)
        return;
    unsigned inputs = 0, outputs = 0;
    if (e.MP_GetPluginInfo_uint32_t(*m_instance, MCFourCC("inpu").Code(), inputs, 0) != 0 ||
        e.MP_GetPluginInfo_uint32_t(*m_instance, MCFourCC("outp").Code(), outputs, 0) != 0 || outputs == 0 ||
        inputs > ProcessCode::MCProcessSide::kMaxChannels / 2 || outputs > ProcessCode::MCProcessSide::kMaxChannels / 2)
        return;
    CProcCodeDesc& desc = m_instance->m_component_info.m_proc_code_desc;
    if (desc.m_num_inputs == inputs && desc.m_num_outputs == outputs)
        return;
    desc.m_num_inputs = inputs;
    desc.m_num_outputs = outputs;
    auto process = std::make_unique<ProcessCode::MCProcessSide>(inputs, outputs);
    // A callback of the instance may be using the old one.
    std::lock_guard<std::mutex> hostsLock(gHostsMutex);
    m_process.swap(process);
}

void MShellHost::Shutdown()
{
    const MShellExports& e = m_module.Exports();
    if (m_gui_created && e.MP_DisposeGUI)
        e.MP_DisposeGUI(*m_instance);
    m_gui_created = false;
    if (m_created && e.MP_DeleteInstance)
        e.MP_DeleteInstance(*m_instance);
    m_created = false;
    m_module.Unload();
    m_process.reset();
}

int32_t MShellHost::HostCallback(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    // Held to the end, so that the host cannot go away under the call.
    std::lock_guard<std::mutex> hostsLock(gHostsMutex);
    const MShellHost* found = nullptr;
    for (const MShellHost* h : gHosts)
        if (reinterpret_cast<int64_t>(h) == refcon)
            found = h;
    if (found == nullptr)
        return -1;
    auto* host = const_cast<MShellHost*>(found);
    {
        std::lock_guard<std::mutex> lock(host->m_calls_mutex);
        if (host->m_calls.size() < kMaxRecordedCalls)
            host->m_calls.push_back({selector, refcon, a1, a2, a3});
        else
            ++host->m_dropped_calls;
    }
    int32_t answer = 0;
    if (host->m_process != nullptr && host->m_process->AnswerSelector(selector, a1, a2, a3, answer))
        return answer;
    return host->AnswerHostCall(selector, a1, a2, a3);
}

int32_t MShellHost::AnswerHostCall(int32_t selector, intptr_t a1, intptr_t, intptr_t a3) const noexcept
{
    switch (selector) {
    case HostSelector::kQueryHost3:  // a3: 64-bit result word
        WriteOut<int64_t>(a3, 0);
        break;
    case HostSelector::kGetSampleRate: WriteOut<int32_t>(a3, SampleRate()); break;
    case HostSelector::kIsGUIDocked: WriteOut<bool>(a3, false); break;
    case HostSelector::kGetHostValueByID:  // only the preset load source has a known width
        if (a1 == kHostValuePresetLoadSource)
            WriteOut<int32_t>(a3, 0);
        break;
    case HostSelector::kQueryHost88: WriteOut<bool>(a3, true); break;
    // The host values a hosting chainer answers for its children by default.
    case HostSelector::kGetHostValue100: WriteOut<int32_t>(a3, 11); break;
    case HostSelector::kGetHostValue103: WriteOut<int32_t>(a3, 3); break;
    case HostSelector::kGetHostValue105: WriteOut<int32_t>(a3, 2); break;
    default: break;
    }
    return 0;
}

std::vector<MShellHostCall> MShellHost::RecordedCalls() const
{
    std::lock_guard<std::mutex> lock(m_calls_mutex);
    return m_calls;
}

uint64_t MShellHost::DroppedCalls() const
{
    std::lock_guard<std::mutex> lock(m_calls_mutex);
    return m_dropped_calls;
}

}  // namespace mvMorvaV14_0_83_84
