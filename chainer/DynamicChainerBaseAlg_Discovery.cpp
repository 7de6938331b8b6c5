// Child discovery and the process-wide catalogue of plug-in types.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <boost/thread/shared_mutex.hpp>

#include "chainer/DynamicChainerBaseAlg.h"
#include "framework/MCFourCC.h"
#include "loading/CPlugInTypeInfo.h"
#include "loading/PlugInCategory.h"
#include "platform/morvalib/MCLogger.h"
#include "slots/CMatrixPlugInElements.h"
#include "slots/MPAPI_1ShellDiscovery.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// One copy per loaded module, shared by every chainer instance in it.
struct DiscoveryState {
    boost::shared_mutex lock;
    DynamicChainerBaseAlg::TypeList catalogue;              // owned; under lock
    uint32_t registered = 0;                                // instances counted in; under lock
    bool scanned = false;                                   // the catalogue holds a completed scan; under lock
    std::set<const CChainerElementType*> details_obtained;  // under lock
    MPAPI_1ShellTables older_shells;                        // outlive the catalogue's types of older shells; under lock

    // At exit a shell's own statics may be gone before these: a table still
    // held then is not terminated, and the process takes its module.
    ~DiscoveryState()
    {
        for (auto& table : older_shells)
            (void)table.release();
    }
};

// The function-local static is built on the first call, which the language makes safe between
// threads, and is torn down at process exit. The catalogue holds plain pointers, so tearing it
// down deletes no types; that is left to UnregisterFromDiscovery().
DiscoveryState& Discovery()
{
    static DiscoveryState state;
    return state;
}

using SharedLock = std::shared_lock<boost::shared_mutex>;
using ExclusiveLock = std::unique_lock<boost::shared_mutex>;

std::string ModulePathText(const MorvaComponentInfo& info)
{
    // Four bytes per unit exceed the three that UTF-8 needs at most for one UTF-16 unit, which
    // leaves room for the terminator. The zero fill makes the result an empty string if nothing is
    // written.
    char path[4 * MorvaComponentInfo::kPathUnits] = {};
    info.GetFilePath(path, sizeof path);
    return path;
}

