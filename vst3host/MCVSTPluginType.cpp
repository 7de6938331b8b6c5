// The VST3 element type and instance, their registration from the scan, presets and editor window.

#include "vst3host/MCVSTPluginType.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "chainer/MatrixChainerALG.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCPluginScanner.h"
#include "platform/morvalib/ProcessCode.h"
#include "slots/ChunkDataStruct.h"
#include "vst3host/MCVSTScan.h"
#include "vst3host/MCVSTState.h"

namespace mv = mvMorvaV14_0_83_84;
namespace fs = std::filesystem;
using mvVSTKit::MCVSTChannelBuffer;
using mvVSTKit::MCVSTPlugin;

namespace {

constexpr int32_t kVST3CategoryCode = 15;
constexpr uint32_t kMaxSampleRate = 196000;
// Channels one VST3 slot may use each way; more are not fed.
constexpr int32_t kMaxElementChannels = 64;
// A plug-in that claims more parameters is described only this far.
constexpr int32_t kMaxDescribedParams = 4096;

// The coefficient block in words: a header with the plug-in's address in words 0 and 1 and the two
// counts in words 2 and 3, then one channel number per input and per output.
constexpr int32_t BlockWords(int32_t inputs, int32_t outputs)
{
    return MCVSTPluginInstance::kBlockHeaderWords + inputs + outputs;
}

// process thread. The coefficient block names the hosted object and the
// chainer channels; the kit gets a compact table of just those channels.
extern "C" void VST3ElementProcess(const mv::ProcessCode::MSProcessCall* call)
{
    if (call == nullptr || call->coefs == nullptr || call->numCoefs < MCVSTPluginInstance::kBlockHeaderWords)
        return;
    MCVSTPlugin* plugin = nullptr;
    std::memcpy(&plugin, call->coefs, sizeof plugin);
    int32_t numIn = 0, numOut = 0;
    std::memcpy(&numIn, call->coefs + 2, 4);
    std::memcpy(&numOut, call->coefs + 3, 4);
    // ReleaseChild zeroes the address, so null means an element on its way out. The other tests
    // keep the counts within the fixed arrays below and within the words delivered; a refused
    // block leaves the outputs untouched.
    if (plugin == nullptr || numIn < 0 || numOut < 0 || numIn > kMaxElementChannels || numOut > kMaxElementChannels ||
        uint64_t{call->numCoefs} < uint64_t(MCVSTPluginInstance::kBlockHeaderWords) + uint64_t(numIn + numOut))
        return;
    // The kit reads the inputs, then one index per side-chain channel of the
    // plug-in's own count (silent here: the chainer's side chain comes among
    // the inputs), then the outputs.
    const int32_t aux = std::clamp(mvVSTKit::GetAuxInputChannelCount(plugin), 0, kMaxElementChannels);
    MCVSTChannelBuffer table[2 * kMaxElementChannels + 1];
    uint8_t state[mvVSTKit::kStateChannelsAt + 4 * (3 * kMaxElementChannels + 1)];
    std::memcpy(state + mvVSTKit::kStatePluginAt, &plugin, sizeof plugin);
    // A channel number that is negative or beyond the chainer's count becomes a null buffer
    // instead of a read outside call->channels.
    auto channelAt = [call](int32_t word) {
        int32_t channel = -1;
        std::memcpy(&channel, call->coefs + MCVSTPluginInstance::kBlockHeaderWords + word, 4);
        return channel >= 0 && static_cast<uint32_t>(channel) < call->numChannels ? call->channels[channel] : nullptr;
    };
    int32_t at = 0;
    auto index = [&state, &at](int32_t k) { std::memcpy(state + mvVSTKit::kStateChannelsAt + 4 * at++, &k, 4); };
    for (int32_t k = 0; k < numIn; ++k) {
        table[k] = MCVSTChannelBuffer{channelAt(k), 1};
        index(k);
    }
    // The silent entry that the side-chain indices share. With 2 inputs, an aux of 2 and 2
    // outputs, the table holds input, input, null, output, output and the indices read 0, 1, 2, 2,
    // 3, 4.
    table[numIn] = MCVSTChannelBuffer{nullptr, 1};
    for (int32_t a = 0; a < aux; ++a)
        index(numIn);
    for (int32_t j = 0; j < numOut; ++j) {
        table[numIn + 1 + j] = MCVSTChannelBuffer{channelAt(numIn + j), 1};
        index(numIn + 1 + j);
    }
    // The host's transport as the kit reads it. Its channel count is not the
    // plug-in's side-chain count, so the kit reads the side-chain indices
    // written above.
    mvVSTKit::MCHostTransportInfo transport;
    const mvVSTKit::MCHostTransportInfo* given = nullptr;
    if (const mv::ProcessCode::MSHostTransport* t = call->transport) {
        transport.m_sample_rate = t->m_sample_rate;
        transport.m_sample_position = t->m_sample_position;
        // No side-chain count equals -1, so MCVSTPlugin::Process steps over the `aux` indices to
        // find the outputs. A null transport makes it do the same, which keeps one layout for both
        // cases.
        transport.m_channel_count = -1;
        transport.m_cycle_start = t->m_cycle_start;
        transport.m_cycle_end = t->m_cycle_end;
        transport.m_flags = t->m_flags;
        transport.m_tempo = t->m_tempo;
        transport.m_time_sig_numerator = t->m_time_sig_numerator;
        transport.m_time_sig_denominator = t->m_time_sig_denominator;
        transport.m_position_quarters = t->m_position_quarters;
        transport.m_bar_offset_quarters = t->m_bar_offset_quarters;
        given = &transport;
    }
    mvVSTKit::Process(plugin, table, numIn, static_cast<int32_t>(call->frames), numOut, state, given);
}

CChainerElementType* MakeVST3Type(const mv::MorvaComponentInfo& info, mv::ExecCallBackType hostCallback, int64_t refcon)
{
    // An exception must not leave this factory function: it ends as a log entry and a null. A type
    // whose Init fails is freed by the unique_ptr.
    try {
        auto type = std::make_unique<MCVSTPluginType>();
        if (type->Init(info, hostCallback, refcon) == 0)
            return type.release();
    } catch (...) {
        MORVA_LOG(error, "VST3 type not made: unknown exception");
    }
    return nullptr;
}

void ScanBundle(const char* bundlePath, mv::MCMorvaComponentInfoList& list)
{
    mvVSTKit::ScanBundleIntoList(bundlePath, list);
}

// Undoes the bundle scanner's registration when this module unloads: the
// framework library outlives it.
struct BundleScannerRegistration {
    ~BundleScannerRegistration()
    {
        // Setting null is how the current scanner is learned here; if another one has taken over
        // since, it is put back.
        const mv::MSC::VST3BundleScanFunc previous = mv::MSC::SetVST3BundleScanner(nullptr);
        if (previous != &ScanBundle)
            mv::MSC::SetVST3BundleScanner(previous);
    }
};

}  // namespace

