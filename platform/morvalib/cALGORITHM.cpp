// The framework's algorithm base: its setups, state, host calls, process code,
// text commands, GUIs, graph data and defaults, and the free plug-in information functions.

#include "platform/morvalib/cALGORITHM.h"

#include "platform/morvalib/ProcessCode.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include <yaml-cpp/yaml.h>

#include "framework/CDrawable.h"
#include "framework/MCGraphDataBase.h"
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PluginInstance.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// The constructor takes the next number from here, and GetBufferID returns it as the owner of the
// instance's process memory, so two live instances must not share one. Only the count has to be
// atomic, since nothing else is published through it; relaxed order is enough.
std::atomic<uint32_t> gNextInstanceIndex{0};

constexpr const char* kPrimaryGUIName = "Primary";

}  // namespace

// The port tables get their size here and keep it: SetNumInputs and the like change only the
// counts. 2 inputs and 1 side-chain input give 3 input ports, the side chain at index 2. The first
// count is widened to size_t so that the sum cannot wrap in 32 bits where size_t is wider. The
// count members must stay declared before the port vectors, which are built from them.
cALGORITHM::cALGORITHM(const MorvaComponentInfo& info, MTResContainerType* resources)
    : m_component_info(info),
      m_resources(resources),
      m_instance_index(gNextInstanceIndex.fetch_add(1, std::memory_order_relaxed)),
      m_num_inputs(info.m_proc_code_desc.m_num_inputs),
      m_num_outputs(info.m_proc_code_desc.m_num_outputs),
      m_num_side_chain_inputs(info.m_proc_code_desc.m_num_side_chain_inputs),
      m_input_ports(size_t{m_num_inputs} + m_num_side_chain_inputs),
      m_output_ports(m_num_outputs)
{}

// By now the derived part is gone and a virtual call would reach only the base hooks, so child
// instances have to be released earlier, through Dispose.
cALGORITHM::~cALGORITHM() { DestroyGUIs(); }

// Kept apart from the constructor because the two hooks are virtual and would not reach the
// derived class from there.
int32_t cALGORITHM::FinishCreate()
{
    int32_t r = BuildSlotLayout();
    // The first failure ends creation, so InitChildComponents can count on a finished slot layout.
    if (r != 0)
        return r;
    return InitChildComponents();
}

void cALGORITHM::Dispose()
{
    if (m_disposed)
        return;
    // Set before the hook runs, so a Dispose called again from inside ReleaseChildInstances
    // returns at once.
    m_disposed = true;
    ReleaseChildInstances();
    DestroyGUIs();
}

MCFixedString<63> cALGORITHM::GetAlgName() const
{
    // Zeroed, so the name reads as empty if nothing is written into it.
    char name[256] = {};
    m_component_info.GetPluginName(name, sizeof name);
    return MCFixedString<63>(name);
}

// --- setups ---

MCFixedString<127> cALGORITHM::GetSetupName(uint32_t setup) const
{
    return setup < kNumSetups ? m_setup_names[setup] : MCFixedString<127>();
}

void cALGORITHM::SetSetupName(uint32_t setup, const char* name)
{
    // A null name clears the stored one; a setup other than 0 or 1 is ignored.
    if (setup < kNumSetups)
        m_setup_names[setup] = name != nullptr ? name : "";
}

int32_t cALGORITHM::ChangeActiveSetup(int32_t setup)
{
    // Past this test the value is 0 or 1, which makes the casts below and the indexing by
    // m_active_setup valid.
    if (setup != static_cast<int32_t>(kSetupA) && setup != static_cast<int32_t>(kSetupB))
        return kBadArgument;
    // Choosing the setup already active succeeds without marking any control for a redraw.
    if (static_cast<uint32_t>(setup) == m_active_setup)
        return 0;
    m_active_setup = static_cast<uint32_t>(setup);
    // The marks concern the display only. No buffer is made or sent here; UpdateDSPCoefs passes on
    // the new index when it is next called.
    MarkAllParamsChanged(m_active_setup);
    return 0;
}