// Equality ends at a shared terminator, so leftovers behind it do not count: two fields that both
// hold "ab" and a zero match whatever follows. Fields that use up all their units without a
// terminator are compared in full and not read beyond.
bool SameUtf16(const char16_t* a, const char16_t* b, size_t units)
{
    for (size_t i = 0; i < units; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

}  // namespace

// Lets code outside this file hold the catalogue steady, as BuildPluginChooserMenu() does, while
// the state itself stays private here. The hold is not recursive: once a writer waits, a second
// shared lock on the same thread can block for good, so do not call the finders below while one
// exists.
DynamicChainerBaseAlg::CatalogueReadLock::CatalogueReadLock() { Discovery().lock.lock_shared(); }
DynamicChainerBaseAlg::CatalogueReadLock::~CatalogueReadLock() { Discovery().lock.unlock_shared(); }

// The first call counts this instance in and fills the catalogue if no completed scan is there.
// Further calls return 0 at once, even if this instance's own scan failed; only
// UnregisterFromDiscovery() resets the flag. An instance whose scan failed stays counted and still
// has to unregister.
int32_t DynamicChainerBaseAlg::DiscoverChildComponents()
{
    if (m_discovery_registered)
        return 0;
    m_discovery_registered = 1;
    DiscoveryState& d = Discovery();
    // Counting in and deciding whether to scan happen under one exclusive
    // hold: an instance that comes while another scans waits and then uses
    // its catalogue; after a failed scan the next instance scans again.
    ExclusiveLock hold(d.lock);
    ++d.registered;
    if (d.scanned)
        return 0;
    const size_t before = d.catalogue.size();
    const size_t shellsBefore = d.older_shells.size();
    // Takes back what this scan added, so that the next scan does not list it twice. The types go
    // before the shell tables, because types of older shells depend on those tables.
    auto dropPartial = [&] {
        for (size_t i = before; i < d.catalogue.size(); ++i)
            delete d.catalogue[i];
        d.catalogue.resize(before);
        d.older_shells.resize(shellsBefore);
    };
    try {
        const std::string ownPath = ModulePathText(GetCD());
        MSC::MCMorvaPluginFolderScanner folderScanner(ownPath.c_str());
        MSC::MCPluginScannerWithScanView scanner(GetResContainer(), folderScanner, 1001);
        for (uint32_t code : m_scan_component_types)
            scanner.GetPluginScanFilter().AddComponentType(code);
        // Older shells are asked for besides the instance's own codes. Their entries make no type
        // in the loop below; they are gathered and handed to DiscoverMPAPI_1Shells() in one go.
        scanner.GetPluginScanFilter().AddComponentType(kOlderShellInfoType);
        MSC::MCPluginDiskScannerResults results;
        const int32_t r = scanner.ScanForComponents(results);
        // Nothing has been added at this point, so there is nothing to drop, and scanned stays
        // false.
        if (r != 0)
            return r;
        MCMorvaComponentInfoList list;
        results.GetComponentInfoList(list);
        const size_t count = list.GetNumComponents();
        std::vector<MorvaComponentInfo> olderShells;
        // The loop runs under the exclusive lock. Whatever it calls, AcceptPluginType() for one,
        // must not use the finders or CatalogueReadLock, or the thread would wait for itself.
        for (size_t i = 0; i < count; ++i) {
            const MorvaComponentInfo& info = *list.GetMorvaComponentInfo(i);
            if (info.m_type_code == kOlderShellInfoType) {
                olderShells.push_back(info);
                continue;
            }
            OnDiscoveryProgress(i / count, ModulePathText(info).c_str());
            // The pointer owns the type until push_back() has succeeded, so a refused type, or one
            // whose insertion throws, is deleted here.
            std::unique_ptr<CChainerElementType> type(
                CreatePluginTypeForComponent(info, GetExecCallBack(), GetExecRefCon()));
            if (type != nullptr && AcceptPluginType(type.get())) {
                d.catalogue.push_back(type.get());
                type.release();  // the catalogue's now
            }
        }
        DiscoverMPAPI_1Shells(olderShells, GetCD(), GetExecCallBack(), GetExecRefCon(), d.catalogue, d.older_shells);
        // Sorted once both sources are in. The chooser menu uses positions in this order as item
        // values, so the list must not be reordered while a menu may be open.
        std::sort(d.catalogue.begin(), d.catalogue.end(), ElementTypeLess);
        d.scanned = true;
        return 0;
    } catch (int code) {
        // A thrown int becomes the return value, just like an error code from the scan. Other
        // exceptions reach the caller after the same cleanup.
        MORVA_LOG(error, "child discovery failed: code " << code);
        dropPartial();
        return code;
    } catch (...) {
        dropPartial();
        throw;
    }
}

// The flag makes a second call do nothing, so one instance cannot be counted out twice. With two
// instances registered, the first to leave takes the count from 2 to 1 and the catalogue stays;
// the second takes it to 0 and empties it.
void DynamicChainerBaseAlg::UnregisterFromDiscovery()
{
    if (!m_discovery_registered)
        return;
    m_discovery_registered = 0;
    DiscoveryState& d = Discovery();
    ExclusiveLock hold(d.lock);
    if (d.registered > 0)
        --d.registered;
    if (d.registered != 0)
        return;
    // From here on, type pointers handed out by the finders dangle. The types are deleted before
    // the shell tables, which have to outlive them.
    for (CChainerElementType* type : d.catalogue)
        delete type;
    d.catalogue.clear();
    d.older_shells.clear();
    // Emptied with the catalogue: a later type at a reused address is new.
    d.details_obtained.clear();
    d.scanned = false;
}

// Returns a new type that the caller owns, or null if the kind or type code is not handled or
// Init() reports anything but 0. A null result is normal during a scan and just leaves the
// component out.
CChainerElementType* DynamicChainerBaseAlg::CreatePluginTypeForComponent(const MorvaComponentInfo& info,
                                                                         ExecCallBackType hostCallback, int64_t refcon)
{
    if (info.m_kind != 1)
        return nullptr;
    std::unique_ptr<CPlugInTypeInfo> type;
    if (info.m_type_code == MCFourCC("nsPI"))
        type = std::make_unique<CNSPlugInTypeInfo>();
    else if (info.m_type_code == MCFourCC("raPI"))
        type = std::make_unique<CPlugInTypeInfo>();
    else
        return nullptr;
    if (type->Init(info, hostCallback, refcon) == 0)
        return type.release();
    return nullptr;
}

// Takes no lock. The caller must hold one for as long as it uses the returned reference.
DynamicChainerBaseAlg::TypeList& DynamicChainerBaseAlg::GetChildPluginsTypeList() { return Discovery().catalogue; }

// Looks in the catalogue first, then among the internal types, and last tries the old vendor name.
// The catalogue steps take the shared lock themselves, so call this without holding it. A
// catalogue type stays valid after the lock is released only until the last registered instance
// leaves.
CChainerElementType* DynamicChainerBaseAlg::FindPluginType(const MCPluginUniqueID& identity)
{
    if (identity.getComponentSubType() == MCFourCC::kUnknown)
        return nullptr;
    if (CChainerElementType* type = FindListedPluginType(identity, nullptr))
        return type;
    for (CChainerElementType* type : m_InternalPlugInTypeList)
        if (type->GetPluginUniqueID() == identity)
            return type;
    // A VST3 class that names no vendor of its own was once listed as
    // "Other": a rack saved then finds it under its factory's vendor.
    if (identity.getVendorName() == "Other") {
        constexpr uint32_t kVST3ComponentType = 0x33545356;
        SharedLock hold(Discovery().lock);
        const TypeList copy = GetChildPluginsTypeList();
        for (CChainerElementType* type : copy) {
            if (type->GetComponentType() != kVST3ComponentType ||
                m_listed_component_types.count(kVST3ComponentType) == 0)
                continue;
            // The vendor is changed on a copy, so all other parts of the identity must still
            // match. A rack that saved "Other" thus finds a type now listed under vendor A, if the
            // rest is equal.
            MCPluginUniqueID listed = type->GetPluginUniqueID();
            listed.setVendorName("Other");
            if (listed == identity)
                return type;
        }
    }
    return nullptr;
}

CChainerElementType* DynamicChainerBaseAlg::FindPluginTypeOfInfo(const MorvaComponentInfo& info)
{
    return FindPluginType(MCPluginUniqueID(info));
}

// A type counts as listed only if this instance lists its component type. The catalogue is shared,
// so it may hold types that other instances asked for.
CChainerElementType* DynamicChainerBaseAlg::FindListedPluginType(const MCPluginUniqueID& identity, uint32_t*)
{
    SharedLock hold(Discovery().lock);
    const TypeList copy = GetChildPluginsTypeList();
    for (CChainerElementType* type : copy)
        if (m_listed_component_types.count(type->GetComponentType()) != 0 && type->GetPluginUniqueID() == identity)
            return type;
    return nullptr;
}

// Finds a type whose short name differs from the saved one but whose full name is the one given.
CChainerElementType* DynamicChainerBaseAlg::FindListedPluginTypeByName(const MCPluginUniqueID& identity,
                                                                       const char* name)
{
    if (name == nullptr || *name == '\0' || identity.getComponentSubType() == MCFourCC::kUnknown)
        return nullptr;
    SharedLock hold(Discovery().lock);
    const TypeList copy = GetChildPluginsTypeList();
    for (CChainerElementType* type : copy) {
        if (m_listed_component_types.count(type->GetComponentType()) == 0 || !(type->GetName() == name))
            continue;
        MCPluginUniqueID listed = type->GetPluginUniqueID();
        // Giving the copy the short name that is looked for takes that field out of the
        // comparison; the rest of the identity must be equal.
        listed.setShortName(identity.getShortName().c_str());
        if (listed == identity)
            return type;
    }
    return nullptr;
}

// Obtains the details for all catalogue types of the same module, not just the one passed in. The
// check before the lock is a shortcut; the loop checks again under the lock, since another thread
// may have done the work meanwhile.
void DynamicChainerBaseAlg::ObtainModuleComponentDetails(CChainerElementType* type)
{
    if (type == nullptr || type->IsDetailsOK())
        return;
    DiscoveryState& d = Discovery();
    ExclusiveLock hold(d.lock);
    const auto path = type->GetModulePath();
    for (CChainerElementType* t : d.catalogue) {
        if (std::strcmp(t->GetModulePath().c_str(), path.c_str()) != 0 || t->IsDetailsOK() ||
            d.details_obtained.count(t) != 0)
            continue;
        // The call gets a copy, so its input stays the same whatever it does to the type's own
        // record. The type is noted whatever the outcome, so one that fails is not tried again
        // until the catalogue is emptied.
        const MorvaComponentInfo copy = t->GetComponentInfo();
        t->ObtainComponentDetails(copy, GetExecCallBack(), GetExecRefCon());
        d.details_obtained.insert(t);
    }
}

// Entries with equal m_reserved0 are both kept, since neither is later. With builds 3, 5, 4 of one
// plug-in, 3 goes when it meets 5, then 4 goes against 5, and 5 remains.
void DynamicChainerBaseAlg::RemoveDuplicateComponents(MCMorvaComponentInfoList& list)
{
    for (size_t i = 0; i < list.GetNumComponents(); ++i) {
        for (size_t j = i + 1; j < list.GetNumComponents();) {
            const MorvaComponentInfo& a = *list.GetMorvaComponentInfo(i);
            const MorvaComponentInfo& b = *list.GetMorvaComponentInfo(j);
            // Same version and the same identifying text: keep the later build.
            const bool duplicate =
                a.m_version == b.m_version && SameUtf16(a.m_plugin_id, b.m_plugin_id, MorvaComponentInfo::kTextUnits);
            if (duplicate && a.m_reserved0 < b.m_reserved0) {
                // The next entry slides into position i, so j starts over right behind it. Both
                // references are fetched anew on each pass because a removal shifts the list.
                list.RemoveMorvaComponentInfo(i);
                j = i + 1;
                continue;
            }
            if (duplicate && b.m_reserved0 < a.m_reserved0) {
                list.RemoveMorvaComponentInfo(j);
                continue;
            }
            ++j;
        }
    }
}

// Meant to be called twice: with a null buffer it stores the needed size, with a buffer it takes
// *size as the capacity. The catalogue may change between the calls, so the size is worked out
// again each time. Another selector returns 0 and touches nothing.
int32_t DynamicChainerBaseAlg::GetInfoStruct(uint32_t selector, void* buffer, int32_t* size)
{
    if (selector != kInfoSelectorTypes)
        return 0;
    if (size == nullptr)
        return kInfoNoSize;
    SharedLock hold(Discovery().lock);
    const TypeList& types = Discovery().catalogue;
    const uint32_t n = static_cast<uint32_t>(types.size());
    // Eight header bytes plus three 4-byte values per type: 3 types need 3 * 12 + 8 = 44. An empty
    // catalogue asks for 20, as much as one type would, though only the header is written. The
    // 64-bit sum cannot overflow.
    const int64_t needed = n == 0 ? 20 : int64_t{n} * 12 + 8;
    if (buffer == nullptr) {
        *size = static_cast<int32_t>(needed);
        return 0;
    }
    if (*size < needed)
        return kReplyDoesNotFit;
    auto* out = static_cast<uint8_t*>(buffer);
    // Writes the low byte first whatever the machine's byte order, and memcpy() lets the buffer
    // have any alignment.
    auto put = [&out](uint32_t v) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 24)};
        std::memcpy(out, bytes, 4);
        out += 4;
    };
    put(12);
    put(n);
    for (CChainerElementType* type : types) {
        put(type->GetComponentSubType());
        put(static_cast<uint32_t>(type->GetAlgType()));
        put(type->GetRelation());
    }
    return 0;
}

