// A shell module of the older interface holding two components ("Older A",
// sub-code 'OldA', and "Older B", 'OldB'), built into variants (compile
// definitions):
//   OLDER_NO_API3       no MP_PluginAPI3, and no MP_MPAPI_1_UpdateAlg,
//                       MP_MPAPI_1_UpdateAlgBuf or MP_MPAPI_1_ForceDoIdle
//   OLDER_BAD           answers badly: texts that fill their buffers without a
//                       NUL, a 64-character meter name, stem counts of 133 and
//                       more, an external-buffer count of 2^32 - 1, and a
//                       'PmRq' record whose count outgrows its array
//   OLDER_INIT_FAILS    MP_MPAPI_1_InitializeDLL answers -1
//
// Every call is written to a journal of the module that tests read through
// the ChildTest_* functions, as the family children do; tests can also make
// an export fail or throw ("fail:<export>", "throw:<export>"), set answers and
// call the host back. Memory blocks handed out are counted, and so are the
// blocks that come back through MP_MPAPI_1_FreeMemObject.
//
// An instance handle is the address of the instance's state; handles are
// checked against the live instances. The journal, the behaviours and the
// block accounting are shared and locked.

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/MCFourCC.h"
#include "platform/morvalib/MPAPI_1Exports.h"
#include "platform/morvalib/MTNativeDLLRefType.h"
#include "platform/morvalib/ProcessCode.h"

using namespace mvMorvaV14_0_83_84;
using json = nlohmann::json;

#define OLDER_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kNotSupported = -25;
constexpr int32_t kNoInstance = -1;
constexpr int32_t kBadArgument = -2;
constexpr int32_t kNoValueForName = -29;

constexpr uint32_t Code(const char (&c)[5]) { return MCFourCC(c).Code(); }

#ifdef OLDER_BAD
constexpr bool kBad = true;
#else
constexpr bool kBad = false;
#endif

struct Component {
    const char* name;
    uint32_t sub_code;
    uint32_t creation_value;
    uint32_t type_code;
};
constexpr Component kComponents[] = {{"Older A", Code("OldA"), 0, Code("mxNT")},
                                     {"Older B", Code("OldB"), 1, Code("raPI")}};
constexpr uint32_t kNumComponents = 2;
constexpr uint32_t kNumControls = 3;

struct Instance {
    uint32_t sub_code = 0;
    double controls[kNumControls] = {0.5, 0.5, 0.0};
    ExecCallBackType callback = nullptr;
    int64_t refcon = 0;
    bool gui = false;
};

struct ModuleState {
    std::mutex lock;
    std::deque<std::string> journal;  // the newest calls, at most kMaxJournalBytes
    size_t journal_bytes = 0;
    std::map<std::string, std::string> behaviour;
    std::set<Instance*> instances;
    std::set<void*> blocks;
    uint64_t blocks_handed = 0;
    uint64_t blocks_freed = 0;
    uint64_t unknown_frees = 0;
    ExecCallBackType last_callback = nullptr;
    int64_t last_refcon = 0;
    MTNativeDLLRefType dll_ref;
};

ModuleState& Module()
{
    static ModuleState state;
    return state;
}

// A long session keeps its newest calls: the oldest go once the journal
// holds more than this.
constexpr size_t kMaxJournalBytes = size_t{4} << 20;

void Journal(std::string entry)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    ModuleState& m = Module();
    m.journal_bytes += sizeof entry + entry.size();
    m.journal.push_back(std::move(entry));
    while (m.journal.size() > 1 && m.journal_bytes > kMaxJournalBytes) {
        m.journal_bytes -= sizeof m.journal.front() + m.journal.front().size();
        m.journal.pop_front();
    }
}

std::string Behaviour(const std::string& key)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    auto found = Module().behaviour.find(key);
    return found == Module().behaviour.end() ? std::string() : found->second;
}

int32_t ForcedResult(const char* exportName)
{
    const std::string forced = Behaviour(std::string("fail:") + exportName);
    return forced.empty() ? 0 : static_cast<int32_t>(std::strtol(forced.c_str(), nullptr, 10));
}

void ThrowIfAsked(const char* exportName)
{
    const std::string what = Behaviour(std::string("throw:") + exportName);
    if (what.empty())
        return;
    if (what == "std")
        throw std::runtime_error(std::string("thrown by ") + exportName);
    throw static_cast<int>(std::strtol(what.c_str(), nullptr, 10));
}

Instance* InstanceOf(uint64_t handle)
{
    auto* p = reinterpret_cast<Instance*>(static_cast<uintptr_t>(handle));
    std::lock_guard<std::mutex> guard(Module().lock);
    return Module().instances.count(p) ? p : nullptr;
}

std::string CodeText(uint32_t code)
{
    char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                    static_cast<char>(code), 0};
    return text;
}

