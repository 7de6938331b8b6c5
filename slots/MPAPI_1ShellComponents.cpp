// Enumerating the components of a loaded older shell into element types and adding them to the type list.

#include "slots/MPAPI_1ShellComponents.h"

#include <cstring>

#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MCHostSelectors.h"
#include "framework/MCVersion.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"
#include "hosting/MPAPI_1Conversions.h"
#include "platform/morvalib/MCLogger.h"
#include "slots/CPlugInTypes_MPAPI_1.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// Returned by CallShell in place of a shell result when the call threw.
constexpr int32_t kShellThrew = -1;
// Stands for "no relation known"; SetRelation is not called for it.
constexpr uint16_t kNoRelation = 0xFFFF;
constexpr uint32_t kPreferredFlag = 4;

// A call into the shell: what it throws stays here.
template <class F, class... A>
int32_t CallShell(F* fn, const char* name, A... args) noexcept
{
    // A shell need not export every function. A null entry gives kNotOffered, so callers need no
    // test of their own unless they want to skip the call.
    if (fn == nullptr)
        return mv::kNotOffered;
    // CallShell is noexcept, so an exception that got past this block would end the process.
    try {
        return fn(args...);
    } catch (...) {
        MORVA_LOG(warning, "older shell threw from " << name);
        return kShellThrew;
    }
}

// The shell's version: four null arguments, then a text buffer and its size.
constexpr int32_t kShellInfoTextSize = 254;

mv::MCVersion ReadShellVersion(mv::MCMPAPI_1FuncPtrs& table)
{
    char text[kShellInfoTextSize + 1] = {};
    // The result is not checked. If the function is absent, the zero-filled buffer stays empty and
    // MCVersion is built from an empty text. The shell is told 254, one less than the buffer
    // holds.
    CallShell(table.MP_MPAPI_1_GetInfoAboutScannedPlugins, "GetInfoAboutScannedPlugins", nullptr, nullptr, nullptr,
              nullptr, text, kShellInfoTextSize);
    text[kShellInfoTextSize] = '\0';  // a shell that filled the buffer left no NUL
    return mv::MCVersion(text);
}

// Maps a component's type code to the class that represents it. An unknown code gives null, and
// the enumeration skips that component. chainerInfo matters for "nsPI" alone and may be null, in
// which case default-made info is used.
std::unique_ptr<CPlugInTypeInfo> CreateTypeOfCode(uint32_t code, const mv::MorvaComponentInfo* chainerInfo)
{
    if (code == mv::MCFourCC("mxNS").Code() || code == mv::MCFourCC("rmGI").Code())
        return std::make_unique<CNSMatrixPlugInType_MPAPI_1>();
    if (code == mv::MCFourCC("mxNT").Code())
        return std::make_unique<CMatrixPlugInType_MPAPI_1>();
    if (code == mv::MCFourCC("nsPI").Code())
        return std::make_unique<CNSMatrixWrapedPlugInType_MPAPI_1>(chainerInfo != nullptr ? *chainerInfo
                                                                                          : mv::MorvaComponentInfo{});
    if (code == mv::MCFourCC("raPI").Code())
        return std::make_unique<CMatrixWrapedPlugInType_MPAPI_1>();
    return nullptr;
}

// The two class families start through different methods. The static_cast is unchecked, so a class
// added to CreateTypeOfCode must derive from one of the two types named here.
int32_t InitType(CPlugInTypeInfo& type, const mv::MorvaComponentInfo& info, mv::ExecCallBackType callback,
                 int64_t refcon, mv::MCMPAPI_1FuncPtrs* table)
{
    if (auto* wrapped = dynamic_cast<CMatrixWrapedPlugInType_MPAPI_1*>(&type))
        return wrapped->InitWithFuncPtrs(info, callback, refcon, table);
    return static_cast<CMatrixPlugInType_MPAPI_1&>(type).SetMPAPI_1ShellContext(info, callback, refcon, table);
}

}  // namespace

// Prepares a record for EnumerateMPAPI_1ShellComponents and deletes types left from an earlier
// run. table and chainerInfo are stored as plain pointers, so both must outlive the enumeration.
MPAPI_1ShellComponentRecord& MPAPI_1ShellComponentRecordInit(MPAPI_1ShellComponentRecord& record,
                                                             mv::MCMPAPI_1FuncPtrs* table,
                                                             const mv::MorvaComponentInfo* chainerInfo)
{
    record.table = table;
    record.types.clear();
    record.scan_flag = 0;
    record.chainer_info = chainerInfo;
    return record;
}