// Packs the names in enumerator order, each with its own terminator. These are the texts that
// GetPluginsOfCategory() compares with.
int32_t DynamicChainerBaseAlg::GetPluginCategoryNames(MCStMemObj& names)
{
    std::string all;
    for (int32_t c = kPlugInCategory_Dynamics; c <= kPlugInCategory_VST3; ++c) {
        all += PlugInCategoryName(static_cast<PlugInCategory>(c)).c_str();
        all.push_back('\0');
    }
    names.Clear();
    if (!names.Resize(all.size()))
        return 0;
    std::memcpy(names.Data(), all.data(), all.size());
    return 0;
}

// Appends to out, so what OnListPluginsOfCategory() put there stays in front. That hook runs
// before the shared lock is taken.
int32_t DynamicChainerBaseAlg::GetPluginsOfCategory(uint32_t selector, const MCStMemObj& category, MCStMemObj& out)
{
    OnListPluginsOfCategory(selector, category, out);
    MCFixedString<127> wanted;
    const auto* text = reinterpret_cast<const char*>(category.Data());
    // Stops at the terminator or at the end of the data, so the caller's text need not be
    // terminated.
    for (size_t i = 0; text != nullptr && i < category.Size() && text[i] != '\0'; ++i)
        wanted << text[i];
    std::string list;
    {
        SharedLock hold(Discovery().lock);
        for (CChainerElementType* type : GetChildPluginsTypeList()) {
            for (const PlugInCategory_type& code : type->GetCategories()) {
                const MCFixedString<31> name = PlugInCategoryName(PlugInCategoryFromCode(code.Code()));
                if (std::strcmp(name.c_str(), wanted.c_str()) != 0 || !IsPluginTypeListed(type, selector) ||
                    m_listed_component_types.count(type->GetComponentType()) == 0)
                    continue;
                // An entry is the subtype's text, the name, the slot suffix and then the marks.
                // Without a suffix, subtype "ABCD" and name "Comp" with type word 1 give
                // "ABCDComp*", and at 192000 Hz with a maximum of 96000 also " (unsupported sample
                // rate)".
                MCFixedString<255> entry(FourCCToText(type->GetComponentSubType()).c_str());
                const MCFixedString<63> typeName = type->GetName();
                entry << typeName.c_str() << GetSlotIOSuffix(type, typeName).c_str();
                if (type->GetTypeWord() == 1)
                    entry << "*";
                if (GetSampleRate() > type->GetMaxSampleRate())
                    entry << " (unsupported sample rate)";
                list.append(entry.c_str());
                list.push_back('\0');
            }
        }
    }
    // An empty string ends the list, so a category without matches still yields one zero byte.
    list.push_back('\0');
    out.Append(list.data(), list.size());
    return 0;
}
