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

#include "children/ChildBase.h"
#include "children/ChildBaseMP.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/MPAPI_1Exports.h"
#include "platform/morvalib/MTNativeDLLRefType.h"
#include "platform/morvalib/ProcessCode.h"

using namespace mvMorvaV14_0_83_84;
using json = nlohmann::json;

namespace {

// Result for an information code, plug-in key or JSON-RPC method that this shell does not answer;
// the out value or record is then left as the host gave it.
constexpr int32_t kNotSupported = -25;
using child_base::Answer;
using child_base::Behaviour;
using child_base::CodeText;
using child_base::Int32Behaviour;
using child_base::Journal;
using child_base::kBadArgument;
using child_base::kNoInstance;
using child_base::ThrowIfAsked;
// Result of MP_MPAPI_1_GetMPAPIValueStr for a key that has neither a set answer nor a built-in
// one.
constexpr int32_t kNoValueForName = -29;

// Takes four characters and their NUL, so a literal of another length does not compile. Being
// constexpr, it can fill kComponents and be compared in the exports at no run-time cost.
constexpr uint32_t Code(const char (&c)[5]) { return MCFourCC(c).Code(); }

#ifdef OLDER_BAD
// A constant instead of #ifdefs in the functions: the good and the bad branch are both compiled in
// every variant, so neither can stop building unnoticed.
constexpr bool kBad = true;
#else
constexpr bool kBad = false;
#endif

// What is fixed about a component. GetComponentInfo copies it into the host's record, where
// behaviours can replace the type code and the plug-in name.
struct Component {
    const char* name;
    uint32_t sub_code;
    uint32_t creation_value;
    uint32_t type_code;
};
// The position in this table is the index the host passes to GetComponentInfo.
constexpr Component kComponents[] = {{"Older A", Code("OldA"), 0, Code("mxNT")},
                                     {"Older B", Code("OldB"), 1, Code("raPI")}};
// Must equal the number of entries in kComponents: GetComponentInfo uses it as the bound before it
// indexes the table.
constexpr uint32_t kNumComponents = 2;
// Also fixes the chunk size, 3 doubles or 24 bytes. Another count changes which blocks SetChunk
// accepts, and Instance::controls needs matching defaults.
constexpr uint32_t kNumControls = 3;

// State behind one handle. CreateInstance allocates and registers it, DeleteInstance unregisters
// and frees it; in between, the exports find it through child_base::InstanceOf.
struct Instance {
    uint32_t sub_code = 0;
    // Set by value, by text or by a whole chunk. The raw bytes of this array are the chunk, so its
    // type and order are the chunk's format.
    double controls[kNumControls] = {0.5, 0.5, 0.0};
    ExecCallBackType callback = nullptr;
    int64_t refcon = 0;
    bool gui = false;
};

// The module's reference that MP_MPAPI_1_GetPluginDLLRef hands out, set
// from its path on the first call.
struct DLLRef {
    // Held while the path is tested and set, so that two first calls do not both write it.
    std::mutex lock;
    // Its address goes to the host, so the object must stay where it is for as long as the module
    // is loaded.
    MTNativeDLLRefType ref;
};

// A function-local static is built once, on first use, even when several threads arrive together,
// and each call gives the same object.
DLLRef& OwnDLLRef()
{
    static DLLRef ref;
    return ref;
}

// The typed way out for every block this shell gives. Callers pass stack arrays and temporary
// strings, so the block must not go on pointing at bytes once the call has returned.
int32_t HandOut(MPAPI_1MemBlock* block, const void* bytes, size_t size)
{
    return child_base::HandOutBlock(block, bytes, size);
}

// The block carries the characters without a NUL: "draw" becomes 4 bytes. The receiver has to go
// by the block's size.
int32_t HandOutText(MPAPI_1MemBlock* block, const std::string& text)
{
    return HandOut(block, text.data(), text.size());
}

// Writes text into a buffer of capacity bytes: terminated, or (answering
// badly) filling the whole buffer without a NUL.
void WriteText(char* buffer, size_t capacity, const std::string& text)
{
    // The bad answer ignores text altogether: a capacity of 2048 gives 2048 times 'x'. A null
    // buffer or a capacity of 0 must not reach memset and takes the ordinary path.
    if (kBad && buffer != nullptr && capacity != 0)
        std::memset(buffer, 'x', capacity);
    else
        child_base::CopyText(buffer, capacity, text);
}

// A record's name, or (answering badly) the field filled with bad and no NUL.
template <size_t N>
void Name(char (&field)[N], char bad, const std::string& text)
{
    // N comes from the field's own type, so the fill ends exactly at the field's last byte. In the
    // good build snprintf cuts a long name to N - 1 characters and terminates it.
    if (kBad)
        std::memset(field, bad, N);
    else
        std::snprintf(field, N, "%s", text.c_str());
}

// Numbers the buffer records the host gave from first on (in the memory
// space memSpace when it is not 0).
template <class Buffer>
void NumberBuffers(Buffer* buffers, uint64_t count, int32_t first, uint32_t memSpace)
{
    // The null test is part of the loop condition, so a count without an array writes nothing.
    for (uint64_t i = 0; buffers != nullptr && i < count; ++i) {
        // With 0 the memory space that the host put in the record stays.
        if (memSpace != 0)
            buffers[i].MemSpace = memSpace;
        // Numbers run on from first: 3 records with first 10 get 10, 11 and 12.
        buffers[i].Count = static_cast<int32_t>(first + i);
    }
}

// The sign is tested before the cast, since -1 as unsigned would be a huge index. Valid indices
// are 0, 1 and 2.
bool IsControl(int32_t index) { return index >= 0 && static_cast<uint32_t>(index) < kNumControls; }

// Tells the host whether the event was taken.
int32_t Tell(bool* handled, bool value)
{
    // A host that passes no flag still gets the result 0.
    if (handled != nullptr)
        *handled = value;
    return 0;
}

// Splits "api3_methods" at its commas. The sole caller is MP_PluginAPI3, which OLDER_NO_API3
// leaves out; the attribute stops the warning about an unused function there.
[[maybe_unused]] std::vector<std::string> API3Methods()
{
    std::vector<std::string> names;
    const std::string list = Behaviour("api3_methods");
    size_t start = 0;
    // For "a,,b," start goes 0, 2, 3, 5: "a" is taken, the empty piece at 2 is skipped, "b" is
    // taken, and 5 is the size, which ends the loop. Spaces are kept as part of a name.
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        // The last name has no comma after it; the end of the text stands in for one, and start
        // then passes the size.
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start)
            names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

}  // namespace