int32_t EnumerateMPAPI_1ShellComponents(MPAPI_1ShellComponentRecord& record, int64_t refcon,
                                        mv::ExecCallBackType callback)
{
    if (record.table == nullptr || record.table->GetNativeDLLRef() == nullptr)
        return MCPluginInstanceProxy_MPAPI_1::kShellNotLoaded;
    mv::MCMPAPI_1FuncPtrs& table = *record.table;
    uint32_t count = 0;
    int32_t result = CallShell(table.MP_MPAPI_1_GetNumComponents, "GetNumComponents", &count);
    // A failed call may still have written a number, so the count is forced to 0 and the loop does
    // not run; the failure code is what the function returns.
    if (result != 0)
        count = 0;
    if (count > kMaxShellComponents) {
        MORVA_LOG(warning, "older shell claims " << count << " components; " << kMaxShellComponents << " are read");
        count = kMaxShellComponents;
    }
    const mv::MCVersion version = ReadShellVersion(table);

    for (uint32_t i = 0; i < count; ++i) {
        mv::MPAPI_1ComponentRecord older;
        CallShell(table.MP_MPAPI_1_GetComponentInfo, "GetComponentInfo", i, &older);
        // A record the shell sent back as another size is not ours to read.
        if (older.m_header.m_size != sizeof older)
            continue;
        mv::MorvaComponentInfo info;
        mv::MPAPI_1ToComponentInfo(older, info);

        uint16_t relation = kNoRelation;
        if (table.MP_MPAPI_1_GetComponentRelation != nullptr) {
            // All ones means "no answer": the value keeps it if the shell reports success without
            // writing anything.
            uint32_t value = 0xFFFFFFFFu;
            if (CallShell(table.MP_MPAPI_1_GetComponentRelation, "GetComponentRelation", older.m_sub_code, &value) ==
                    0 &&
                value != 0xFFFFFFFFu)
                relation = static_cast<uint16_t>(value);
        }

        // With 5 as the version's number and "Reverb" as the component's name, the text is "Morva
        // 5: Reverb"; without a name it ends after the colon.
        mv::MCFixedString<63> progress("Morva ");
        progress << version.GetNumber(0) << ": ";
        mv::MCFixedString<63> name;
        mv::CopyMPAPI_1Text(older.m_plugin_name, sizeof older.m_plugin_name, name);
        if (name.c_str()[0] != '\0')
            progress << name;
        if (callback != nullptr)
            callback(mv::HostSelector::kNotifyHost51, refcon, kShellScanProgressText,
                     reinterpret_cast<intptr_t>(progress.c_str()), 0);

        // Catches int codes, so one failing component does not stop the others. Any other
        // exception leaves the function.
        try {
            std::unique_ptr<CPlugInTypeInfo> type = CreateTypeOfCode(info.m_type_code, record.chainer_info);
            if (type == nullptr)
                continue;
            if (relation != kNoRelation)
                type->SetRelation(relation);
            // Relation and first flag byte are already in place when InitType runs.
            type->SetFirstFlagByte(record.scan_flag);
            result = InitType(*type, info, callback, refcon, record.table);
            mv::MCFixedString<15> draws;
            // "no" is the default. The flag is set for exactly "yes" in lower case.
            mv::GetMPAPI_1ShellValueStr(table, kDrawsIndependentlyKey, draws, "no");
            if (std::strcmp(draws.c_str(), "yes") == 0)
                type->SetThirdFlagByte(1);
            record.types.push_back(std::move(type));
        } catch (int code) {
            MORVA_LOG(warning, "older shell component dropped: code " << code);
            // This component is dropped; its type (if made) goes with the unique_ptr.
        }
    }
    return result;
}

// Moves the record's types into the list, which holds raw pointers and takes over ownership. Two
// types count as the same component when subtype, type and id text all match; then one of them is
// kept.
void MPAPI_1ShellTypeListAppend(MPAPI_1ShellComponentRecord& record, std::vector<CChainerElementType*>& list,
                                bool preferNewer)
{
    for (std::unique_ptr<CChainerElementType>& t : record.types) {
        const auto idText = t->GetComponentIdText();
        auto match = list.end();
        for (auto it = list.begin(); it != list.end(); ++it) {
            CChainerElementType* u = *it;
            if (u->GetComponentSubType() == t->GetComponentSubType() &&
                u->GetComponentType() == t->GetComponentType() &&
                std::strcmp(u->GetComponentIdText().c_str(), idText.c_str()) == 0) {
                match = it;
                break;
            }
        }
        if (match == list.end()) {
            list.push_back(t.release());
            continue;
        }
        const auto& ui = (*match)->GetComponentInfo();
        const auto& ti = t->GetComponentInfo();
        const bool u4 = (ui.m_flags & kPreferredFlag) != 0;
        const bool t4 = (ti.m_flags & kPreferredFlag) != 0;
        const bool older = ui.m_version < ti.m_version;
        // A lower version in the list is replaced, except that an unflagged entry stays against a
        // flagged newcomer unless preferNewer is set. A flagged entry also gives way to an
        // unflagged one of any version: flagged 3 loses to unflagged 2. With equal versions and
        // equal flags the listed one stays.
        if ((older && (preferNewer || !t4 || u4)) || (u4 && !t4)) {
            // The old type is deleted, so pointers to it held elsewhere become invalid. The
            // replacement goes to the end of the list, not into the old position.
            delete *match;
            list.erase(match);
            list.push_back(t.release());
        }
        // A type not taken is deleted with the record's entry below.
    }
    // Entries that were taken are null by now, so this deletes just the types that lost.
    record.types.clear();
}