void RegisterVST3Elements() noexcept
{
    // The function-local static is built on the first call and destroyed at unload, which is when
    // the scanner is taken out again. Later calls only set the same two pointers.
    static BundleScannerRegistration registration;
    SetVST3PluginTypeFactory(&MakeVST3Type);
    mv::MSC::SetVST3BundleScanner(&ScanBundle);
}

// ---- type ----

int32_t MCVSTPluginType::Init(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon)
{
    return ComputeComponentDetails(info, hostCallback, refcon);
}

int32_t MCVSTPluginType::ComputeComponentDetails(const MorvaComponentInfo& info, ExecCallBackType, int64_t)
{
    try {
        MCComponentDetailsChainer& details = GetDetails();
        details.GetComponentInfo() = info;
        const uint32_t code = info.m_component_code;
        // The second-lowest byte of the code is a digit, the number of side-chain inputs, and the
        // lowest a letter for the layout. A code ending in "1S" has 2 main inputs, 1 side-chain
        // input and 2 outputs, "0M" has 1 in and 1 out, "0X" 1 in and 2 out.
        const int32_t d = static_cast<int32_t>((code >> 8) & 0xFF) - '0';
        const char letter = static_cast<char>(code & 0xFF);
        if (d < 0 || d > 9 || (letter != 'S' && letter != 'M' && letter != 'X'))
            return -1;
        SDSPReqRes& request = GetDSPResourcesReqForUpdate();
        request.NumInputs = letter == 'S' ? d + 2 : d + 1;
        request.NumSideChainInputs = d;
        request.NumOutputs = letter == 'M' ? 1 : 2;
        request.procSpec = {1, 1};
        request.internalX = 0;
        // Counts the side-chain inputs even though WriteCoefficients leaves them out while
        // unconnected: "1S" asks for the header plus 5 words.
        request.internalY = BlockWords(request.NumInputs, request.NumOutputs);
        request.internalP = 0;
        request.externalBuffersNum = 0;
        request.MaxSampleRate = static_cast<int32_t>(kMaxSampleRate);
        std::vector<int32_t> codes{kVST3CategoryCode};
        mvVSTKit::SubCategoriesToCategoryCodes(MCPluginUniqueID(info), codes);
        CategoryList list;
        for (int32_t c : codes)
            list.push_back(mv::PlugInCategory_type{static_cast<uint32_t>(c)});
        details.SetCategoryCodes(std::move(list));
        details.SetMaxSampleRate(kMaxSampleRate);
        details.StampModuleTime(kProbeSampleRate);
        return 0;
    } catch (int code) {
        MORVA_LOG(error, "VST3 details not read: code " << code);
        return code;
    }
}