// Journals the call and leaves at once with any nonzero forced result, before out parameters are
// touched. args is evaluated ahead of the export's own null checks, so it must cope with null
// pointers itself. Only the stringized name reaches Enter: here it lacks the MP_MPAPI_1_ prefix,
// while the bodies generated at the end of the file pass the full name.
#define OLDER_ENTER(name, args)                          \
    if (int32_t forced = child_base::Enter(#name, args)) \
        return forced;

// Declares s for the rest of the function, so it can stand once in a body. It follows OLDER_ENTER,
// which means that a call with a dead handle is journalled too.
#define OLDER_INSTANCE(handle)                              \
    Instance* s = child_base::InstanceOf<Instance>(handle); \
    if (s == nullptr)                                       \
        return kNoInstance;

// Journal and forced results, then a check of the handle.
#define OLDER_ENTER_INSTANCE(name, args, handle)             \
    OLDER_ENTER(name, args)                                  \
    if (child_base::InstanceOf<Instance>(handle) == nullptr) \
        return kNoInstance;

// C linkage keeps the names unmangled, so that the host can look them up as text; default
// visibility exports them even when the module is built with hidden symbols.
#define OLDER_EXPORT extern "C" __attribute__((visibility("default")))

// --- the shell ---

OLDER_EXPORT int32_t MP_MPAPI_1_InitializeDLL()
{
    // Journal is called directly instead of OLDER_ENTER, so the result is set by the build variant
    // and not by a "fail:" behaviour.
    Journal("InitializeDLL");
#ifdef OLDER_INIT_FAILS
    return -1;
#else
    return 0;
#endif
}

OLDER_EXPORT int32_t MP_MPAPI_1_TerminateDLL()
{
    // Nothing is torn down here: instances that are still live stay registered.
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
    // Tells an unset key from a claimed zero: unset parses as 0 and is empty, which gives 2; the
    // text "0" also parses as 0 but is not empty, so 0 stands.
    if (*count == 0 && Behaviour("num_components").empty())
        *count = kNumComponents;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetComponentInfo(uint32_t index, MPAPI_1ComponentRecord* record)
{
    // Journalled before the index is checked, so refused indices show up as well: with
    // "num_components" at 4, indices 2 and 3 are journalled and then answered with kBadArgument.
    OLDER_ENTER(GetComponentInfo, " " + std::to_string(index))
    if (record == nullptr || index >= kNumComponents)
        return kBadArgument;
    const Component& c = kComponents[index];
    record->m_kind_flag = 1;
    // dladdr on this function's own address finds the file that contains it, which is this module
    // whatever process loaded it. If it fails, the path field stays as the host gave it.
    Dl_info where{};
    if (::dladdr(reinterpret_cast<void*>(&MP_MPAPI_1_GetComponentInfo), &where) && where.dli_fname)
        std::snprintf(record->m_module_path, sizeof record->m_module_path, "%s", where.dli_fname);
    // A replacement counts only when it has exactly four characters, as a code needs; anything
    // else falls back to the table.
    const std::string type = Behaviour("type:" + std::to_string(index));
    record->m_type_code = type.size() == 4 ? MCFourCC(type.c_str()).Code() : c.type_code;
    record->m_sub_code = c.sub_code;
    record->m_third_code = Code("Morv");
    // Replaces the plug-in name alone. The display name further down still comes from the table,
    // so the two can differ.
    const std::string name = Behaviour("name:" + std::to_string(index));
    std::snprintf(record->m_plugin_name, sizeof record->m_plugin_name, "%s", name.empty() ? c.name : name.c_str());
    // With the behaviour unset the text is empty, and the field begins with a NUL.
    std::snprintf(record->m_identity, sizeof record->m_identity, "%s", Behaviour("identity").c_str());
    std::snprintf(record->m_second_text, sizeof record->m_second_text, "Morva");  // the manufacturer
    // Two channels in and out, no side chain, up to 192 kHz.
    record->m_proc_code_desc.m_values[4] = 192000;
    // Index 6, the side-chain count, is not written: it reads 0 when the host cleared the record
    // beforehand.
    record->m_proc_code_desc.m_values[5] = 2;
    record->m_proc_code_desc.m_values[7] = 2;
    // The process code's name: its memory functions are named after it.
    const std::string process = Behaviour("process_name");
    // The default is the process function exported below. The 'sPFN' answer reads the same
    // behaviour, so the record and the instance name the same function.
    std::snprintf(record->m_proc_code_desc.m_name, sizeof record->m_proc_code_desc.m_name, "%s",
                  process.empty() ? "ChildProcess_OlderHalf" : process.c_str());
    record->m_plugin_version.m_numbers[0] = static_cast<uint32_t>(Int32Behaviour("version", 1));
    // The header belongs to the host and is left alone unless a test asks for another size.
    if (Behaviour("record_size") != "")
        record->m_header.m_size = static_cast<uint64_t>(Int32Behaviour("record_size", 1608));
    record->m_creation_value = c.creation_value;
    std::snprintf(record->m_display_name, sizeof record->m_display_name, "%s", c.name);
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetMPAPIValueStr(const char* key, char* buffer, uint32_t capacity)
{
    // The null key is turned into text here because adding a null char pointer to a std::string is
    // undefined.
    OLDER_ENTER(GetMPAPIValueStr, std::string(" ") + (key ? key : "(null)"))
    if (key == nullptr)
        return kBadArgument;
    // Looked up before the built-in key, so a test can give any key a value and can replace
    // "ShellName" too. An empty value counts as unset.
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
    // The journal says "null" just when all four leading pointers are null; one that is set makes
    // it "non-null". The size is signed and is tested before the cast below, where -1 would turn
    // into a huge capacity.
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
    // The sub-code is journalled but not checked, so every component gets the same categories.
    OLDER_ENTER(GetPluginCategories, " " + CodeText(sub))
    const std::string bytes = Behaviour("categories");
    if (!bytes.empty())
        return HandOutText(block, bytes);
    // The block holds the raw array, 2 values of 4 bytes, so its size is 8 and the count follows
    // from it.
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
    // The result is 0 even when no relation is set; the caller must look at the value, where -1
    // reads as 4294967295 in the unsigned output.
    return 0;
}

// --- instances ---

OLDER_EXPORT int32_t MP_MPAPI_1_CreateInstance(uint32_t type, uint32_t sub, uint32_t flag, uint64_t* handle)
{
    // "primed" records whether the host had put a nonzero value in *handle before the call. The
    // pointer is tested first, since this runs before the null check.
    OLDER_ENTER(CreateInstance, " " + CodeText(type) + " " + CodeText(sub) + " flag=" + std::to_string(flag) +
                                    " primed=" + std::to_string(handle != nullptr && *handle != 0 ? 1 : 0))
    if (handle == nullptr)
        return kBadArgument;
    // Owned by the module until DeleteInstance. The sub-code is stored without a look at
    // kComponents, so an unknown one also yields an instance.
    auto* s = new Instance;
    s->sub_code = sub;
    // Registered before the handle is given out: the other exports answer kNoInstance for an
    // address that is not among the live instances.
    child_base::AddInstance(s);
    *handle = reinterpret_cast<uintptr_t>(s);
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginDLLRef(uint64_t handle, uint64_t* ref)
{
    OLDER_ENTER(GetPluginDLLRef, "")
    OLDER_INSTANCE(handle)
    if (ref == nullptr)
        return kBadArgument;
    DLLRef& own = OwnDLLRef();
    std::lock_guard<std::mutex> guard(own.lock);
    // An empty path means not yet set. When ModulePath finds nothing the field stays empty and the
    // next call tries again, but the reference is handed out all the same.
    if (own.ref.m_module_path[0] == '\0') {
        const std::string path = child_base::ModulePath();
        if (!path.empty())
            own.ref.SetModulePath(path.c_str());
    }
    *ref = reinterpret_cast<uintptr_t>(&own.ref);
    // Every instance gets the same address. The object stays the module's, so the host must not
    // free it.
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_FreeMemObject(MPAPI_1MemBlock* block)
{
    // Journalled without OLDER_ENTER, so a "fail:" behaviour cannot keep a block from being given
    // back.
    Journal("FreeMemObject");
    return child_base::FreeBlock(block);
}

// --- GUI and windows ---

OLDER_EXPORT int32_t MP_MPAPI_1_ActivateWindow(uint64_t handle, MPAPI_1WindowRecord* r)
{
    // Tested ahead of OLDER_ENTER because its text reads the record's fields. The null call is
    // therefore journalled by hand and cannot be given a forced result.
    if (r == nullptr) {
        Journal("ActivateWindow (null)");
        return kBadArgument;
    }
    // The thread id is reduced to whether one is set, since a test cannot know its value in
    // advance.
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

// Takes a reference, so the caller must have ruled out null. It runs before the event's answer, so
// the journal shows what the host sent and not what DoMouseDown writes back.
std::string EventText(const MPAPI_1EventRecord& r)
{
    return " v=" + std::to_string(r.m_header.m_version) + " mouse=" + std::to_string(r.m_mouse[0]) + "," +
           std::to_string(r.m_mouse[1]) + " down=" + std::to_string(r.m_mouse_down[0]) + "," +
           std::to_string(r.m_mouse_down[1]) + " key=" + std::to_string(r.m_key_code) +
           " d=" + std::to_string(r.m_point_d[0]) + "," + std::to_string(r.m_point_d[1]) +
           " g=" + std::to_string(r.m_value_g);
}

}  // namespace

// The events: the record is journalled; then the answer for the event.
#define OLDER_EVENT_EXPORT(Name, answer, ...)                                                                 \
    OLDER_EXPORT int32_t MP_MPAPI_1_##Name(uint64_t handle, MPAPI_1EventRecord* r __VA_OPT__(, ) __VA_ARGS__) \
    {                                                                                                         \
        if (r == nullptr)                                                                                     \
            return kBadArgument;                                                                              \
        OLDER_ENTER_INSTANCE(Name, EventText(*r), handle)                                                     \
        return answer;                                                                                        \
    }
// A null record is refused without a journal entry. The answer is an expression evaluated after
// the handle check, so a dead handle leaves the record and the flag untouched; in a comma
// expression the last value is the result. __VA_OPT__ adds the comma for the extra parameter that
// just the key events have.
OLDER_EVENT_EXPORT(DoMouseMove, 0)
OLDER_EVENT_EXPORT(DoMouseUp, 0)
OLDER_EVENT_EXPORT(DoMouseWheel, 0)
// Takes the click as a double click and moves point D: the host reads both back.
OLDER_EVENT_EXPORT(DoMouseDown, (r->m_click_count = 2, r->m_point_d[0] = 5, r->m_point_d[1] = 6, 0))
OLDER_EVENT_EXPORT(DoKeyDown, Tell(handled, true), bool* handled)
OLDER_EVENT_EXPORT(DoKeyUp, Tell(handled, false), bool* handled)
#undef OLDER_EVENT_EXPORT

OLDER_EXPORT int32_t MP_MPAPI_1_DoTouch(uint64_t handle, const void* records, bool* handled)
{
    // Only the head is needed, for its count. It is copied out because the list arrives untyped;
    // with null records it stays unset, and the journal text then uses 0 without reading it.
    MPAPI_1TouchList head;
    if (records != nullptr)
        std::memcpy(&head, records, sizeof head);
    OLDER_ENTER_INSTANCE(DoTouch, " count=" + std::to_string(records ? head.m_count : 0), handle)
    return Tell(handled, true);
}

// --- controls ---

OLDER_EXPORT int32_t MP_MPAPI_1_SetControllerValueFromText(uint64_t handle, int32_t index, const char* text,
                                                           uint8_t* changed)
{
    // The length is journalled, not the text itself; strlen must not see null, and the null check
    // comes later.
    OLDER_ENTER(SetControllerValueFromText,
                " " + std::to_string(index) + " len=" + std::to_string(text ? std::strlen(text) : 0))
    OLDER_INSTANCE(handle)
    if (text == nullptr || !IsControl(index))
        return kBadArgument;
    // strtod reads a leading number and ignores the rest: "0.25 dB" sets 0.25, and a text without
    // a number sets 0. No range is applied.
    s->controls[index] = std::strtod(text, nullptr);
    // Reports a change even when the new value equals the old one.
    if (changed != nullptr)
        *changed = 1;
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_TranslateController(uint64_t handle, int32_t index, double value, char* buffer,
                                                    int32_t capacity)
{
    // The index is journalled but not checked with IsControl, so any index gets its value
    // formatted.
    OLDER_ENTER_INSTANCE(TranslateController, " " + std::to_string(index), handle)
    char text[64];
    // Two decimals: 0.5 gives "0.50". A value with hundreds of digits is cut to 63 characters.
    std::snprintf(text, sizeof text, "%.2f", value);
    // The capacity is taken as a count of characters without the NUL, so 31 means a buffer of 32
    // bytes. Zero and negative capacities become 0 before the cast.
    WriteText(buffer, capacity > 0 ? static_cast<size_t>(capacity) + 1 : 0, text);
    return 0;
}

// --- chunks ---

OLDER_EXPORT int32_t MP_MPAPI_1_SetChunk(uint64_t handle, uint32_t type, const MPAPI_1MemBlock* block)
{
    // The type goes to the journal alone; it does not affect which chunk is accepted.
    OLDER_ENTER(SetChunk, " " + CodeText(type) + " size=" + std::to_string(block ? block->m_size : 0))
    OLDER_INSTANCE(handle)
    if (block == nullptr || block->m_data == nullptr || block->m_size != sizeof s->controls)
        return kBadArgument;
    // Only a block of exactly 24 bytes gets here, which is what GetChunk hands out, so a chunk can
    // be read and set again unchanged. The bytes are copied, and the block stays the caller's.
    std::memcpy(s->controls, block->m_data, sizeof s->controls);
    return 0;
}

// --- plug-in information ---

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_int32_t(uint64_t handle, uint32_t code, int32_t* value, int64_t extra)
{
    OLDER_ENTER_INSTANCE(GetPluginInfo_int32_t, " " + CodeText(code) + " " + std::to_string(extra), handle)
    if (value == nullptr)
        return kBadArgument;
    // Comes before the built-in answers, so a test can change them and can also give a value to a
    // code that is otherwise not supported.
    const std::string forced = Behaviour("info_i32:" + CodeText(code));
    if (!forced.empty()) {
        *value = static_cast<int32_t>(std::strtol(forced.c_str(), nullptr, 10));
        return 0;
    }
    // The good build answers 2 for all three codes; the bad one answers 133 for 'istm', 132 for
    // 'ostm' and 100000 for 'sstm'.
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

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_MCFixedString(uint64_t handle, uint32_t code, char* buffer, int64_t extra)
{
    OLDER_ENTER_INSTANCE(GetPluginInfo_MCFixedString, " " + CodeText(code) + " " + std::to_string(extra), handle)
    // The buffer is the host's 2048 bytes.
    if (code == Code("sPTP")) {
        // The process code lives in this module.
        const std::string path = child_base::ModulePath();
        // Without a path the call is refused and the buffer is left alone.
        if (path.empty())
            return kBadArgument;
        WriteText(buffer, 2048, path);
        return 0;
    }
    // Uses the behaviour and default that GetComponentInfo uses for the process code's name;
    // change both together or the two answers disagree.
    if (code == Code("sPFN")) {
        const std::string name = Behaviour("process_name");
        WriteText(buffer, 2048, name.empty() ? "ChildProcess_OlderHalf" : name);
        return 0;
    }
    // Every other code succeeds with a text that holds the code, so a test can see which one was
    // asked.
    WriteText(buffer, 2048, "older:" + CodeText(code));
    return 0;
}

// The process function of every component: each output is its input at half
// the level. Process thread.
extern "C" __attribute__((visibility("default"))) void ChildProcess_OlderHalf(const ProcessCode::MSProcessCall* call)
{
    // Nothing to work on: returns without touching any output.
    if (!call || !call->channels)
        return;
    // The factor is fixed, and the call's coefficients are not consulted.
    child_base::ScaleChannels(*call, 0.5f);
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_MCStMemObj(uint64_t handle, uint32_t code, MPAPI_1MemBlock* block,
                                                         int64_t extra)
{
    OLDER_ENTER_INSTANCE(GetPluginInfo_MCStMemObj, " " + CodeText(code) + " " + std::to_string(extra), handle)
    // The categories are 32-bit values, as the shell's own category call gives them.
    if (code == Code("pcat")) {
        // The same pair as in GetPluginCategories; the "categories" behaviour does not change this
        // answer.
        const int32_t values[2] = {2, 5};
        return HandOut(block, values, sizeof values);
    }
    // Any other code succeeds with a small element that repeats the code and the index, again
    // without a NUL in the block.
    return HandOutText(block, "<" + CodeText(code) + " index=\"" + std::to_string(extra) + "\"/>");
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_struct(uint64_t handle, uint32_t code, void* record, int64_t extra)
{
    // The record is untyped and the code alone decides its layout; the host must pass the record
    // that belongs to the code.
    OLDER_ENTER_INSTANCE(GetPluginInfo_struct, " " + CodeText(code) + " " + std::to_string(extra), handle)
    if (record == nullptr)
        return kBadArgument;
    // extra is the meter's index. It is not checked against a number of meters, so every index
    // gets a description.
    if (code == Code("MInf")) {
        auto* m = static_cast<MPAPI_1MeterInfoRecord*>(record);
        m->MeterRef = static_cast<uint32_t>(extra);
        m->MeterType = 1;
        m->HasClip = 1;
        m->OrderInControlSurface = static_cast<uint32_t>(extra);
        // The bad build fills this name with 'M' and the one from MetersGetInfo with 'N', so the
        // source of a name can be told.
        Name(m->m_name, 'M', "Older Meter " + std::to_string(static_cast<int>(extra)));
        return 0;
    }
    if (code == Code("PmRq")) {
        auto* p = static_cast<MPAPI_1PmRqRecord*>(record);
        p->m_value1 = 0x11;
        p->m_value2 = 0x22;
        p->m_value3 = 0x33;
        std::snprintf(p->m_name, sizeof p->m_name, "states");
        // Must come before the count is inflated below: the loop trusts m_num_buffers as the
        // length of the host's array.
        NumberBuffers(p->m_buffers, p->m_num_buffers, 1, Code("XMem"));
        // An array of 4 is claimed to hold 4000, although 4 entries were written.
        if (kBad && p->m_buffers != nullptr)
            p->m_num_buffers *= 1000;  // claims more than the array the host gave
        return 0;
    }
    if (code == Code("caui")) {
        // Field 0 is input: the host puts the control index there. Indices 0 to 2 are marked
        // present; a higher one is marked absent, but still gets a name and the result 0.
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
        // Starts at 10 where 'PmRq' starts at 1, so the two sets of buffers can be told apart. The
        // 0 leaves the host's memory spaces as they are.
        NumberBuffers(q->externalBuffers, q->externalBuffersNum, 10, 0);
        return 0;
    }
    // Accepted with the record left unchanged.
    if (code == Code("adrg"))
        return 0;
    return kNotSupported;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetPluginValueStr(uint64_t handle, const char* key, char* buffer, uint32_t capacity)
{
    OLDER_ENTER_INSTANCE(GetPluginValueStr, std::string(" ") + (key ? key : "(null)") + " " + std::to_string(capacity),
                         handle)
    if (key == nullptr)
        return kBadArgument;
    const std::string value = Behaviour(std::string("value:") + key);
    // The good build refuses a key without a value. The bad build goes on for any key, since
    // WriteText fills the buffer whatever the text is.
    if (value.empty() && !kBad)
        return kNotSupported;
    // The capacity is the host's count of characters; the buffer holds one more.
    WriteText(buffer, capacity, value);
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_MetersGetInfo(uint64_t handle, uint32_t index, MPAPI_1MeterInfoRecord* m)
{
    OLDER_ENTER_INSTANCE(MetersGetInfo, " " + std::to_string(index), handle)
    if (m == nullptr)
        return kBadArgument;
    m->MeterRef = index;
    // Differs from the type 1 that 'MInf' reports, so the two ways of asking about a meter give
    // different answers.
    m->MeterType = 0;
    m->HasClip = 1;
    Name(m->m_name, 'N', "Older Out " + std::to_string(index));
    return 0;
}

OLDER_EXPORT int32_t MP_MPAPI_1_GetViewRect(uint64_t handle, int16_t* rect)
{
    OLDER_ENTER_INSTANCE(GetViewRect, "", handle)
    if (rect == nullptr)
        return kBadArgument;
    // Writes four 16-bit values, so the host's array must hold 8 bytes. All four differ, which
    // makes a mix-up of fields visible; the spans are 301 - 1 = 300 and 402 - 2 = 400.
    rect[0] = 1;
    rect[1] = 2;
    rect[2] = 301;
    rect[3] = 402;
    return 0;
}

// The exports whose work is one expression on the instance s (its value the
// result): name, parameters, the journal's text of the arguments, the
// expression.
// clang-format off
#define OLDER_SHORT_EXPORTS(X)                                                                                       \
    X(DeleteInstance, (uint64_t handle), "", (child_base::RemoveInstance(s), delete s, 0))                            \
    X(InitAlgToHardware, (uint64_t handle, ExecCallBackType callback, int64_t refcon, int32_t rate),                  \
      " " + std::to_string(rate), (s->callback = callback, s->refcon = refcon, child_base::RememberHost(callback, refcon), 0)) \
    X(CreateGUI, (uint64_t handle), "", (s->gui = true, 0))                                                           \
    X(DisposeGUI, (uint64_t handle), "", (s->gui = false, 0))                                                         \
    X(SetControllerValue, (uint64_t handle, int32_t index, double value),                                             \
      " " + std::to_string(index) + " " + std::to_string(value), IsControl(index) ? (s->controls[index] = value, 0) : kBadArgument) \
    X(GetControlState, (uint64_t handle, int32_t index, double* state), " " + std::to_string(index),                  \
      IsControl(index) ? Answer(state, s->controls[index]) : kBadArgument)                                            \
    X(GetChunk, (uint64_t handle, uint32_t type, MPAPI_1MemBlock* block, bool specific),                              \
      " " + CodeText(type) + " " + std::to_string(specific ? 1 : 0), HandOut(block, s->controls, sizeof s->controls)) \
    X(GetPluginInfo_uint32_t, (uint64_t handle, uint32_t code, uint32_t* value, int64_t extra),                       \
      " " + CodeText(code) + " " + std::to_string(extra), Answer(value, Int32Behaviour("info_u32:" + CodeText(code), 0))) \
    X(GetPluginInfo_bool, (uint64_t handle, uint32_t code, bool* value, int64_t extra),                               \
      " " + CodeText(code) + " " + std::to_string(extra), Answer(value, true))                                        \
    X(GetNumExternalBuffers, (uint64_t handle, uint32_t* count), "",                                                  \
      Answer(count, kBad ? 0xFFFFFFFFu : static_cast<uint32_t>(Int32Behaviour("ext_buffers", 2))))                    \
    X(SetPluginInfo_struct, (uint64_t handle, uint32_t code, void*, int64_t extra),                                   \
      " " + CodeText(code) + " " + std::to_string(extra), 0)                                                          \
    X(SetPluginInfo_c_str, (uint64_t handle, uint32_t code, const char* text, int64_t extra),                         \
      " " + CodeText(code) + " " + (text ? text : "(null)") + " " + std::to_string(extra), 0)                         \
    X(TextCommandWithReply, (uint64_t handle, const char* command, MPAPI_1MemBlock* block),                           \
      std::string(" ") + (command ? command : "(null)"),                                                              \
      command ? HandOutText(block, std::string("ok: ") + command) : kBadArgument) /* no NUL in the block */           \
    X(GetDrawInstructions, (uint64_t handle, MPAPI_1MemBlock* block), "", HandOutText(block, "draw"))                 \
    X(GetResource, (uint64_t handle, uint32_t type, int16_t id, MPAPI_1MemBlock* block),                              \
      " " + CodeText(type) + " " + std::to_string(id), HandOutText(block, "resource " + CodeText(type) + " " + std::to_string(id)))
// clang-format on
#define OLDER_SHORT_EXPORT(Name, params, args, expression) \
    OLDER_EXPORT int32_t MP_MPAPI_1_##Name params          \
    {                                                      \
        OLDER_ENTER(Name, args)                            \
        OLDER_INSTANCE(handle)                             \
        (void)s;                                           \
        return expression;                                 \
    }
// Each entry becomes an export that journals, checks the handle and returns its expression.
// DeleteInstance unregisters before it frees, so no lookup can return freed state.
// InitAlgToHardware also passes the callback to RememberHost, which ChildTest_CallHost depends on.
// Because the journal text is built before the handle check, null texts are replaced by "(null)"
// there.
OLDER_SHORT_EXPORTS(OLDER_SHORT_EXPORT)

#ifndef OLDER_NO_API3
// JSON-RPC: the methods named in the behaviour "api3_methods" answer an empty
// result ("api3_fail:<method>" makes one answer an error); every call is
// journalled with its parameters.
OLDER_EXPORT int32_t MP_PluginAPI3(API3CallParams* call)
{
    // Without the record there is nowhere to put a reply or a result, so this precedes everything
    // else.
    if (call == nullptr)
        return kBadArgument;
    // Outside the try block on purpose of order: a requested exception reaches the caller, where
    // inside it could be turned into a "bad request" reply.
    ThrowIfAsked("MP_PluginAPI3");
    json reply;
    int32_t rc = 0;
    try {
        // A null request is parsed as an empty text, which is not JSON and throws, so it ends in
        // the catch block like any malformed request. A request that is not an object ends there
        // too, when value() throws.
        const json request = json::parse(call->m_request_c_str ? call->m_request_c_str : "");
        const std::string method = request.value("method", std::string());
        reply["jsonrpc"] = "2.0";
        // Echoes the id with whatever type it has; a request without one gets null.
        reply["id"] = request.value("id", json());
        const std::vector<std::string> methods = API3Methods();
        // The list of names is answered even when "api3_methods" is empty, and this query is not
        // journalled.
        if (method == "GetAllMorvaAPI3FunctionNames") {
            reply["result"] = {{"func-names", methods}};
        } else {
            Journal("api3 " + method + " " + request.value("params", json::object()).dump());
            const bool served = std::find(methods.begin(), methods.end(), method) != methods.end();
            const std::string fail = Behaviour("api3_fail:" + method);
            if (!served || !fail.empty()) {
                // A method that is not listed gives -25 even if a failure is set for it. A listed
                // one gives the number in its behaviour: "-7" gives -7, and a text without a
                // number gives an error reply with code 0.
                rc = served ? static_cast<int32_t>(std::strtol(fail.c_str(), nullptr, 10)) : kNotSupported;
                reply["error"] = {{"code", rc}, {"message", "refused"}};
            } else {
                reply["result"] = json::object();
            }
        }
    } catch (const std::exception&) {
        rc = kBadArgument;
        // Replaces the whole reply, dropping any parts already filled in, so that a result and an
        // error cannot appear together.
        reply = {{"error", {{"code", rc}, {"message", "bad request"}}}};
    }
    const std::string text = reply.dump();
    if (call->m_reply_c_str != nullptr && call->m_reply_capacity != 0) {
        // Leaves room for the NUL: a capacity of 16 takes 15 bytes of the reply. A longer reply is
        // cut, and the result code does not tell.
        const size_t n = std::min<size_t>(text.size(), call->m_reply_capacity - 1);
        std::memcpy(call->m_reply_c_str, text.data(), n);
        call->m_reply_c_str[n] = '\0';
    }
    // Set on success and on failure, and equal to the return value, so the host can read either.
    call->m_result = rc;
    return rc;
}
#endif

// Every other export of the list: journal, forced result or 0.
#define OLDER_GENERIC_BODY(ret, name, params) \
    OLDER_EXPORT ret name params { return child_base::Enter(#name, ""); }
// The pasted name OLDER_CUSTOM_<export> selects the body: where such a macro is defined the export
// gets none here, otherwise it gets the generic one. The flags of the list are not used.
#define OLDER_EXPORT_(ret, name, params, flags) \
    CHILD_BASE_BODY(OLDER_CUSTOM_, name, OLDER_GENERIC_BODY)(ret, name, params)

// Every export written by hand needs a line here, or the list would define it a second time. The
// comma after the placeholder moves CHILD_BASE_NO_BODY into the place of the generic body. This
// line stands in both variants, so under OLDER_NO_API3 the export does not exist at all.
#define OLDER_CUSTOM_MP_PluginAPI3 ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_InitializeDLL ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_TerminateDLL ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetNumComponents ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetComponentInfo ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetMPAPIValueStr ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetInfoAboutScannedPlugins ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginCategories ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetComponentRelation ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_CreateInstance ~, CHILD_BASE_NO_BODY
// The exports generated by OLDER_SHORT_EXPORTS have bodies as well and need their lines like the
// others.
#define OLDER_CUSTOM_MP_MPAPI_1_DeleteInstance ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginDLLRef ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_InitAlgToHardware ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_FreeMemObject ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_CreateGUI ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DisposeGUI ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_ActivateWindow ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoMouseDown ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoMouseMove ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoMouseUp ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoMouseWheel ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoKeyDown ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoKeyUp ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_DoTouch ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetControllerValue ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetControlState ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetControllerValueFromText ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_TranslateController ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetChunk ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetChunk ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_int32_t ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_uint32_t ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_bool ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_MCFixedString ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_MCStMemObj ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetNumExternalBuffers ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginInfo_struct ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetPluginInfo_struct ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_SetPluginInfo_c_str ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetPluginValueStr ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_TextCommandWithReply ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetDrawInstructions ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetResource ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_MetersGetInfo ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_GetViewRect ~, CHILD_BASE_NO_BODY
#ifdef OLDER_NO_API3
// These three have no body of their own. Naming them here removes the generic one, so a host that
// looks them up in this variant finds no symbol; in the other variants they journal and answer 0
// or a forced result.
#define OLDER_CUSTOM_MP_MPAPI_1_UpdateAlg ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_UpdateAlgBuf ~, CHILD_BASE_NO_BODY
#define OLDER_CUSTOM_MP_MPAPI_1_ForceDoIdle ~, CHILD_BASE_NO_BODY
#endif

// Expanded after all OLDER_CUSTOM_ lines, since a macro defined later would have no effect on the
// choice of bodies.
MPAPI_1_EXPORT_LIST(OLDER_EXPORT_)

// --- test-only entries (not MP_* names) ---

CHILD_TEST_EXPORT size_t ChildTest_GetJournal(char* out, size_t capacity)
{
    return child_base::GetJournal(out, capacity);
}

// Empties the journal and forgets every behaviour; the block counts stay.
CHILD_TEST_EXPORT void ChildTest_Clear() { child_base::Clear(); }

// Keys: "fail:<export>", "throw:<export>" ("std" or an integer), "api3_methods"
// (comma list), "api3_fail:<method>", "info_i32:<code>", "info_u32:<code>",
// "value:<key>", "ext_buffers". An empty value removes the key.
CHILD_TEST_EXPORT int32_t ChildTest_SetBehaviour(const char* key, const char* value)
{
    // A null value is refused here; to remove a key, a test passes an empty text.
    if (!key || !value)
        return kBadArgument;
    // The key is not checked, so a misspelt one also answers 0 and changes nothing. The exports
    // above read further keys, among them "num_components", "type:<index>", "name:<index>",
    // "identity", "process_name", "record_size", "version_text", "categories" and
    // "shell_value:<key>".
    child_base::SetBehaviour(key, value);
    return 0;
}

// Blocks handed out, blocks given back, and frees of blocks this module did
// not hand out (or gave back twice).
CHILD_TEST_EXPORT void ChildTest_GetBlockCounts(uint64_t* handed, uint64_t* freed, uint64_t* unknown)
{
    child_base::GetBlockCounts(handed, freed, unknown);
}

// Calls the host callback that the last prepared instance got, as an older
// child does; -1 when there is none, else 0 with the host's answer.
CHILD_TEST_EXPORT int32_t ChildTest_CallHost(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3,
                                             int32_t* hostResult)
{
    // Needs an earlier InitAlgToHardware on some instance, as that is where the callback is
    // remembered.
    return child_base::CallLastHost(selector, a1, a2, a3, hostResult);
}

// Lets a test check that each CreateInstance was matched by a DeleteInstance; TerminateDLL removes
// no instances.
CHILD_TEST_EXPORT int32_t ChildTest_GetLiveInstances() { return child_base::GetLiveInstances(); }