void cALGORITHM::CopySetup()
{
    const uint32_t from = m_active_setup;
    const uint32_t to = GetPassiveSetup();
    for (auto& p : m_params) {
        // The whole record is copied: value, state, disabled flag and kept value text. It also
        // brings the source's change mark, which may be false, so the mark has to be set after the
        // copy.
        p.m_setups[to] = p.m_setups[from];
        p.m_setups[to].m_changed = true;
    }
    // SetNumCoefs gives both setups blocks of equal length, and this copy keeps them equal;
    // GetNumCoefs relies on that, as it reads setup A only.
    if (!m_coefs[from].empty())
        m_coefs[to] = m_coefs[from];
}

void cALGORITHM::MarkAllParamsChanged(uint32_t setup) noexcept
{
    for (auto& p : m_params)
        p.m_setups[setup].m_changed = true;
}

// --- state of the instance ---

int32_t cALGORITHM::ChangeSampleRate(uint32_t rate)
{
    if (rate == 0)
        return kBadArgument;
    // Stored before the hook, so that ChangeSampleRateSelf can read it through GetSampleRate. If
    // the hook fails, the new rate stays stored.
    m_sample_rate = rate;
    return ChangeSampleRateSelf();
}

cALGORITHM::BUFFER_HEADER* cALGORITHM::SetBypass(bool bypass)
{
    // BypassChangedSelf gets no argument and has to read the new value with GetBypass, so the flag
    // is set first. The result is null in both directions, which leaves the caller no chain to
    // send or free.
    m_bypass = bypass;
    BypassChangedSelf();
    return nullptr;
}

int32_t cALGORITHM::SetMute(bool mute)
{
    m_mute = mute;
    return 0;
}

int32_t cALGORITHM::TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart, int32_t loopEnd)
{
    m_playing = playing;
    m_recording = recording;
    m_cycle_active = cycleActive;
    m_loop_start = loopStart;
    m_loop_end = loopEnd;
    return 0;
}

int32_t cALGORITHM::MidiProcessInput(mvMIDI::MorvaMidiEvent& event) { return ProcessMidiSelf(event); }

int32_t cALGORITHM::SetNoiseRatio(double ratio)
{
    // NaN and the infinities are refused before the store, so the earlier ratio survives; there is
    // no range check, and a negative ratio is accepted.
    if (!std::isfinite(ratio))
        return kBadArgument;
    m_noise_ratio = ratio;
    return NoiseRatioChanged();
}

// --- host ---

void cALGORITHM::SetExecCallBack(ExecCallBackType callback, int64_t refcon) noexcept
{
    m_exec_callback = callback;
    m_exec_refcon = refcon;
}

int32_t cALGORITHM::CallHost(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3)
{
    // A missing callback gives the same 0 as a host that answers 0; callers cannot tell the two
    // apart.
    if (m_exec_callback == nullptr)
        return 0;
    return m_exec_callback(selector, m_exec_refcon, a1, a2, a3);
}

void cALGORITHM::SetHostKind(bool native, bool netShell) noexcept
{
    m_is_native = native;
    m_is_net_shell = netShell;
}

// --- process code ---

int32_t cALGORITHM::InitProcessCode() { return InitIOStreams(); }

int32_t cALGORITHM::InitData() { return 0; }

int32_t cALGORITHM::InitInstanceData() { return 0; }

// C++ does not fix which of the two argument calls runs first, so GetInitBufs and UpdateDSPCoefs
// must not depend on each other's effects.
cALGORITHM::BUFFER_HEADER* cALGORITHM::InitAlg(bool all) { return ChainBufs(GetInitBufs(), UpdateDSPCoefs(all)); }

cALGORITHM::BUFFER_HEADER* cALGORITHM::UpdateDSPCoefs(bool all)
{
    // With setup B active and all true, the hook gets (1, 1, 0).
    return GetUpdateAllBufs(static_cast<int64_t>(m_active_setup), all ? 1 : 0, 0);
}

cALGORITHM::BUFFER_HEADER* cALGORITHM::ResetAudioBuffers() { return nullptr; }