CElementInstance* MCVSTPluginType::CreateInstance(intptr_t a1, intptr_t a2)
{
    try {
        CElementInstance* made = CreateElementInstance<MCVSTPluginInstance>(this, a1, a2);
        // An object can exist without counting as created. It is deleted here, so the caller gets
        // a created instance or null.
        if (made != nullptr && !made->IsInstanceCreated()) {
            delete made;
            return nullptr;
        }
        return made;
    } catch (...) {
        MORVA_LOG(error, "VST3 instance not made: unknown exception");
        return nullptr;
    }
}

// ---- instance ----

MCVSTPluginInstance::~MCVSTPluginInstance() { ReleaseChild(); }

void MCVSTPluginInstance::ReleaseChild()
{
    if (!m_plugin)
        return;
    // The chainer has sent the records without this element and the process
    // side has let go of the old ones before an element is destroyed; the
    // block still loses its address first.
    if (!m_image.empty()) {
        // The address fills the first two words, and only those are sent. VST3ElementProcess
        // returns at once when it reads zero there, before it touches the plug-in.
        std::memset(m_image.data(), 0, std::min<size_t>(m_image.size(), 8));
        HandOver(SendWords(2));
    }
    if (mvVSTKit::IsEditorOpen(m_plugin.get()))
        mvVSTKit::CloseEditor(m_plugin.get());
    m_plugin.reset();
}

int32_t MCVSTPluginInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CMemoryManagedElementInstance::Init(type, a1, a2);
    if (type == nullptr)
        return -1;
    // Filled in even when the base failed, because ReadPresetList takes vendor and name from it.
    // The preset list is read whether or not a plug-in could be made.
    m_info = type->GetComponentInfo();
    int32_t result = -1;
    if (rc == 0) {
        m_plugin.reset(mvVSTKit::CreatePlugin(m_info));
        result = m_plugin ? 0 : -1;
    }
    ReadPresetList();
    return result;
}

// This function decodes the block that WriteCoefficients writes, so a change of layout has to be
// made in both.
void* MCVSTPluginInstance::LoadProcessFunction() { return reinterpret_cast<void*>(&VST3ElementProcess); }

uint32_t MCVSTPluginInstance::GetMaxSampleRate()
{
    return m_dsp_req_res.MaxSampleRate > 0 ? static_cast<uint32_t>(m_dsp_req_res.MaxSampleRate) : kMaxSampleRate;
}