// Hands out a block of the module's own memory.
int32_t HandOut(MPAPI_1MemBlock* block, const void* bytes, size_t size)
{
    if (block == nullptr)
        return kBadArgument;
    void* data = std::malloc(size != 0 ? size : 1);
    if (data == nullptr)
        return kBadArgument;
    std::memcpy(data, bytes, size);
    block->m_data = data;
    block->m_size = size;
    std::lock_guard<std::mutex> guard(Module().lock);
    Module().blocks.insert(data);
    ++Module().blocks_handed;
    return 0;
}

int32_t HandOutText(MPAPI_1MemBlock* block, const std::string& text)
{
    return HandOut(block, text.data(), text.size());
}

// Writes text into a buffer of capacity bytes: terminated, or (answering
// badly) filling the whole buffer without a NUL.
void WriteText(char* buffer, size_t capacity, const std::string& text)
{
    if (buffer == nullptr || capacity == 0)
        return;
    if (kBad) {
        std::memset(buffer, 'x', capacity);
        return;
    }
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

int32_t Int32Behaviour(const std::string& key, int32_t fallback)
{
    const std::string v = Behaviour(key);
    return v.empty() ? fallback : static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
}

[[maybe_unused]] std::vector<std::string> API3Methods()
{
    std::vector<std::string> names;
    const std::string list = Behaviour("api3_methods");
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start)
            names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

}  // namespace

