// A shell module of the older interface that knows nothing of the host's
// headers: it reads and writes the records of the older interface at their
// byte offsets, as a shell built elsewhere would. Three components:
//   0 "Record NS"    'mxNS' 'RcNS': creation value 7; its process-code
//                    description is named "NSGainMix" and allows 96 kHz, two
//                    channels in and out; an instance cannot start at 44.1 kHz
//   1 "Record Plain" 'mxNT' 'RcMT': creation value 0; answers a highest rate
//                    and a latency below 0
//   2 (63 characters) 'mxNS' 'RcLg': identity, vendor and name of 63 characters
//
// Every call goes to a journal that tests read through ChildTest_GetJournal, and
// to the file that OLDER_RECORD_SHELL_JOURNAL names (one line a call) when the
// shell runs inside another process. Blocks handed out are counted, and so are
// those given back.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "children/ChildBase.h"

#define RECORD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kNotSupported = -25;
using child_base::Behaviour;
using child_base::CodeText;
using child_base::kBadArgument;
using child_base::kNoInstance;
constexpr int32_t kRateRefused = -5;

// Four-character codes: the first character in the most significant byte.
constexpr uint32_t Code(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

template <class T>
void Put(void* record, size_t offset, T value)
{
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

template <class T>
T Get(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

void PutText(void* record, size_t offset, size_t size, const std::string& text)
{
    char* field = static_cast<char*>(record) + offset;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

// The component record: 1608 bytes.
constexpr size_t kComponentRecordSize = 1608;
constexpr size_t kKindAt = 16, kPathAt = 20, kTypeAt = 1044, kSubAt = 1048, kThirdAt = 1052, kNameAt = 1056;
constexpr size_t kFirstVersionAt = 1120, kSecondVersionAt = 1152, kCreationAt = 1184, kDescAt = 1192;
constexpr size_t kIdentityAt = 1360, kSecondTextAt = 1424, kFlagWordAt = 1504, kDisplayNameAt = 1512;
constexpr size_t kPluginVersionAt = 1576;
// Inside a version record: the four numbers.
constexpr size_t kVersionNumbersAt = 16;
// Inside the process-code description.
constexpr size_t kDescFirstAt = 16, kDescNameAt = 24, kDescValuesAt = 88, kDescFollowingAt = 156;

struct Component {
    const char* name;
    uint32_t type;
    uint32_t sub;
    uint32_t creation;
    const char* identity;
    const char* vendor;
    const char* desc_name;
    uint32_t values[8];  // the eight values: fifth the highest rate, then in, side chain, out
};

#define RECORD_LONG_63 "Record shell component whose identity fills sixty-three chars!!"
#define RECORD_VENDOR_63 "Record shell vendor whose name fills exactly sixty-three chars!"
static_assert(sizeof(RECORD_LONG_63) == 64 && sizeof(RECORD_VENDOR_63) == 64);

const Component kComponents[] = {
    {"Record NS",
     Code("mxNS"),
     Code("RcNS"),
     7,
     "RecordNS",
     "Record Works",
     "NSGainMix",
     {11, 12, 13, 14, 96000, 2, 0, 2}},
    {"Record Plain",
     Code("mxNT"),
     Code("RcMT"),
     0,
     "RecordPlain",
     "Record Works",
     "RecordPlainCode",
     {0, 0, 0, 0, 48000, 2, 0, 2}},
    {RECORD_LONG_63,
     Code("mxNS"),
     Code("RcLg"),
     0,
     RECORD_LONG_63,
     RECORD_VENDOR_63,
     "NSGainMix",
     {0, 0, 0, 0, 48000, 2, 0, 2}},
};
constexpr uint32_t kNumComponents = 3;

struct Instance {
    uint32_t sub = 0;
};

// Each call into the journal, and into the file OLDER_RECORD_SHELL_JOURNAL
// names when it is set.
void Journal(const std::string& line)
{
    static std::mutex file_lock;
    child_base::Journal(line);
    if (const char* path = std::getenv("OLDER_RECORD_SHELL_JOURNAL")) {
        std::lock_guard<std::mutex> guard(file_lock);
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
}

bool IsInstance(uint64_t handle) { return child_base::InstanceOf<Instance>(handle) != nullptr; }

const Component* ComponentOf(uint32_t sub)
{
    for (const Component& c : kComponents)
        if (c.sub == sub)
            return &c;
    return nullptr;
}

// A memory block: the data pointer, then its 64-bit size.
int32_t HandOut(void* block, const void* bytes, size_t size) { return child_base::HandOutBlock(block, bytes, size); }

}  // namespace

// --- the shell ---

RECORD_EXPORT int32_t MP_MPAPI_1_InitializeDLL()
{
    Journal("InitializeDLL");
    return 0;
}

RECORD_EXPORT int32_t MP_MPAPI_1_TerminateDLL()
{
    Journal("TerminateDLL");
    return 0;
}

RECORD_EXPORT int32_t MP_MPAPI_1_GetNumComponents(uint32_t* count)
{
    Journal("GetNumComponents");
    if (count == nullptr)
        return kBadArgument;
    *count = kNumComponents;
    return 0;
}

// Four null arguments, then the host's text buffer and its size.
RECORD_EXPORT int32_t MP_MPAPI_1_GetInfoAboutScannedPlugins(void* a, void* b, void* c, void* d, char* text,
                                                            int32_t size)
{
    const bool nulls = a == nullptr && b == nullptr && c == nullptr && d == nullptr;
    Journal("GetInfoAboutScannedPlugins nulls=" + std::to_string(nulls ? 1 : 0) +
            " text=" + std::to_string(text != nullptr ? 1 : 0) + " size=" + std::to_string(size));
    if (text == nullptr || size <= 0)
        return kBadArgument;
    const std::string version = "7.3.1";
    PutText(text, 0, static_cast<size_t>(size), version);
    return 0;
}

RECORD_EXPORT int32_t MP_MPAPI_1_GetComponentInfo(uint32_t index, void* record)
{
    if (record == nullptr || index >= kNumComponents)
        return kBadArgument;
    Journal("GetComponentInfo " + std::to_string(index) + " version=" + std::to_string(Get<int32_t>(record, 0)) +
            " size=" + std::to_string(Get<uint64_t>(record, 8)));
    if (Get<uint64_t>(record, 8) != kComponentRecordSize)
        return kBadArgument;
    const Component& c = kComponents[index];
    Put<int32_t>(record, kKindAt, 1);
    PutText(record, kPathAt, 1024, child_base::ModulePath());
    Put<uint32_t>(record, kTypeAt, c.type);
    Put<uint32_t>(record, kSubAt, c.sub);
    Put<uint32_t>(record, kThirdAt, Code("RcSh"));
    PutText(record, kNameAt, 64, c.name);
    for (uint32_t i = 0; i < 4; ++i) {
        Put<uint32_t>(record, kFirstVersionAt + kVersionNumbersAt + 4 * i, 5 + i);
        Put<uint32_t>(record, kSecondVersionAt + kVersionNumbersAt + 4 * i, 6 + i);
    }
    Put<uint32_t>(record, kPluginVersionAt + kVersionNumbersAt, 3);
    Put<uint32_t>(record, kPluginVersionAt + kVersionNumbersAt + 4, 1);
    Put<uint32_t>(record, kCreationAt, c.creation);
    Put<uint32_t>(record, kDescAt + kDescFirstAt, Code("RcPC"));
    PutText(record, kDescAt + kDescNameAt, 64, c.desc_name);
    for (uint32_t i = 0; i < 8; ++i)
        Put<uint32_t>(record, kDescAt + kDescValuesAt + 4 * i, c.values[i]);
    Put<uint32_t>(record, kDescAt + kDescFollowingAt, 77);
    PutText(record, kIdentityAt, 64, c.identity);
    PutText(record, kSecondTextAt, 80, c.vendor);
    Put<uint64_t>(record, kFlagWordAt, 0);
    PutText(record, kDisplayNameAt, 64, std::string(c.name).substr(0, 30) + " shown");
    return 0;
}

// Categories as 32-bit values: Dynamics (1) and EQ (2).
RECORD_EXPORT int32_t MP_MPAPI_1_GetPluginCategories(uint32_t sub, void* block)
{
    Journal("GetPluginCategories " + CodeText(sub));
    const int32_t values[2] = {1, 2};
    return HandOut(block, values, sizeof values);
}

RECORD_EXPORT int32_t MP_MPAPI_1_FreeMemObject(void* block) { return child_base::FreeBlock(block); }

// --- instances ---

RECORD_EXPORT int32_t MP_MPAPI_1_CreateInstance(uint32_t type, uint32_t sub, uint32_t flag, uint64_t* handle)
{
    Journal("CreateInstance " + CodeText(type) + " " + CodeText(sub) + " flag=" + std::to_string(flag));
    if (handle == nullptr || ComponentOf(sub) == nullptr)
        return kBadArgument;
    auto* s = new Instance;
    s->sub = sub;
    child_base::AddInstance(s);
    *handle = reinterpret_cast<uintptr_t>(s);
    return 0;
}

RECORD_EXPORT int32_t MP_MPAPI_1_DeleteInstance(uint64_t handle)
{
    Journal("DeleteInstance");
    Instance* s = child_base::InstanceOf<Instance>(handle);
    if (s == nullptr)
        return kNoInstance;
    child_base::RemoveInstance(s);
    delete s;
    return 0;
}

// The NS component does not start at 44.1 kHz.
RECORD_EXPORT int32_t MP_MPAPI_1_InitAlgToHardware(uint64_t handle, void*, int64_t, int32_t rate)
{
    Instance* s = child_base::InstanceOf<Instance>(handle);
    Journal("InitAlgToHardware " + std::to_string(rate));
    if (s == nullptr)
        return kNoInstance;
    return s->sub == Code("RcNS") && rate == 44100 ? kRateRefused : 0;
}

RECORD_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_int32_t(uint64_t handle, uint32_t code, int32_t* value, int64_t)
{
    Journal("GetPluginInfo_int32_t " + CodeText(code));
    Instance* s = child_base::InstanceOf<Instance>(handle);
    if (s == nullptr || value == nullptr)
        return kNoInstance;
    const bool plain = s->sub == Code("RcMT");
    if (code == Code("maxr") && plain) {
        *value = -1000000;  // read unsigned, some four billion hertz
        return 0;
    }
    if (code == Code("dlay") && plain) {
        *value = -64;
        return 0;
    }
    return kNotSupported;
}

RECORD_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_uint32_t(uint64_t handle, uint32_t code, uint32_t* value, int64_t)
{
    Journal("GetPluginInfo_uint32_t " + CodeText(code));
    if (!IsInstance(handle) || value == nullptr)
        return kNoInstance;
    return code == Code("Metr") ? (*value = 0, 0) : kNotSupported;  // no meters
}

// The host's buffer of 2048 bytes.
RECORD_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_MCFixedString(uint64_t handle, uint32_t code, char* text, int64_t)
{
    Journal("GetPluginInfo_MCFixedString " + CodeText(code));
    if (!IsInstance(handle) || text == nullptr)
        return kNoInstance;
    if (code == Code("algT")) {
        PutText(text, 0, 2048, "Rcrd");
        return 0;
    }
    if (code == Code("sPFN")) {
        const std::string name = Behaviour("process_function");
        PutText(text, 0, 2048, name.empty() ? "NSGainMix" : name);
        return 0;
    }
    return kNotSupported;
}

RECORD_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_MCStMemObj(uint64_t handle, uint32_t code, void* block, int64_t)
{
    Journal("GetPluginInfo_MCStMemObj " + CodeText(code));
    if (!IsInstance(handle))
        return kNoInstance;
    if (code == Code("pcat")) {
        const int32_t values[2] = {1, 2};
        return HandOut(block, values, sizeof values);
    }
    return kNotSupported;
}

RECORD_EXPORT int32_t MP_MPAPI_1_GetNumExternalBuffers(uint64_t handle, uint32_t* count)
{
    Journal("GetNumExternalBuffers");
    if (!IsInstance(handle) || count == nullptr)
        return kNoInstance;
    *count = 0;
    return 0;
}

// 'reqR': the DSP request of 96 bytes; 'PmRq': the process-memory request of 120.
RECORD_EXPORT int32_t MP_MPAPI_1_GetPluginInfo_struct(uint64_t handle, uint32_t code, void* record, int64_t)
{
    Journal("GetPluginInfo_struct " + CodeText(code) +
            (record != nullptr ? " size=" + std::to_string(Get<uint64_t>(record, 8)) : ""));
    Instance* s = child_base::InstanceOf<Instance>(handle);
    if (s == nullptr || record == nullptr)
        return kNoInstance;
    const Component* c = ComponentOf(s->sub);
    if (code == Code("reqR") && Get<uint64_t>(record, 8) == 96) {
        Put<int32_t>(record, 32, static_cast<int32_t>(c->values[4]));  // MaxSampleRate
        Put<int32_t>(record, 36, static_cast<int32_t>(c->values[5]));  // NumInputs
        Put<int32_t>(record, 40, static_cast<int32_t>(c->values[6]));  // NumSideChainInputs
        Put<int32_t>(record, 44, static_cast<int32_t>(c->values[7]));  // NumOutputs
        return 0;
    }
    if (code == Code("PmRq") && Get<uint64_t>(record, 8) == 120) {
        Put<uint64_t>(record, 16, 3);  // coefficient words
        Put<uint64_t>(record, 24, 0);
        PutText(record, 48, 64, c->desc_name);
        Put<uint64_t>(record, 112, 0);
        return 0;
    }
    return kNotSupported;
}

// The NS code image of the host's format: its tag, then the names it holds.
RECORD_EXPORT int32_t MP_MPAPI_1_GetNSProcessSize(uint64_t handle, int32_t, int32_t, size_t* size);
RECORD_EXPORT int32_t MP_MPAPI_1_RetrieveNSProcessCode(uint64_t handle, int32_t, int32_t, char* code);

namespace {
std::string NSImage()
{
    std::string image("MVNSCODE", 8);
    for (const char* name : {"NSGainMix", "NSGainMix_Alloc", "NSGainMix_Dealloc"}) {
        image += name;
        image += '\0';
    }
    return image;
}
}  // namespace

int32_t MP_MPAPI_1_GetNSProcessSize(uint64_t handle, int32_t processor, int32_t os, size_t* size)
{
    Journal("GetNSProcessSize " + std::to_string(processor) + " " + std::to_string(os));
    if (!IsInstance(handle) || size == nullptr)
        return kNoInstance;
    *size = NSImage().size();
    return 0;
}

int32_t MP_MPAPI_1_RetrieveNSProcessCode(uint64_t handle, int32_t, int32_t, char* code)
{
    Journal("RetrieveNSProcessCode");
    if (!IsInstance(handle) || code == nullptr)
        return kNoInstance;
    const std::string image = NSImage();
    std::memcpy(code, image.data(), image.size());
    return 0;
}

// --- for tests ---

RECORD_EXPORT size_t ChildTest_GetJournal(char* out, size_t capacity) { return child_base::GetJournal(out, capacity); }

RECORD_EXPORT void ChildTest_Clear() { child_base::Clear(); }

// A null value is an empty one; an empty value removes the key.
RECORD_EXPORT int32_t ChildTest_SetBehaviour(const char* key, const char* value)
{
    if (key == nullptr)
        return kBadArgument;
    child_base::SetBehaviour(key, value != nullptr ? value : "");
    return 0;
}

// This shell does not count frees of blocks it did not hand out.
RECORD_EXPORT void ChildTest_GetBlockCounts(uint64_t* handed, uint64_t* freed, uint64_t* unknown)
{
    child_base::GetBlockCounts(handed, freed, nullptr);
    if (unknown != nullptr)
        *unknown = 0;
}

RECORD_EXPORT int32_t ChildTest_GetLiveInstances() { return child_base::GetLiveInstances(); }