int32_t MCVSTPluginInstance::InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t rate, void* extra)
{
    m_sample_rate = rate;
    return CMatrixUtilityFuncInstance::InitAlgToHardware(callback, refcon, rate, extra);
}

int32_t MCVSTPluginInstance::ReadChildFlags()
{
    const int32_t rc = CMatrixUtilityFuncInstance::ReadChildFlags();
    if (!m_plugin)
        return mvVSTKit::kKitNoObject;
    // Only the main inputs are announced, not the side chain. A plug-in that cannot be prepared is
    // dropped, and the kit's code is returned in place of the base's.
    const int32_t prepared =
        mvVSTKit::PrepareProcessing(m_plugin.get(), m_sample_rate, 512, static_cast<int32_t>(GetNumMainInputs()),
                                    static_cast<int32_t>(GetNumOutputs()));
    if (prepared != mvVSTKit::kKitOk) {
        m_plugin.reset();
        return prepared;
    }
    // Described once, so that the plug-in's own edits are known by index.
    const int32_t count = mvVSTKit::GetParamCount(m_plugin.get());
    // The record itself is thrown away; the call matters for the id map and the bypass parameter
    // that MCVSTPlugin::FillParamInfo stores. Parameters from index 4096 on get no entry from this
    // loop.
    for (int32_t i = 0; i < count && i < kMaxDescribedParams; ++i) {
        mvVSTKit::MCControlDescription d;
        d.m_index = i;
        mvVSTKit::FillParamInfo(m_plugin.get(), d);
    }
    return rc;
}

int32_t MCVSTPluginInstance::InitAlg()
{
    BUFFER_HEADER* descriptor = nullptr;
    UpdateAlgBuf(&descriptor);
    HandOver(reinterpret_cast<intptr_t>(descriptor));
    return 0;
}

intptr_t MCVSTPluginInstance::WriteCoefficients(bool send)
{
    // A side chain counts only while connected: 2 main inputs, 1 side-chain input and 2 outputs
    // make the header plus 5 words, or plus 4 without it. The block carries its own counts, so the
    // process side follows.
    const int32_t numIn = static_cast<int32_t>(IsSideChainConnected() ? GetNumInputs() : GetNumMainInputs());
    const int32_t numOut = static_cast<int32_t>(GetNumOutputs());
    const uint32_t words = static_cast<uint32_t>(kBlockHeaderWords + numIn + numOut);
    // The image grows but does not shrink. Old words can remain behind the current ones, but
    // SendWords is given the current count.
    if (m_image.size() < size_t{words} * m_word_size)
        m_image.assign(size_t{words} * m_word_size, 0);
    MCVSTPlugin* plugin = m_plugin.get();
    // The address travels as two 32-bit halves, and the process side copies the same bytes back
    // into a pointer. Without a plug-in both halves are zero and its blocks do nothing.
    uint32_t halves[2] = {0, 0};
    std::memcpy(halves, &plugin, sizeof plugin);
    PutInteger(0, static_cast<int32_t>(halves[0]));
    PutInteger(1, static_cast<int32_t>(halves[1]));
    PutInteger(2, numIn);
    PutInteger(3, numOut);
    for (int32_t i = 0; i < numIn; ++i)
        PutInteger(static_cast<uint32_t>(kBlockHeaderWords + i), GetInputChannel(static_cast<uint32_t>(i)));
    for (int32_t j = 0; j < numOut; ++j)
        PutInteger(static_cast<uint32_t>(kBlockHeaderWords + numIn + j), GetOutputChannel(static_cast<uint32_t>(j)));
    return send ? SendWords(words) : 0;
}

int32_t MCVSTPluginInstance::ChangeSampleRate(int32_t rate)
{
    // Kept even when the plug-in is not prepared yet and refuses the change, since ReadChildFlags
    // prepares it with this value later.
    m_sample_rate = rate;
    return mvVSTKit::SetSampleRate(m_plugin.get(), static_cast<double>(rate));
}

int32_t MCVSTPluginInstance::GetThroughDelay() { return mvVSTKit::GetLatency(m_plugin.get()); }