int32_t cALGORITHM::PreScanData(MorvaSoundBuf* /*buffers*/, int32_t /*a*/, int32_t /*b*/, char* /*c*/, char* /*d*/,
                                ExternStruct* /*e*/, sNativeShellInfo* /*info*/)
{
    return 0;
}

int32_t cALGORITHM::Locate(MPAPI_1::LocateInfo* /*info*/, int32_t* /*a*/, int32_t* /*b*/) { return 0; }

size_t cALGORITHM::GetNSProcessSize(ProcessorType /*processor*/, EOSType /*os*/) const noexcept { return 0; }

int32_t cALGORITHM::RetrieveNSProcessCode(ProcessorType /*processor*/, EOSType /*os*/,
                                          char* /*destination*/) const noexcept
{
    return kNotOffered;
}

int32_t cALGORITHM::SetChainerInputsOffset(int32_t /*offset*/, uint32_t /*port*/) { return 0; }

int32_t cALGORITHM::SetChainerOutputsOffset(int32_t /*offset*/, uint32_t /*port*/) { return 0; }

int32_t cALGORITHM::SetChainerSideChainOffset(int32_t /*offset*/, uint32_t /*port*/) { return 0; }

int32_t cALGORITHM::GetEqCurveData(const float* /*frequencies*/, uint32_t /*count*/, float* /*out*/)
{
    return kNotOffered;
}

int32_t cALGORITHM::LoadSetupFromBuffer(int32_t* /*buffer*/, MCFourCC /*code*/, int32_t /*size*/)
{
    return kNotOffered;
}

void cALGORITHM::SetNumCoefs(uint32_t count)
{
    // Both setups are resized and zeroed: earlier coefficients are lost, and pointers from
    // GetPointerToCoef must be fetched again.
    for (auto& c : m_coefs)
        c.assign(count, 0u);
}

uint32_t* cALGORITHM::GetPointerToCoef(uint32_t setup, uint32_t index) noexcept
{
    // The setup is tested first because the second test already indexes m_coefs with it.
    if (setup >= kNumSetups || index >= m_coefs[setup].size())
        return nullptr;
    return &m_coefs[setup][index];
}

cALGORITHM::MSExternalBuffer cALGORITHM::GetExternalBuffer(uint32_t number) const noexcept
{
    MSExternalBuffer buffer;
    // The product is formed in 64 bits and the division drops a partial record: 1000 bytes hold
    // 1000 / 68 = 14 records, with 48 bytes left over. Offset and address keep their zero
    // defaults.
    if (number < kNumExternalBuffers)
        buffer.m_capacity = static_cast<int32_t>(uint64_t{m_external_buffer_words[number]} *
                                                 MPAPI_PROCESS_MEMORY::kWordSize / GetProcessRecordSize());
    return buffer;
}

void cALGORITHM::SetExternalBufferSize(uint32_t number, uint32_t words) noexcept
{
    if (number < kNumExternalBuffers)
        m_external_buffer_words[number] = words;
}

uint32_t cALGORITHM::GetExternalBufferSize(uint32_t number) const noexcept
{
    return number < kNumExternalBuffers ? m_external_buffer_words[number] : 0;
}

int32_t cALGORITHM::WriteEmptyProcessRecord(void* at) noexcept
{
    // The caller must provide at least 68 writable bytes. The returned size lets it step on to the
    // next record.
    std::memset(at, 0, static_cast<size_t>(GetProcessRecordSize()));
    return GetProcessRecordSize();
}

cALGORITHM::BUFFER_HEADER* cALGORITHM::NewBuffer(int32_t kind, uint32_t processId, int32_t memoryType, uint32_t offset,
                                                 uint32_t count, void* address)
{
    BUFFER_HEADER* b = MPAPI_PROCESS_MEMORY::NewBuffer(kind, processId, memoryType, offset, count, address);
    // A request that yields no buffer leaves no journal entry, and the caller gets the null.
    if (b != nullptr)
        m_journal.Record(MPAPI_PROCESS_MEMORY::MSBufferJournalEntry::EEvent::kNew, *b);
    return b;
}