#define OLDER_ENTER(name, args)               \
    Journal(std::string(#name) + args);       \
    ThrowIfAsked(#name);                      \
    if (int32_t forced = ForcedResult(#name)) \
        return forced;

#define OLDER_INSTANCE(handle)        \
    Instance* s = InstanceOf(handle); \
    if (s == nullptr)                 \
        return kNoInstance;

#define OLDER_EXPORT extern "C" __attribute__((visibility("default")))

// --- the shell ---

OLDER_EXPORT int32_t MP_MPAPI_1_InitializeDLL()
{
    Journal("InitializeDLL");
#ifdef OLDER_INIT_FAILS
    return -1;
#else
    return 0;
#endif
}

OLDER_EXPORT int32_t MP_MPAPI_1_TerminateDLL()
{
    Journal("TerminateDLL");
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetNumComponents(uint32_t* count)
{
    OLDER_ENTER(GetNumComponents, "")
    if (count == nullptr)
        return kBadArgument;
    // "num_components" claims another count; the records beyond the two are refused.
    *count = static_cast<uint32_t>(std::strtoul(Behaviour("num_components").c_str(), nullptr, 10));
    if (*count == 0 && Behaviour("num_components").empty())
        *count = kNumComponents;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetComponentInfo(uint32_t index, MPAPI_1ComponentRecord* record)
{
    OLDER_ENTER(GetComponentInfo, " " + std::to_string(index))
    if (record == nullptr || index >= kNumComponents)
        return kBadArgument;
    const Component& c = kComponents[index];
    record->m_kind_flag = 1;
    Dl_info where{};
    if (::dladdr(reinterpret_cast<void*>(&MP_MPAPI_1_GetComponentInfo), &where) && where.dli_fname)
        std::snprintf(record->m_module_path, sizeof record->m_module_path, "%s", where.dli_fname);
    const std::string type = Behaviour("type:" + std::to_string(index));
    record->m_type_code = type.size() == 4 ? MCFourCC(type.c_str()).Code() : c.type_code;
    record->m_sub_code = c.sub_code;
    record->m_third_code = Code("Morv");
    const std::string name = Behaviour("name:" + std::to_string(index));
    std::snprintf(record->m_plugin_name, sizeof record->m_plugin_name, "%s", name.empty() ? c.name : name.c_str());
    std::snprintf(record->m_identity, sizeof record->m_identity, "%s", Behaviour("identity").c_str());
    std::snprintf(record->m_second_text, sizeof record->m_second_text, "Morva");  // the manufacturer
    // Two channels in and out, no side chain, up to 192 kHz.
    record->m_proc_code_desc.m_values[4] = 192000;
    record->m_proc_code_desc.m_values[5] = 2;
    record->m_proc_code_desc.m_values[7] = 2;
    // The process code's name: its memory functions are named after it.
    const std::string process = Behaviour("process_name");
    std::snprintf(record->m_proc_code_desc.m_name, sizeof record->m_proc_code_desc.m_name, "%s",
                  process.empty() ? "ChildProcess_OlderHalf" : process.c_str());
    record->m_plugin_version.m_numbers[0] = static_cast<uint32_t>(Int32Behaviour("version", 1));
    if (Behaviour("record_size") != "")
        record->m_header.m_size = static_cast<uint64_t>(Int32Behaviour("record_size", 1608));
    record->m_creation_value = c.creation_value;
    std::snprintf(record->m_display_name, sizeof record->m_display_name, "%s", c.name);
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetMPAPIValueStr(const char* key, char* buffer, uint32_t capacity)
{
    OLDER_ENTER(GetMPAPIValueStr, std::string(" ") + (key ? key : "(null)"))
    if (key == nullptr)
        return kBadArgument;
    const std::string value = Behaviour(std::string("shell_value:") + key);
    if (!value.empty()) {
        WriteText(buffer, capacity, value);
        return 0;
    }
    if (std::strcmp(key, "ShellName") != 0)
        return kNoValueForName;
    WriteText(buffer, capacity, "Older Shell");
    return 0;
}

// The shell's version as text ("version_text" replaces it) into the host's
// buffer; the four leading arguments are null.
OLDER_EXPORT int32_t MP_MPAPI_1_GetInfoAboutScannedPlugins(void* a, void* b, void* c, void* d, char* buffer,
                                                           int32_t size)
{
    OLDER_ENTER(GetInfoAboutScannedPlugins,
                std::string(a || b || c || d ? " non-null" : " null") + " size=" + std::to_string(size))
    if (buffer == nullptr || size <= 0)
        return kBadArgument;
    const std::string text = Behaviour("version_text");
    WriteText(buffer, static_cast<size_t>(size), text.empty() ? "4.2.0" : text);
    return 0;
}

// The component's categories: 32-bit values (EQ, Delay), or the bytes of
// "categories" as they are (XML for a component whose identity is "Morva").
OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginCategories(uint32_t sub, MPAPI_1MemBlock* block)
{
    OLDER_ENTER(GetPluginCategories, " " + CodeText(sub))
    const std::string bytes = Behaviour("categories");
    if (!bytes.empty())
        return HandOutText(block, bytes);
    const int32_t values[2] = {2, 5};
    return HandOut(block, values, sizeof values);
}

// "relation:<sub-code>" answers a relation; without it, -1.
OLDER_EXPORT int32_t MP_MPAPI_1_GetComponentRelation(uint32_t sub, uint32_t* relation)
{
    OLDER_ENTER(GetComponentRelation, " " + CodeText(sub))
    if (relation == nullptr)
        return kBadArgument;
    *relation = static_cast<uint32_t>(Int32Behaviour("relation:" + CodeText(sub), -1));
    return 0;
}

// --- instances ---

OLDER_EXPORT int32_t MP_MPAPI_1_CreateInstance(uint32_t type, uint32_t sub, uint32_t flag, uint64_t* handle)
{
    OLDER_ENTER(CreateInstance, " " + CodeText(type) + " " + CodeText(sub) + " flag=" + std::to_string(flag) +
                                    " primed=" + std::to_string(handle != nullptr && *handle != 0 ? 1 : 0))
    if (handle == nullptr)
        return kBadArgument;
    auto* s = new Instance;
    s->sub_code = sub;
    {
        std::lock_guard<std::mutex> guard(Module().lock);
        Module().instances.insert(s);
    }
    *handle = reinterpret_cast<uintptr_t>(s);
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_DeleteInstance(uint64_t handle)
{
    OLDER_ENTER(DeleteInstance, "")
    OLDER_INSTANCE(handle)
    {
        std::lock_guard<std::mutex> guard(Module().lock);
        Module().instances.erase(s);
    }
    delete s;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginDLLRef(uint64_t handle, uint64_t* ref)
{
    OLDER_ENTER(GetPluginDLLRef, "")
    OLDER_INSTANCE(handle)
    if (ref == nullptr)
        return kBadArgument;
    Dl_info where{};
    std::lock_guard<std::mutex> guard(Module().lock);
    if (Module().dll_ref.m_module_path[0] == '\0' &&
        ::dladdr(reinterpret_cast<void*>(&MP_MPAPI_1_GetPluginDLLRef), &where) && where.dli_fname)
        Module().dll_ref.SetModulePath(where.dli_fname);
    *ref = reinterpret_cast<uintptr_t>(&Module().dll_ref);
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_InitAlgToHardware(uint64_t handle, ExecCallBackType callback, int64_t refcon,
                                                  int32_t rate)
{
    OLDER_ENTER(InitAlgToHardware, " " + std::to_string(rate))
    OLDER_INSTANCE(handle)
    s->callback = callback;
    s->refcon = refcon;
    std::lock_guard<std::mutex> guard(Module().lock);
    Module().last_callback = callback;
    Module().last_refcon = refcon;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_FreeMemObject(MPAPI_1MemBlock* block)
{
    Journal("FreeMemObject");
    if (block == nullptr)
        return kBadArgument;
    {
        std::lock_guard<std::mutex> guard(Module().lock);
        if (block->m_data != nullptr && Module().blocks.erase(block->m_data) != 0) {
            std::free(block->m_data);
            ++Module().blocks_freed;
        } else {
            ++Module().unknown_frees;
        }
    }
    block->m_data = nullptr;
    block->m_size = 0;
    return 0;
}

// --- GUI and windows ---

OLDER_EXPORT int32_t MP_MPAPI_1_CreateGUI(uint64_t handle)
{
    OLDER_ENTER(CreateGUI, "")
    OLDER_INSTANCE(handle)
    s->gui = true;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_DisposeGUI(uint64_t handle)
{
    OLDER_ENTER(DisposeGUI, "")
    OLDER_INSTANCE(handle)
    s->gui = false;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_ActivateWindow(uint64_t handle, MPAPI_1WindowRecord* r)
{
    if (r == nullptr) {
        Journal("ActivateWindow (null)");
        return kBadArgument;
    }
    OLDER_ENTER(ActivateWindow,
                " v=" + std::to_string(r->m_header.m_version) + " size=" + std::to_string(r->m_header.m_size) +
                    " window=" + std::to_string(reinterpret_cast<uintptr_t>(r->m_window)) + " rect=" +
                    std::to_string(r->m_top) + "," + std::to_string(r->m_left) + "," + std::to_string(r->m_bottom) +
                    "," + std::to_string(r->m_right) + " thread=" + std::to_string(r->m_thread_id != 0 ? 1 : 0) +
                    " flags=" + std::to_string(r->m_flags[0]) + "," + std::to_string(r->m_flags[1]) + "," +
                    std::to_string(r->m_flags[2]))
    OLDER_INSTANCE(handle)
    return 0;
}

namespace {

std::string EventText(const MPAPI_1EventRecord& r)
{
    return " v=" + std::to_string(r.m_header.m_version) + " mouse=" + std::to_string(r.m_mouse[0]) + "," +
           std::to_string(r.m_mouse[1]) + " down=" + std::to_string(r.m_mouse_down[0]) + "," +
           std::to_string(r.m_mouse_down[1]) + " key=" + std::to_string(r.m_key_code) +
           " d=" + std::to_string(r.m_point_d[0]) + "," + std::to_string(r.m_point_d[1]) +
           " g=" + std::to_string(r.m_value_g);
}

}  // namespace

#define OLDER_EVENT_EXPORT(Name)                                                   \
    OLDER_EXPORT int32_t MP_MPAPI_1_##Name(uint64_t handle, MPAPI_1EventRecord* r) \
    {                                                                              \
        if (r == nullptr)                                                          \
            return kBadArgument;                                                   \
        OLDER_ENTER(Name, EventText(*r))                                           \
        OLDER_INSTANCE(handle)                                                     \
        (void)s;                                                                   \
        return 0;                                                                  \
    }
OLDER_EVENT_EXPORT(DoMouseMove)
OLDER_EVENT_EXPORT(DoMouseUp)
OLDER_EVENT_EXPORT(DoMouseWheel)
#undef OLDER_EVENT_EXPORT

// Takes the click as a double click and moves point D: the host reads both back.
OLDER_EXPORT int32_t MP_MPAPI_1_DoMouseDown(uint64_t handle, MPAPI_1EventRecord* r)
{
    if (r == nullptr)
        return kBadArgument;
    OLDER_ENTER(DoMouseDown, EventText(*r))
    OLDER_INSTANCE(handle)
    r->m_click_count = 2;
    r->m_point_d[0] = 5;
    r->m_point_d[1] = 6;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_DoKeyDown(uint64_t handle, MPAPI_1EventRecord* r, bool* handled)
{
    if (r == nullptr)
        return kBadArgument;
    OLDER_ENTER(DoKeyDown, EventText(*r))
    OLDER_INSTANCE(handle)
    if (handled != nullptr)
        *handled = true;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_DoKeyUp(uint64_t handle, MPAPI_1EventRecord* r, bool* handled)
{
    if (r == nullptr)
        return kBadArgument;
    OLDER_ENTER(DoKeyUp, EventText(*r))
    OLDER_INSTANCE(handle)
    if (handled != nullptr)
        *handled = false;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_DoTouch(uint64_t handle, const void* records, bool* handled)
{
    MPAPI_1TouchList head;
    if (records != nullptr)
        std::memcpy(&head, records, sizeof head);
    OLDER_ENTER(DoTouch, " count=" + std::to_string(records ? head.m_count : 0))
    OLDER_INSTANCE(handle)
    if (handled != nullptr)
        *handled = true;
    return 0;
}

// --- controls ---

OLDER_EXPORT int32_t MP_MPAPI_1_SetControllerValue(uint64_t handle, int32_t index, double value)
{
    OLDER_ENTER(SetControllerValue, " " + std::to_string(index) + " " + std::to_string(value))
    OLDER_INSTANCE(handle)
    if (index < 0 || static_cast<uint32_t>(index) >= kNumControls)
        return kBadArgument;
    s->controls[index] = value;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetControlState(uint64_t handle, int32_t index, double* state)
{
    OLDER_ENTER(GetControlState, " " + std::to_string(index))
    OLDER_INSTANCE(handle)
    if (index < 0 || static_cast<uint32_t>(index) >= kNumControls || state == nullptr)
        return kBadArgument;
    *state = s->controls[index];
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_SetControllerValueFromText(uint64_t handle, int32_t index, const char* text,
                                                           uint8_t* changed)
{
    OLDER_ENTER(SetControllerValueFromText,
                " " + std::to_string(index) + " len=" + std::to_string(text ? std::strlen(text) : 0))
    OLDER_INSTANCE(handle)
    if (text == nullptr || index < 0 || static_cast<uint32_t>(index) >= kNumControls)
        return kBadArgument;
    s->controls[index] = std::strtod(text, nullptr);
    if (changed != nullptr)
        *changed = 1;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_TranslateController(uint64_t handle, int32_t index, double value, char* buffer,
                                                    int32_t capacity)
{
    OLDER_ENTER(TranslateController, " " + std::to_string(index))
    OLDER_INSTANCE(handle)
    (void)s;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    WriteText(buffer, capacity > 0 ? static_cast<size_t>(capacity) + 1 : 0, text);
    return 0;
}

// --- chunks ---

OLDER_EXPORT int32_t MP_MPAPI_1_GetChunk(uint64_t handle, uint32_t type, MPAPI_1MemBlock* block, bool specific)
{
    OLDER_ENTER(GetChunk, " " + CodeText(type) + " " + std::to_string(specific ? 1 : 0))
    OLDER_INSTANCE(handle)
    return HandOut(block, s->controls, sizeof s->controls);
}

OLDER_EXPORT int32_t MP_MPAPI_1_SetChunk(uint64_t handle, uint32_t type, const MPAPI_1MemBlock* block)
{
    OLDER_ENTER(SetChunk, " " + CodeText(type) + " size=" + std::to_string(block ? block->m_size : 0))
    OLDER_INSTANCE(handle)
    if (block == nullptr || block->m_data == nullptr || block->m_size != sizeof s->controls)
        return kBadArgument;
    std::memcpy(s->controls, block->m_data, sizeof s->controls);
    return 0;
}

// --- plug-in information ---

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_int32_t(uint64_t handle, uint32_t code, int32_t* value, int64_t extra)
{
    OLDER_ENTER(GetPluginInfo_int32_t, " " + CodeText(code) + " " + std::to_string(extra))
    OLDER_INSTANCE(handle)
    (void)s;
    if (value == nullptr)
        return kBadArgument;
    const std::string forced = Behaviour("info_i32:" + CodeText(code));
    if (!forced.empty()) {
        *value = static_cast<int32_t>(std::strtol(forced.c_str(), nullptr, 10));
        return 0;
    }
    if (code == Code("istm") || code == Code("ostm") || code == Code("sstm")) {
        *value = kBad ? (code == Code("istm") ? 133 : code == Code("ostm") ? 132 : 100000) : 2;
        return 0;
    }
    if (code == Code("inpu") || code == Code("outp")) {
        *value = 2;
        return 0;
    }
    if (code == Code("upnt")) {
        *value = 1;
        return 0;
    }
    return kNotSupported;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_uint32_t(uint64_t handle, uint32_t code, uint32_t* value, int64_t extra)
{
    OLDER_ENTER(GetPluginInfo_uint32_t, " " + CodeText(code) + " " + std::to_string(extra))
    OLDER_INSTANCE(handle)
    (void)s;
    if (value == nullptr)
        return kBadArgument;
    *value = static_cast<uint32_t>(Int32Behaviour("info_u32:" + CodeText(code), 0));
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_bool(uint64_t handle, uint32_t code, bool* value, int64_t extra)
{
    OLDER_ENTER(GetPluginInfo_bool, " " + CodeText(code) + " " + std::to_string(extra))
    OLDER_INSTANCE(handle)
    (void)s;
    if (value == nullptr)
        return kBadArgument;
    *value = true;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_MCFixedString(uint64_t handle, uint32_t code, char* buffer, int64_t extra)
{
    OLDER_ENTER(GetPluginInfo_MCFixedString, " " + CodeText(code) + " " + std::to_string(extra))
    OLDER_INSTANCE(handle)
    (void)s;
    // The buffer is the host's 2048 bytes.
    if (code == Code("sPTP")) {
        // The process code lives in this module.
        Dl_info where{};
        if (!::dladdr(reinterpret_cast<void*>(&MP_MPAPI_1_GetPluginInfo_MCFixedString), &where) || !where.dli_fname)
            return kBadArgument;
        WriteText(buffer, 2048, where.dli_fname);
        return 0;
    }
    if (code == Code("sPFN")) {
        const std::string name = Behaviour("process_name");
        WriteText(buffer, 2048, name.empty() ? "ChildProcess_OlderHalf" : name);
        return 0;
    }
    WriteText(buffer, 2048, "older:" + CodeText(code));
    return 0;
}

// The process function of every component: each output is its input at half
// the level. Process thread.
extern "C" __attribute__((visibility("default"))) void ChildProcess_OlderHalf(const ProcessCode::MSProcessCall* call)
{
    if (!call || !call->channels)
        return;
    for (uint32_t c = 0; c < call->numOutputs; ++c) {
        const uint64_t outChannel = uint64_t{call->firstOutput} + c, inChannel = uint64_t{call->firstInput} + c;
        if (outChannel >= call->numChannels)
            return;
        float* out = call->channels[outChannel];
        const float* in = c < call->numInputs && inChannel < call->numChannels ? call->channels[inChannel] : nullptr;
        for (uint32_t i = 0; i < call->frames; ++i)
            out[i] = in ? in[i] * 0.5f : 0.0f;
    }
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_MCStMemObj(uint64_t handle, uint32_t code, MPAPI_1MemBlock* block,
                                                         int64_t extra)
{
    OLDER_ENTER(GetPluginInfo_MCStMemObj, " " + CodeText(code) + " " + std::to_string(extra))
    OLDER_INSTANCE(handle)
    (void)s;
    // The categories are 32-bit values, as the shell's own category call gives them.
    if (code == Code("pcat")) {
        const int32_t values[2] = {2, 5};
        return HandOut(block, values, sizeof values);
    }
    return HandOutText(block, "<" + CodeText(code) + " index=\"" + std::to_string(extra) + "\"/>");
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetNumExternalBuffers(uint64_t handle, uint32_t* count)
{
    OLDER_ENTER(GetNumExternalBuffers, "")
    OLDER_INSTANCE(handle)
    (void)s;
    if (count == nullptr)
        return kBadArgument;
    *count = kBad ? 0xFFFFFFFFu : static_cast<uint32_t>(Int32Behaviour("ext_buffers", 2));
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_struct(uint64_t handle, uint32_t code, void* record, int64_t extra)
{
    OLDER_ENTER(GetPluginInfo_struct, " " + CodeText(code) + " " + std::to_string(extra))
    OLDER_INSTANCE(handle)
    (void)s;
    if (record == nullptr)
        return kBadArgument;
    if (code == Code("MInf")) {
        auto* m = static_cast<MPAPI_1MeterInfoRecord*>(record);
        m->MeterRef = static_cast<uint32_t>(extra);
        m->MeterType = 1;
        m->HasClip = 1;
        m->OrderInControlSurface = static_cast<uint32_t>(extra);
        if (kBad)
            std::memset(m->m_name, 'M', sizeof m->m_name);
        else
            std::snprintf(m->m_name, sizeof m->m_name, "Older Meter %d", static_cast<int>(extra));
        return 0;
    }
    if (code == Code("PmRq")) {
        auto* p = static_cast<MPAPI_1PmRqRecord*>(record);
        p->m_value1 = 0x11;
        p->m_value2 = 0x22;
        p->m_value3 = 0x33;
        std::snprintf(p->m_name, sizeof p->m_name, "states");
        if (p->m_buffers != nullptr) {
            for (uint64_t i = 0; i < p->m_num_buffers; ++i) {
                p->m_buffers[i].MemSpace = Code("XMem");
                p->m_buffers[i].Count = static_cast<int32_t>(i + 1);
            }
            if (kBad)
                p->m_num_buffers *= 1000;  // claims more than the array the host gave
        }
        return 0;
    }
    if (code == Code("caui")) {
        auto* a = static_cast<MPAPI_1AutomationInfoRecord*>(record);
        a->m_bytes[0] = a->m_fields[0] < kNumControls ? 1 : 0;  // present
        std::snprintf(reinterpret_cast<char*>(a->m_block128), sizeof a->m_block128, "Control %u", a->m_fields[0]);
        return 0;
    }
    if (code == Code("reqR")) {
        auto* q = static_cast<MPAPI_1DSPReqResRecord*>(record);
        q->NumInputs = 2;
        q->NumOutputs = 2;
        q->MaxSampleRate = 192000;
        if (q->externalBuffers != nullptr)
            for (uint64_t i = 0; i < q->externalBuffersNum; ++i)
                q->externalBuffers[i].Count = static_cast<int32_t>(10 + i);
        return 0;
    }
    if (code == Code("adrg"))
        return 0;
    return kNotSupported;
}

OLDER_EXPORT int32_t MP_MPAPI_1_SetPluginInfo_struct(uint64_t handle, uint32_t code, void* data, int64_t extra)
{
    OLDER_ENTER(SetPluginInfo_struct, " " + CodeText(code) + " " + std::to_string(extra))
    OLDER_INSTANCE(handle)
    (void)s;
    (void)data;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_SetPluginInfo_c_str(uint64_t handle, uint32_t code, const char* text, int64_t extra)
{
    OLDER_ENTER(SetPluginInfo_c_str,
                " " + CodeText(code) + " " + (text ? text : "(null)") + " " + std::to_string(extra))
    OLDER_INSTANCE(handle)
    (void)s;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginValueStr(uint64_t handle, const char* key, char* buffer, uint32_t capacity)
{
    OLDER_ENTER(GetPluginValueStr, std::string(" ") + (key ? key : "(null)") + " " + std::to_string(capacity))
    OLDER_INSTANCE(handle)
    (void)s;
    if (key == nullptr)
        return kBadArgument;
    const std::string value = Behaviour(std::string("value:") + key);
    if (value.empty() && !kBad)
        return kNotSupported;
    // The capacity is the host's count of characters; the buffer holds one more.
    WriteText(buffer, capacity, value);
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_TextCommandWithReply(uint64_t handle, const char* command, MPAPI_1MemBlock* block)
{
    OLDER_ENTER(TextCommandWithReply, std::string(" ") + (command ? command : "(null)"))
    OLDER_INSTANCE(handle)
    (void)s;
    if (command == nullptr)
        return kBadArgument;
    return HandOutText(block, std::string("ok: ") + command);  // no NUL in the block
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetDrawInstructions(uint64_t handle, MPAPI_1MemBlock* block)
{
    OLDER_ENTER(GetDrawInstructions, "")
    OLDER_INSTANCE(handle)
    (void)s;
    return HandOutText(block, "draw");
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetResource(uint64_t handle, uint32_t type, int16_t id, MPAPI_1MemBlock* block)
{
    OLDER_ENTER(GetResource, " " + CodeText(type) + " " + std::to_string(id))
    OLDER_INSTANCE(handle)
    (void)s;
    return HandOutText(block, "resource " + CodeText(type) + " " + std::to_string(id));
}

OLDER_EXPORT int32_t MP_MPAPI_1_MetersGetInfo(uint64_t handle, uint32_t index, MPAPI_1MeterInfoRecord* m)
{
    OLDER_ENTER(MetersGetInfo, " " + std::to_string(index))
    OLDER_INSTANCE(handle)
    (void)s;
    if (m == nullptr)
        return kBadArgument;
    m->MeterRef = index;
    m->MeterType = 0;
    m->HasClip = 1;
    if (kBad)
        std::memset(m->m_name, 'N', sizeof m->m_name);
    else
        std::snprintf(m->m_name, sizeof m->m_name, "Older Out %u", index);
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetViewRect(uint64_t handle, int16_t* rect)
{
    OLDER_ENTER(GetViewRect, "")
    OLDER_INSTANCE(handle)
    (void)s;
    if (rect == nullptr)
        return kBadArgument;
    rect[0] = 1;
    rect[1] = 2;
    rect[2] = 301;
    rect[3] = 402;
    return 0;
}

#ifndef OLDER_NO_API3
// JSON-RPC: the methods named in the behaviour "api3_methods" answer an empty
// result ("api3_fail:<method>" makes one answer an error); every call is
// journalled with its parameters.
OLDER_EXPORT int32_t MP_PluginAPI3(API3CallParams* call)
{
    if (call == nullptr)
        return kBadArgument;
    ThrowIfAsked("MP_PluginAPI3");
    json reply;
    int32_t rc = 0;
    try {
        const json request = json::parse(call->m_request_c_str ? call->m_request_c_str : "");
        const std::string method = request.value("method", std::string());
        reply["jsonrpc"] = "2.0";
        reply["id"] = request.value("id", json());
        const std::vector<std::string> methods = API3Methods();
        if (method == "GetAllMorvaAPI3FunctionNames") {
            reply["result"] = {{"func-names", methods}};
        } else {
            Journal("api3 " + method + " " + request.value("params", json::object()).dump());
            const bool served = std::find(methods.begin(), methods.end(), method) != methods.end();
            const std::string fail = Behaviour("api3_fail:" + method);
            if (!served || !fail.empty()) {
                rc = served ? static_cast<int32_t>(std::strtol(fail.c_str(), nullptr, 10)) : kNotSupported;
                reply["error"] = {{"code", rc}, {"message", "refused"}};
            } else {
                reply["result"] = json::object();
            }
        }
    } catch (const std::exception&) {
        rc = kBadArgument;
        reply = {{"error", {{"code", rc}, {"message", "bad request"}}}};
    }
    const std::string text = reply.dump();
    if (call->m_reply_c_str != nullptr && call->m_reply_capacity != 0) {
        const size_t n = std::min<size_t>(text.size(), call->m_reply_capacity - 1);
        std::memcpy(call->m_reply_c_str, text.data(), n);
        call->m_reply_c_str[n] = '\0';
    }
    call->m_result = rc;
    return rc;
}
#endif

// Every other export of the list: journal, forced result or 0.
#define OLDER_CAT_(a, b) a##b
#define OLDER_SECOND_(a, b, ...) b
#define OLDER_SECOND(...) OLDER_SECOND_(__VA_ARGS__)
#define OLDER_GENERIC_BODY(ret, name, params) \
    OLDER_EXPORT ret name params              \
    {                                         \
        OLDER_ENTER(name, "")                 \
        return 0;                             \
    }
#define OLDER_NO_BODY(ret, name, params)
#define OLDER_BODY_OF(name) OLDER_SECOND(OLDER_CAT_(OLDER_CUSTOM_, name), OLDER_GENERIC_BODY, ~)
#define OLDER_EXPORT_(ret, name, params, flags) OLDER_BODY_OF(name)(ret, name, params)

#define OLDER_CUSTOM_MP_PluginAPI3 ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_InitializeDLL ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_TerminateDLL ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetNumComponents ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetComponentInfo ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetMPAPIValueStr ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetInfoAboutScannedPlugins ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginCategories ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetComponentRelation ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_CreateInstance ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DeleteInstance ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginDLLRef ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_InitAlgToHardware ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_FreeMemObject ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_CreateGUI ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DisposeGUI ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_ActivateWindow ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoMouseDown ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoMouseMove ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoMouseUp ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoMouseWheel ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoKeyDown ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoKeyUp ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoTouch ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetControllerValue ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetControlState ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetControllerValueFromText ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_TranslateController ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetChunk ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetChunk ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_int32_t ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_uint32_t ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_bool ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_MCFixedString ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_MCStMemObj ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetNumExternalBuffers ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_struct ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetPluginInfo_struct ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetPluginInfo_c_str ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginValueStr ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_TextCommandWithReply ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetDrawInstructions ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetResource ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_MetersGetInfo ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetViewRect ~, OLDER_NO_BODY
#ifdef OLDER_NO_API3
#define OLDER_CUSTOM_MP_MPAPI_1_UpdateAlg ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_UpdateAlgBuf ~, OLDER_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_ForceDoIdle ~, OLDER_NO_BODY
#endif

MPAPI_1_EXPORT_LIST(OLDER_EXPORT_)

// --- test-only entries (not MP_* names) ---

OLDER_TEST_EXPORT size_t ChildTest_GetJournal(char* out, size_t capacity)
{
    std::string text;
    {
        std::lock_guard<std::mutex> guard(Module().lock);
        for (const auto& entry : Module().journal)
            text += entry + "\n";
    }
    if (out && capacity) {
        const size_t n = std::min(text.size(), capacity - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size();
}

// Empties the journal and forgets every behaviour; the block counts stay.
OLDER_TEST_EXPORT void ChildTest_Clear()
{
    std::lock_guard<std::mutex> guard(Module().lock);
    Module().journal.clear();
    Module().journal_bytes = 0;
    Module().behaviour.clear();
}

// Keys: "fail:<export>", "throw:<export>" ("std" or an integer), "api3_methods"
// (comma list), "api3_fail:<method>", "info_i32:<code>", "info_u32:<code>",
// "value:<key>", "ext_buffers". An empty value removes the key.
OLDER_TEST_EXPORT int32_t ChildTest_SetBehaviour(const char* key, const char* value)
{
    if (!key || !value)
        return kBadArgument;
    std::lock_guard<std::mutex> guard(Module().lock);
    if (!*value)
        Module().behaviour.erase(key);
    else
        Module().behaviour[key] = value;
    return 0;
}

// Blocks handed out, blocks given back, and frees of blocks this module did
// not hand out (or gave back twice).
OLDER_TEST_EXPORT void ChildTest_GetBlockCounts(uint64_t* handed, uint64_t* freed, uint64_t* unknown)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    if (handed)
        *handed = Module().blocks_handed;
    if (freed)
        *freed = Module().blocks_freed;
    if (unknown)
        *unknown = Module().unknown_frees;
}

// Calls the host callback that the last prepared instance got, as an older
// child does; -1 when there is none, else 0 with the host's answer.
OLDER_TEST_EXPORT int32_t ChildTest_CallHost(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3,
                                             int32_t* hostResult)
{
    ExecCallBackType callback;
    int64_t refcon;
    {
        std::lock_guard<std::mutex> guard(Module().lock);
        callback = Module().last_callback;
        refcon = Module().last_refcon;
    }
    if (!callback)
        return kNoInstance;
    const int32_t result = callback(selector, refcon, a1, a2, a3);
    if (hostResult)
        *hostResult = result;
    return 0;
}

OLDER_TEST_EXPORT int32_t ChildTest_GetLiveInstances()
{
    std::lock_guard<std::mutex> guard(Module().lock);
    return static_cast<int32_t>(Module().instances.size());
}