bool MCVSTPluginInstance::IsGlobalBypass() { return mvVSTKit::GetBypass(m_plugin.get()); }

int32_t MCVSTPluginInstance::SetBypass(uint8_t bypass, uint8_t force)
{
    m_bypass = bypass;
    mvVSTKit::SetBypass(m_plugin.get(), bypass != 0 || force != 0);
    return 0;
}

int32_t MCVSTPluginInstance::ProcessMidi(mv::mvMIDI::MorvaMidiEvent& event)
{
    return mvVSTKit::ProcessMidiEvent(m_plugin.get(), event);
}

void MCVSTPluginInstance::SetMemoryObject(MCCallBackCommon* callback)
{
    CMatrixUtilityFuncInstance::SetMemoryObject(callback);
    mvVSTKit::SetHostCallback(m_plugin.get(), m_callback);
}

int32_t MCVSTPluginInstance::DoIdleAlg()
{
    // A restart asked for off the main thread waits for this call, and so do the parameter changes
    // the plug-in puts out.
    mvVSTKit::Idle(m_plugin.get());
    return 0;
}

// ---- parameters ----

int32_t MCVSTPluginInstance::GetParamCount(uint32_t* out)
{
    const int32_t n = mvVSTKit::GetParamCount(m_plugin.get());
    if (out != nullptr)
        *out = static_cast<uint32_t>(std::max(n, 0));
    return 0;
}

int32_t MCVSTPluginInstance::TranslateController(uint32_t index, double value, char* text, int32_t size)
{
    if (text == nullptr || size <= 0)
        return 0;
    text[0] = '\0';
    mv::MCFixedString<127> out;
    mvVSTKit::GetParamValueText(m_plugin.get(), static_cast<int32_t>(index), value, out);
    out.CopyToBuffer(static_cast<size_t>(size), text);
    return 0;
}

int32_t MCVSTPluginInstance::SetControllerValue(uint32_t index, double value)
{
    mvVSTKit::SetParamValue(m_plugin.get(), static_cast<int32_t>(index), value);
    return 0;
}

int32_t MCVSTPluginInstance::SetControllerValueFromText(uint32_t index, const char* text, bool* changed)
{
    mvVSTKit::SetParamValueFromText(m_plugin.get(), static_cast<int32_t>(index), text);
    if (changed != nullptr)
        *changed = true;
    return 0;
}

int32_t MCVSTPluginInstance::TranslateTextToControlState(int32_t control, const char* text, double* state)
{
    // Starts at 0 because TextToParamValue can succeed without writing it, which happens when the
    // converted value is negative.
    double steps = 0.0;
    if (mvVSTKit::TextToParamValue(m_plugin.get(), control, text, steps) == 0)
        return 0;
    if (state != nullptr)
        *state = steps;
    return 1;
}

int32_t MCVSTPluginInstance::GetParamValueString(int32_t param, MCFixedStringBase& text)
{
    mvVSTKit::GetParamValueString(m_plugin.get(), param, text);
    return 0;
}

int32_t MCVSTPluginInstance::SetAutomationRefCons(int32_t control, int64_t a, int64_t)
{
    mvVSTKit::SetAutomationRefCon(m_plugin.get(), control, static_cast<int32_t>(a));
    return 0;
}

// ---- state ----

int32_t MCVSTPluginInstance::GetPresetChunk(ChunkDataStruct& record)
{
    if (m_preset_index >= 0 && static_cast<size_t>(m_preset_index) < m_presets.size())
        record.fPresetName = PresetName(static_cast<size_t>(m_preset_index)).c_str();
    return mvVSTKit::GetState(m_plugin.get(), record.fChunk);
}

int32_t MCVSTPluginInstance::SetPresetChunk(const ChunkDataStruct& record, uint8_t)
{
    // The name only marks which preset is current; no preset file is read, since the settings come
    // from the record's chunk. The first match wins, and without one the earlier index stays.
    if (!m_presets.empty() && !record.fPresetName.IsEmpty()) {
        for (size_t i = 0; i < m_presets.size(); ++i)
            if (PresetName(i) == record.fPresetName.c_str()) {
                m_preset_index = static_cast<int32_t>(i);
                break;
            }
    }
    SetBypass(record.fBypass, 0);
    return mvVSTKit::SetState(m_plugin.get(), record.fChunk);
}