cALGORITHM::BUFFER_HEADER* cALGORITHM::ChainBufs(BUFFER_HEADER* a, BUFFER_HEADER* b) noexcept
{
    return MPAPI_PROCESS_MEMORY::ChainBufs(a, b);
}

void cALGORITHM::SendAndFreeBuffers(BUFFER_HEADER* chain, uint32_t flags, bool freeAfter)
{
    using EEvent = MPAPI_PROCESS_MEMORY::MSBufferJournalEntry::EEvent;
    // The flags go into the journal only; the host call below receives just the chain.
    for (BUFFER_HEADER* b = chain; b != nullptr; b = b->m_next)
        m_journal.Record(EEvent::kSent, *b, flags);
    // A null chain makes no call, so the answer to the last real chain is kept.
    if (chain != nullptr)
        m_process_buffers_answer = CallHost(ProcessCode::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(chain));
    // Without freeAfter the chain still belongs to the caller.
    if (!freeAfter)
        return;
    // Journaled before the release, since the loop reads the very headers that FreeBuffers gives
    // back.
    for (BUFFER_HEADER* b = chain; b != nullptr; b = b->m_next)
        m_journal.Record(EEvent::kFreed, *b);
    MPAPI_PROCESS_MEMORY::FreeBuffers(chain);
}

// --- text commands ---

int32_t cALGORITHM::TextCommand(const char* text, Utils::MCStMemObj* reply)
{
    // Tested first because YAML::Load needs a real C string.
    if (text == nullptr)
        return kTextCommandNoText;
    YAML::Node document;
    try {
        document = YAML::Load(text);
    } catch (const std::exception& e) {
        MORVA_LOG(warning, "text command is not YAML: " << e.what());
        return kYAMLError;
    }
    // Empty text parses without an error into a null node, as does the text "null" or "~", so it
    // is caught here and not above.
    if (!document.IsDefined() || document.IsNull())
        return kTextCommandBadDocument;
    try {
        // Handlers may simply throw. Reading "abc" as an integer raises a YAML::Exception and ends
        // as kTextCommandRejected. That class derives from std::exception, so its catch has to
        // come first, or such input would be reported as kTextCommandFailed.
        return reply != nullptr ? HandleTextCommandWithReply(document, *reply) : HandleTextCommand(document);
    } catch (const YAML::Exception& e) {
        MORVA_LOG(warning, "text command refused: " << e.what());
        return kTextCommandRejected;
    } catch (const std::exception& e) {
        MORVA_LOG(error, "text command failed: " << e.what());
        return kTextCommandFailed;
    } catch (...) {
        MORVA_LOG(error, "text command failed");
        return kTextCommandFailed;
    }
}

int32_t cALGORITHM::HandleTextCommand(const YAML::Node& /*command*/) { return 0; }

Preset::CPresetsManager* cALGORITHM::GetPresetsManager() noexcept
{
    // A failed allocation leaves the pointer empty, so the next call tries again.
    if (!m_presets_manager)
        m_presets_manager.reset(new (std::nothrow) Preset::CPresetsManager());
    return m_presets_manager.get();
}

int32_t cALGORITHM::HandleTextCommandWithReply(const YAML::Node& command, Utils::MCStMemObj& /*reply*/)
{
    // The reply stays untouched, so an algorithm that overrides only HandleTextCommand serves both
    // kinds of call.
    return HandleTextCommand(command);
}

// --- GUIs ---

CStandardGUI_X* cALGORITHM::GetGUIPtr(const char* name) const
{
    // The map lookup would build a std::string from the pointer, which is undefined for null.
    if (name == nullptr)
        return nullptr;
    const auto it = m_guis.find(name);
    return it == m_guis.end() ? nullptr : it->second.get();
}

void cALGORITHM::SetGUIPointer(const char* name, CStandardGUI_X* gui)
{
    // This has to be checked on the raw pointer: wrapping a GUI that the map already owns would
    // give it two owners and destroy it twice. Only this one name is looked at, so a GUI must not
    // be registered under a second name.
    const auto it = name != nullptr ? m_guis.find(name) : m_guis.end();
    if (it != m_guis.end() && it->second.get() == gui)
        return;  // already registered under that name
    SetGUIPointer(name, std::unique_ptr<CStandardGUI_X>(gui));
}