// ---- editor ----

int32_t MCVSTPluginInstance::GetViewRect(mv::MURect<short>* rect)
{
    mvVSTKit::MCViewRect16 r;
    const int32_t rc = mvVSTKit::GetViewRect(m_plugin.get(), r);
    const mv::MURect<short> now(r.m_top, r.m_left, r.m_bottom, r.m_right);
    // The last rectangle is remembered, so a difference on any edge raises the flag and asking
    // again with the same rectangle does not.
    if (now.top != m_view_rect.top || now.left != m_view_rect.left || now.bottom != m_view_rect.bottom ||
        now.right != m_view_rect.right) {
        m_view_rect = now;
        m_view_size_changed = true;
    }
    if (rect != nullptr)
        *rect = now;
    return rc;
}

bool MCVSTPluginInstance::TakeViewSizeChanged()
{
    // Reading clears the flag, so several changes between two calls are reported as one.
    const bool changed = m_view_size_changed;
    m_view_size_changed = false;
    return changed;
}

bool MCVSTPluginInstance::IsWindowOpen() const { return mvVSTKit::IsEditorOpen(m_plugin.get()); }

int32_t MCVSTPluginInstance::OpenWindow(MSPluginView* view, int32_t)
{
    // An open editor is closed before the view is tested, so a null view still closes it and then
    // returns -1.
    if (mvVSTKit::IsEditorOpen(m_plugin.get()))
        mvVSTKit::CloseEditor(m_plugin.get());
    if (view == nullptr)
        return -1;
    const int32_t rc = mvVSTKit::OpenEditor(m_plugin.get(), reinterpret_cast<intptr_t>(view));
    m_window_open = rc == 0 ? 1 : 0;
    return rc;
}

int32_t MCVSTPluginInstance::DeactivateWindow()
{
    mvVSTKit::CloseEditor(m_plugin.get());
    return CMatrixUtilityFuncInstance::DeactivateWindow();
}

// ---- presets ----

std::string MCVSTPluginInstance::EscapePathComponent(const std::string& text)
{
    // Turns any text into a single folder name, so a vendor cannot add or climb levels: "a/b"
    // becomes "a_b", ".." becomes "__", ".x.y" becomes "_x.y" and an empty text "_".
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(c == '/' || c == '\\' || c == '\0' ? '_' : c);
    // No leading dot: neither "." nor ".." nor a hidden name.
    for (char& c : out) {
        if (c != '.')
            break;
        c = '_';
    }
    return out.empty() ? std::string("_") : out;
}

fs::path MCVSTPluginInstance::PresetFolder(const std::string& vendor, const std::string& name)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return {};
    // The escaping matters to the / operator as well: a right-hand side that began with a slash
    // would replace everything to its left.
    return fs::path(home) / ".vst3" / "presets" / EscapePathComponent(vendor) / EscapePathComponent(name);
}

void MCVSTPluginInstance::ReadPresetList()
{
    m_presets.clear();
    try {
        char vendor[256], name[256];
        m_info.GetManufacturerName(vendor, sizeof vendor);
        m_info.GetPluginName(name, sizeof name);
        const fs::path folder = PresetFolder(vendor, name);
        if (folder.empty())
            return;
        std::error_code ec;
        // Resolving the folder's own links makes the parent comparison below exact. The call fails
        // when the folder does not exist, which is no error here: the list just stays empty.
        const fs::path root = fs::canonical(folder, ec);
        if (ec)
            return;
        m_preset_root = root;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fileError;
            if (!it->is_regular_file(fileError))
                continue;
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext != ".vstpreset")
                continue;
            // A link that leads out of the folder is not one of its presets.
            const fs::path target = fs::canonical(it->path(), fileError);
            if (fileError || target.parent_path() != root)
                continue;
            // The path as found is kept, so a link shows its own name; LoadPresetByIndex resolves
            // it again before use.
            m_presets.push_back(it->path());
        }
        // Directory order is unspecified, yet the position in this list serves as the preset's
        // index elsewhere, so it is fixed by sorting. Character codes decide: "Zoo" comes before
        // "alpha".
        std::sort(m_presets.begin(), m_presets.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    } catch (...) {
        MORVA_LOG(error, "VST3 presets not listed: unknown exception");
        m_presets.clear();
    }
}