void cALGORITHM::SetGUIPointer(const char* name, std::unique_ptr<CStandardGUI_X> gui)
{
    if (name == nullptr)
        return;  // gui goes with the argument
    // Holds the displaced GUI until the function returns. Its destructor then runs with the map
    // already updated, and a lookup from there finds the new GUI or none, not the dying one.
    std::unique_ptr<CStandardGUI_X> previous;
    if (gui == nullptr) {
        if (const auto it = m_guis.find(name); it != m_guis.end()) {
            previous = std::move(it->second);
            m_guis.erase(it);
        }
        return;
    }
    // Creates an empty slot for a new name; previous then ends up null and nothing is destroyed.
    std::unique_ptr<CStandardGUI_X>& slot = m_guis[name];
    if (slot.get() == gui.get()) {
        (void)gui.release();  // the same object twice: one owner
        return;
    }
    previous = std::exchange(slot, std::move(gui));
}

void cALGORITHM::DisposeGuiAndRemoveFromMap(const char* name)
{
    if (name == nullptr)
        return;
    const auto it = m_guis.find(name);
    if (it == m_guis.end())
        return;
    // Out of the map before it is destroyed.
    const std::unique_ptr<CStandardGUI_X> gui = std::move(it->second);
    m_guis.erase(it);
}

void cALGORITHM::DestroyGUIs() noexcept
{
    std::map<std::string, std::unique_ptr<CStandardGUI_X>> guis;
    // The registry is empty before the first GUI is destroyed, so lookups from a GUI destructor
    // give null, and a removal from there cannot disturb the loop, which works on the local map.
    guis.swap(m_guis);
    while (!guis.empty())
        guis.erase(guis.begin());
}

std::vector<std::string> cALGORITHM::GetGUINames() const
{
    // The names are copies in the map's sorted order, so the caller may remove GUIs while going
    // through them.
    std::vector<std::string> names;
    for (const auto& [name, gui] : m_guis)
        names.push_back(name);
    return names;
}

std::unique_ptr<CDrawable> cALGORITHM::CreateCustomControl(CStandardGUI_X* /*parent*/, const char* /*type*/)
{
    return nullptr;
}

CStandardGUI_X* cALGORITHM::CreateGUI(MTResContainerType* guiResources, const char* name)
{
    // The caller takes ownership; CreateGuiAndAddToMap wraps the pointer at once.
    return new X_CStandardGUI_SubViews(guiResources, name);
}

int32_t cALGORITHM::CreateGuiAndAddToMap(MTResContainerType* guiResources, const char* name, const char* resType,
                                         uint16_t resId)
{
    if (name == nullptr)
        return kBadArgument;
    std::unique_ptr<CStandardGUI_X> gui(CreateGUI(guiResources, name));
    if (gui == nullptr)
        return kBadArgument;
    gui->SetName(name);
    const int32_t r = gui->InitGui(this, MCResKey(resType, resId));
    // The new GUI is destroyed on this return and was never registered; one already under that
    // name stays in place.
    if (r != 0)
        return r;
    (void)gui->FinishCreate();
    // Taken before the move, which leaves gui empty.
    CStandardGUI_X* registered = gui.get();
    SetGUIPointer(name, std::move(gui));
    // An error from the hook is returned, but the GUI stays registered.
    return OnGUICreated(registered);
}

int32_t cALGORITHM::DisposeAdditionalGUIs()
{
    for (auto it = m_guis.begin(); it != m_guis.end();) {
        if (it->first == kPrimaryGUIName) {
            ++it;
            continue;
        }
        const std::unique_ptr<CStandardGUI_X> gui = std::move(it->second);
        // The iterator has already moved on when the GUI is destroyed at the end of this pass.
        it = m_guis.erase(it);
    }
    return 0;
}

// --- graph data ---

int32_t cALGORITHM::GetGraphDataAsGraphicStream(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (!m_params[i].m_graph)
            continue;
        const int32_t r = m_params[i].m_graph->GetGraphDataAsGraphicStream(writer);
        // Stops at the first failure; what earlier controls wrote stays in the writer.
        if (r != 0)
            return r;
    }
    return 0;
}