std::string MCVSTPluginInstance::PresetName(size_t index) const
{
    // The index must be valid, as nothing checks it here. Only the last extension goes:
    // "Lead.v2.vstpreset" becomes "Lead.v2".
    std::string base = m_presets[index].stem().string();
    return base.size() > 127 ? base.substr(0, 127) : base;
}

bool MCVSTPluginInstance::GetCurrentPresetName(MCFixedStringBase& name) const
{
    // `name` is written only when a preset is current, while the result tells whether there are
    // presets at all.
    if (m_preset_index >= 0 && static_cast<size_t>(m_preset_index) < m_presets.size())
        name.Assign(PresetName(static_cast<size_t>(m_preset_index)).c_str());
    return !m_presets.empty();
}

int32_t MCVSTPluginInstance::LoadPresetByIndex(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_presets.size())
        return mvVSTKit::kKitFailed;
    // Moved before the file is checked, so a preset that fails to load still becomes the current
    // one and StepPreset goes on from there instead of trying the same file again.
    m_preset_index = index;
    // What the name leads to now, and only when it still lies in the folder.
    std::error_code ec;
    const fs::path target = fs::canonical(m_presets[static_cast<size_t>(index)], ec);
    if (ec || target.parent_path() != m_preset_root || !fs::is_regular_file(target, ec))
        return mvVSTKit::kKitFailed;
    return mvVSTKit::LoadPresetFile(m_plugin.get(), target.c_str());
}

int32_t MCVSTPluginInstance::ShowPresetMenu(mv::PluginViewManager::MCPopupMenu*& menu)
{
    namespace pvm = mv::PluginViewManager;
    if (menu == nullptr && pvm::CreatePopupMenu(&menu, pvm::MCMenuCreationOptions(14.0f)) != 0)
        return -1;
    for (size_t i = 0; i < m_presets.size(); ++i) {
        pvm::MCMenuItemInfo item;
        item.m_text = PresetName(i).c_str();
        // The id has 16 bits and stops at 65534, while the user data keeps the full index: preset
        // 70000 gets id 65534 and user data 70000.
        item.m_command_id = static_cast<uint16_t>(std::min<size_t>(i, 65534));
        item.SetUserData(i);
        item.m_flags = 16 | (static_cast<int32_t>(i) == m_preset_index ? 8 : 0);
        pvm::AddMenuItem(menu, item);
    }
    return 0;
}

double MCVSTPluginInstance::GetGainReductionFactor()
{
    // Decibels to an amplitude factor, 10^(dB / 20): 0 dB gives 1.0 and -6 dB about 0.5.
    return std::pow(10.0, mvVSTKit::GetGainReductionDb(m_plugin.get()) * 0.05);
}

int32_t MCVSTPluginInstance::StepPreset(bool up, MCFixedStringBase& name)
{
    // Nothing to step through: nothing is chosen or loaded.
    if (m_presets.empty())
        return 0;
    const int32_t size = static_cast<int32_t>(m_presets.size());
    // Wraps at both ends. With 3 presets, up from 2 gives 3 and then 0, and down from 0 gives -1
    // and then 2. From an index of -1, up gives 0 and down gives 2.
    int32_t next = m_preset_index + (up ? 1 : -1);
    if (next < 0)
        next = size - 1;
    next %= size;
    // Filled in before the load, so the caller has the name even when loading fails.
    name.Assign(PresetName(static_cast<size_t>(next)).c_str());
    return LoadPresetByIndex(next);
}