int32_t cALGORITHM::GetGraphDataAsGraphicStreamForControl(size_t control, mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // The base ignores the sub-index. Passing through the virtual three-argument form lets one
    // override serve this call and GetGraphDataAsGraphicStreamAll.
    return GetGraphDataAsGraphicStreamForControl(control, writer, static_cast<size_t>(-1));
}

int32_t cALGORITHM::GetGraphDataAsGraphicStreamForControl(size_t control, mvGS::MCGraphicStreamBinaryWriter& writer,
                                                          size_t /*subIndex*/)
{
    if (!IsValidParam(control))
        return kParamOutOfRange;
    // A control without a graph is a success that writes nothing.
    if (!m_params[control].m_graph)
        return 0;
    return m_params[control].m_graph->GetGraphDataAsGraphicStream(writer);
}

int32_t cALGORITHM::GetGraphDataAsGraphicStreamAll(size_t control, mvGS::MCGraphicStreamBinaryWriter& writer)
{
    return GetGraphDataAsGraphicStreamForControl(control, writer, static_cast<size_t>(-1));
}

// --- defaults ---

MCLinkGroups* cALGORITHM::CreateLinkGroups()
{
    try {
        // The groups hold a reference to the control vector itself, so controls added later are
        // seen. A repeated call destroys the earlier groups, and pointers to them with it; if
        // memory runs out, the earlier groups stay although null is returned.
        m_link_groups = std::make_unique<MCLinkGroups>(m_params, m_plugin_setup);
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "link groups not made: " << e.what());
        return nullptr;
    }
    return m_link_groups.get();
}

bool cALGORITHM::IsLinkGroupsEnabled() { return m_link_groups != nullptr && m_link_groups->IsEnabled(); }

void cALGORITHM::SetLinkGroupsEnabled(bool enabled)
{
    // Ignored until CreateLinkGroups has run, and new groups start disabled, so the flag has to be
    // set after that call.
    if (m_link_groups != nullptr)
        m_link_groups->SetEnabled(enabled);
}

int32_t cALGORITHM::DoIdle(int16_t /*argument*/) { return DoPeriodicTasks(0, 0, 0); }

// --- free plug-in information functions ---

namespace {
cALGORITHM* AlgOf(PluginInstance& instance) noexcept { return instance.m_algorithm; }
}  // namespace

// Function and method share one name, so a single argument names both. For the getters the type
// includes the reference, which lets the method write straight into the caller's variable; without
// an algorithm that variable is left as it was.
#define MORVA_FORWARD_INFO(name, type)                                                  \
    int32_t name(PluginInstance& instance, uint32_t id, type value, int64_t index)      \
    {                                                                                   \
        cALGORITHM* alg = AlgOf(instance);                                              \
        return alg != nullptr ? alg->name(id, value, index) : cALGORITHM::kBadArgument; \
    }

MORVA_FORWARD_INFO(GetPluginInfo_uint32_t, uint32_t&)
MORVA_FORWARD_INFO(GetPluginInfo_int32_t, int32_t&)
MORVA_FORWARD_INFO(GetPluginInfo_size_t, size_t&)
MORVA_FORWARD_INFO(GetPluginInfo_double, double&)
MORVA_FORWARD_INFO(GetPluginInfo_bool, bool&)
MORVA_FORWARD_INFO(GetPluginInfo_struct, void*)
MORVA_FORWARD_INFO(GetPluginInfo_MCFixedString, MCFixedStringBase&)
MORVA_FORWARD_INFO(SetPluginInfo_bool, bool)
MORVA_FORWARD_INFO(SetPluginInfo_c_str, const char*)
MORVA_FORWARD_INFO(SetPluginInfo_int32_t, int32_t)
MORVA_FORWARD_INFO(SetPluginInfo_uint32_t, uint32_t)
MORVA_FORWARD_INFO(SetPluginInfo_struct, void*)

#undef MORVA_FORWARD_INFO

}  // namespace mvMorvaV14_0_83_84
