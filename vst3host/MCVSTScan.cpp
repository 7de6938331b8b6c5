// The module scan, its cache files, the scanner program's request and answer, and the failed-scan record.

#include "vst3host/MCVSTScan.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/MCPluginScanner.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/shell/MScanService.h"
#include "vst3host/MCVSTModule.h"
#include "vst3host/MCVSTPlugin.h"
#include "vst3host/mvVSTKit.h"

extern char** environ;

namespace mvVSTKit {
namespace fs = std::filesystem;
using namespace mvMorvaV14_0_83_84;

namespace {

constexpr char kScanMethod[] = "scanner.scan.vst3";
constexpr char kSaveCachesSwitch[] = "SaveVST3ScanCaches";
constexpr int32_t kScanFailed = -1;
constexpr int32_t kScanThrew = -4;

std::string Text16(const char16_t* text)
{
    char buffer[MorvaComponentInfo::kPathUnits * 3];
    Utf16ToUtf8(text, MorvaComponentInfo::kPathUnits, buffer, sizeof buffer);
    return buffer;
}

std::string FourChars(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

// Exactly four characters give the code, anything else '????'.
uint32_t CodeOfText(const char* text) { return MCFourCC(text).Code(); }

std::string Cut63(const char* text)
{
    std::string s = text != nullptr ? text : "";
    return s.size() > 63 ? s.substr(0, 63) : s;
}

bool SaveCaches() { return IsExistSpecificDiagnosticsFolder(kSaveCachesSwitch); }

fs::path CacheRoot() { return fs::path(MorvaFolders::GetCacheRoot().c_str()) / "VST3Scan"; }

std::string Leaf(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

constexpr char kFailedScanFile[] = "SCAN_FAILED";
constexpr char kModuleTimeAttribute[] = "ModuleTime";

// A file time in nanoseconds, or -1 when there is no such file.
int64_t FileTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

int64_t ModuleTime(const std::string& modulePath)
{
    return std::max(FileTime(modulePath), FileTime(ModuleBinaryPath(modulePath)));
}

SubCategoryMap& SubCategoriesById()
{
    static SubCategoryMap map;
    return map;
}

std::string ModuleBinaryPath(const std::string& modulePath)
{
    std::error_code ec;
    if (!fs::is_directory(modulePath, ec))
        return modulePath;
    const fs::path bundle(modulePath);
    const std::string leaf = Leaf(modulePath);
    const std::string stem = leaf.size() > 5 ? leaf.substr(0, leaf.size() - 5) : leaf;
    return (bundle / "Contents" / "x86_64-linux" / (stem + ".so")).string();
}

bool ModuleCacheFolder(const std::string& modulePath, std::string& folder)
{
    const std::string leaf = Leaf(modulePath);
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('/') != std::string::npos)
        return false;
    folder = (CacheRoot() / leaf).string();
    return true;
}

std::string GlobalCategoriesPath() { return (CacheRoot() / "CATEGORIES").string(); }

uint32_t MakeSubTypeCode(int32_t sideChainChannels, char letter) noexcept
{
    if (sideChainChannels < 0 || sideChainChannels > 9)
        return MCFourCC::kUnknown;
    return MCFourCC('V', 'S', static_cast<char>('0' + sideChainChannels), letter).Code();
}

void DescribeLayout(MCVSTPlugin* plugin, std::vector<MorvaComponentInfo>& list, MorvaComponentInfo& record,
                    SubCategoryMap& map, const std::vector<std::string>& subCategories, int32_t inputs, int32_t outputs)
{
    if (PrepareProcessing(plugin, 44100.0, 512, inputs, outputs) != kKitOk) {
        StopProcessing(plugin);
        return;
    }
    const char letter = inputs == 1 && outputs == 1 ? 'M' : inputs == 2 && outputs == 2 ? 'S' : 'X';
    record.m_component_code = MakeSubTypeCode(GetAuxInputChannelCount(plugin), letter);
    list.push_back(record);
    map[MCPluginUniqueID(record)] = subCategories;
    StopProcessing(plugin);
}

namespace {

int32_t ScanModuleClasses(const std::string& modulePath, std::vector<MorvaComponentInfo>& records,
                          SubCategoryMap& identities, std::vector<MCVSTFailure>& failures)
{
    const std::string binary = ModuleBinaryPath(modulePath);
    int32_t result = kScanFailed;
    // Held for the whole scan, so that the module loads once for all its classes.
    MCVSTModuleHandle module = MCVSTModuleRegistry::Instance().AcquireModule(binary.c_str());
    try {
        if (module == nullptr || module->GetPath().IsEmpty() || module->GetFactory() == nullptr) {
            MCVSTFailure failure;
            failure.step = module ? module->GetLoadStep() : "dlopen";
            failure.path = binary;
            failure.detail = "the module did not load: " + (module ? module->GetLoadError() : std::string());
            failures.push_back(std::move(failure));
        } else {
            std::vector<VST3::Hosting::ClassInfo> classes =
                VST3::Hosting::PluginFactory{Steinberg::IPtr<Steinberg::IPluginFactory>(module->GetFactory())}
                    .classInfos();
            for (const auto& info : classes) {
                const auto& subs = info.subCategories();
                if (std::find(subs.begin(), subs.end(), "Instrument") != subs.end() ||
                    info.category() != "Audio Module Class" || info.vendor() == "Morva")
                    continue;
                MorvaComponentInfo record;
                record.m_kind = 2;
                record.SetFilePath(binary.c_str());
                record.m_type_code = kVST3ComponentType;
                record.SetPluginName(info.name().c_str());
                // The identity's short name is the class name.
                Utf8ToUtf16(Cut63(info.name().c_str()).c_str(), record.m_plugin_id, MorvaComponentInfo::kTextUnits);
                record.SetManufacturerName(info.vendor().empty() ? "Other" : info.vendor().c_str());
                record.SetCategory(info.category().empty() ? "VST3" : info.category().c_str());
                if (!record.m_id.Decode(info.ID().toString().c_str()))
                    continue;
                MCVSTFailure failure;
                MCVSTPluginPtr plugin(CreatePlugin(record, failure));
                if (!plugin) {
                    failures.push_back(std::move(failure));  // the host reports it, once
                    continue;
                }
                for (auto [in, out] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{1, 2}})
                    DescribeLayout(plugin.get(), records, record, identities, subs, in, out);
                result = 0;
            }
        }
    } catch (const std::exception& e) {
        MORVA_LOG(error, "VST3 scan of " << modulePath.c_str() << " threw: " << e.what());
        failures.push_back(MCVSTFailure{"scan", binary, {}, false, 0, std::string("it threw: ") + e.what()});
        result = kScanThrew;
    } catch (...) {
        MORVA_LOG(error, "VST3 scan of " << modulePath.c_str() << " threw");
        failures.push_back(MCVSTFailure{"scan", binary, {}, false, 0, "it threw"});
        result = kScanThrew;
    }
    return result;
}

bool WriteDocument(const pugi::xml_document& doc, const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return PugiXML::write_xml_to_file(doc, path.c_str(), 0) == 0;
}

}  // namespace

int32_t ScanModule(const char* modulePath, std::vector<MCVSTFailure>* failures) noexcept
{
    try {
        if (modulePath == nullptr || *modulePath == '\0')
            return kScanFailed;
        std::string folder;
        if (!ModuleCacheFolder(modulePath, folder))
            return kScanFailed;
        std::vector<MorvaComponentInfo> records;
        SubCategoryMap identities;
        std::vector<MCVSTFailure> failed;
        const int32_t result = ScanModuleClasses(modulePath, records, identities, failures ? *failures : failed);
        if (result != 0)
            return result;
        pugi::xml_document list;
        pugi::xml_node compList = list.append_child("CompList");
        // What the records were read from: kept caches of a module that
        // changed since are not believed.
        compList.append_attribute(kModuleTimeAttribute) = std::to_string(ModuleTime(modulePath)).c_str();
        WriteComponentListXML(records, compList);
        pugi::xml_document categories;
        WriteCategoriesXML(identities, categories);
        for (auto& [id, subs] : identities)
            SubCategoriesById()[id] = subs;
        if (!WriteDocument(list, fs::path(folder) / "COMP_INFO") ||
            !WriteDocument(categories, fs::path(folder) / "CATEGORIES"))
            return kScanThrew;
        return 0;
    } catch (const std::exception& e) {
        MORVA_LOG(error, "VST3 scan of " << modulePath << " failed: " << e.what());
        return kScanThrew;
    } catch (...) {
        MORVA_LOG(error, "VST3 scan of " << modulePath << " failed: it threw");
        return kScanThrew;
    }
}

void WriteComponentListXML(const std::vector<MorvaComponentInfo>& records, pugi::xml_node node)
{
    for (const MorvaComponentInfo& r : records) {
        pugi::xml_node c = node.append_child("Comp");
        c.append_attribute("kind") = r.m_kind;
        c.append_attribute("path") = Text16(r.m_file_path).c_str();
        c.append_attribute("type") = r.m_type_code;
        c.append_attribute("subtype") = FourChars(r.m_component_code).c_str();
        c.append_attribute("name") = Text16(r.m_plugin_name).c_str();
        c.append_attribute("shortName") = Text16(r.m_plugin_id).c_str();
        c.append_attribute("manufacturer") = Text16(r.m_manufacturer_name).c_str();
        c.append_attribute("category") = Text16(r.m_category).c_str();
        char id[64] = {};
        r.m_id.Encode(id, sizeof id);
        c.append_attribute("id") = id;
    }
}

void ReadComponentListXML(const pugi::xml_node& list, MCMorvaComponentInfoList& out)
{
    for (pugi::xml_node c : list.children("Comp")) {
        MorvaComponentInfo r;
        // Only VST3 records come from these files, whatever they say.
        r.m_kind = 2;
        r.m_type_code = kVST3ComponentType;
        r.SetFilePath(c.attribute("path").as_string());
        r.m_component_code = CodeOfText(c.attribute("subtype").as_string());
        r.SetPluginName(c.attribute("name").as_string());
        Utf8ToUtf16(Cut63(c.attribute("shortName").as_string()).c_str(), r.m_plugin_id, MorvaComponentInfo::kTextUnits);
        r.SetManufacturerName(c.attribute("manufacturer").as_string());
        r.SetCategory(c.attribute("category").as_string());
        if (!r.m_id.Decode(c.attribute("id").as_string()))
            continue;
        out.AddMorvaComponentInfo(r);
    }
}

void WriteCategoriesXML(const SubCategoryMap& map, pugi::xml_node node)
{
    for (const auto& [id, subs] : map) {
        pugi::xml_node c = node.append_child("Category");
        c.append_child("SubType").text() = FourChars(id.getComponentSubType().Code()).c_str();
        c.append_child("VendorName").text() = id.getVendorName().c_str();
        char text[64] = {};
        id.getUniqueID().Encode(text, sizeof text);
        c.append_child("VST_class_ID").text() = text;
        c.append_child("ShortName").text() = id.getShortName().c_str();
        pugi::xml_node list = c.append_child("Categories");
        for (const std::string& s : subs)
            list.append_child("Category").text() = s.c_str();
    }
}

void ReadCategoriesXML(SubCategoryMap& map, const pugi::xml_document& doc)
{
    for (pugi::xml_node c : doc.children("Category")) {
        MCPluginUniqueID id;
        if (pugi::xml_node n = c.child("SubType"))
            id.setComponentSubType(CodeOfText(n.text().as_string()));
        if (pugi::xml_node n = c.child("VendorName"))
            id.setVendorName(Cut63(n.text().as_string()).c_str());
        if (pugi::xml_node n = c.child("ShortName"))
            id.setShortName(Cut63(n.text().as_string()).c_str());
        if (pugi::xml_node n = c.child("VST_class_ID")) {
            MC16BytesID bytes;
            if (bytes.Decode(n.text().as_string()))
                id.setUniqueID(bytes);
        }
        if (pugi::xml_node list = c.child("Categories")) {
            std::vector<std::string>& subs = map[id];
            subs.clear();
            for (pugi::xml_node s : list.children())
                subs.emplace_back(s.text().as_string());
        }
    }
}

int32_t ReadScanCaches(const char* modulePath, MCMorvaComponentInfoList& list) noexcept
{
    try {
        std::string folder;
        if (modulePath == nullptr || !ModuleCacheFolder(modulePath, folder))
            return kScanNoCache;
        int32_t result = kScanNoCache;
        const bool keep = SaveCaches();
        std::error_code ec;
        const fs::path compInfo = fs::path(folder) / "COMP_INFO";
        const fs::path categories = fs::path(folder) / "CATEGORIES";
        if (fs::is_regular_file(compInfo, ec)) {
            pugi::xml_document doc;
            MCMorvaComponentInfoList read;
            const bool readable = PugiXML::read_xml_from_file(doc, compInfo.c_str()) == 0;
            const pugi::xml_attribute time = doc.document_element().attribute(kModuleTimeAttribute);
            if (readable && time && time.as_llong(-2) != ModuleTime(modulePath)) {
                // The module changed since its scan: both caches are stale.
                MORVA_LOG(info, "VST3 scan caches of " << modulePath << " are older than the module: scanning again");
                fs::remove(compInfo, ec);
                fs::remove(categories, ec);
                return kScanNoCache;
            }
            if (readable)
                ReadComponentListXML(doc.document_element(), read);
            else
                MORVA_LOG(warning, "VST3 scan cache not readable: " << compInfo.c_str());
            // A record names the module it is loaded from: only this module's own are taken.
            const std::string binary = ModuleBinaryPath(modulePath);
            for (size_t i = 0; i < read.GetNumComponents(); ++i)
                if (Text16(read.GetMorvaComponentInfo(i)->m_file_path) == binary)
                    list.AddMorvaComponentInfo(*read.GetMorvaComponentInfo(i));
            if (!keep)
                fs::remove(compInfo, ec);
            result = 0;
        }
        if (fs::is_regular_file(categories, ec)) {
            pugi::xml_document doc;
            if (PugiXML::read_xml_from_file(doc, categories.c_str()) == 0)
                ReadCategoriesXML(SubCategoriesById(), doc);
            if (!keep)
                fs::remove(categories, ec);
            result = 0;
        }
        return result;
    } catch (const std::exception& e) {
        MORVA_LOG(error, "VST3 scan caches of " << (modulePath ? modulePath : "") << " not read: " << e.what());
        return kScanNoCache;
    } catch (...) {
        MORVA_LOG(error, "VST3 scan caches of " << (modulePath ? modulePath : "") << " not read");
        return kScanNoCache;
    }
}

void ReadCategoriesCache() noexcept
{
    try {
        std::error_code ec;
        const std::string path = GlobalCategoriesPath();
        if (!fs::is_regular_file(path, ec))
            return;
        pugi::xml_document doc;
        if (PugiXML::read_xml_from_file(doc, path.c_str()) != 0)
            return;
        SubCategoriesById().clear();
        ReadCategoriesXML(SubCategoriesById(), doc);
    } catch (const std::exception& e) {
        MORVA_LOG(error, "VST3 categories cache not read: " << e.what());
    }
}

void WriteCategoriesCache() noexcept
{
    try {
        pugi::xml_document doc;
        WriteCategoriesXML(SubCategoriesById(), doc);
        if (!WriteDocument(doc, GlobalCategoriesPath()))
            MORVA_LOG(warning, "VST3 categories cache not written: " << GlobalCategoriesPath().c_str());
    } catch (const std::exception& e) {
        MORVA_LOG(error, "VST3 categories cache not written: " << e.what());
    }
}

void SubCategoriesToCategoryCodes(const MCPluginUniqueID& identity, std::vector<int32_t>& codes)
{
    const auto found = SubCategoriesById().find(identity);
    if (found == SubCategoriesById().end())
        return;
    static const std::map<std::string, std::vector<int32_t>> kCodes = {
        {"EQ", {1}},         {"Dynamics", {2}},     {"Pitch Shift", {3}},
        {"Reverb", {4}},     {"Delay", {5}},        {"Modulation", {6, 10}},
        {"Distortion", {7}}, {"Mastering", {8, 9}}, {"Fx", {14}},
    };
    for (const std::string& s : found->second)
        if (auto c = kCodes.find(s); c != kCodes.end())
            codes.insert(codes.end(), c->second.begin(), c->second.end());
}

// ---- the out-of-process scan ----

namespace {

struct FdHolder {
    int fd = -1;
    FdHolder() = default;
    explicit FdHolder(int f) : fd(f) {}
    FdHolder(const FdHolder&) = delete;
    FdHolder& operator=(const FdHolder&) = delete;
    ~FdHolder() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

bool IsVST3ModulePath(const std::string& path)
{
    const std::string leaf = Leaf(path);
    const size_t dot = leaf.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = leaf.substr(dot + 1);
    return (ext == "vst3" || ext == "VST3") && path.find("MorvShell") == std::string::npos;
}

// Writes all of `text` and closes the pipe; a scanner that never reads gets
// what fits.
void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

namespace {

std::string CutText(const std::string& text)
{
    return text.size() > kMaxFailureText ? text.substr(0, kMaxFailureText) : text;
}

// The failures of a scanner's answer, as far as they make sense.
std::vector<MCVSTFailure> ReadReplyFailures(const nlohmann::json& answer)
{
    std::vector<MCVSTFailure> out;
    const auto list = answer.find("failures");
    if (list == answer.end() || !list->is_array())
        return out;
    const auto text = [](const nlohmann::json& entry, const char* key) {
        const auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? CutText(it->get<std::string>()) : std::string();
    };
    for (const nlohmann::json& entry : *list) {
        if (out.size() >= kMaxScanFailures)
            break;
        if (!entry.is_object())
            continue;
        MCVSTFailure f;
        f.step = text(entry, "step");
        if (f.step.empty())
            continue;
        f.path = text(entry, "path");
        f.className = text(entry, "class");
        f.detail = text(entry, "detail");
        // An integer of the SDK's range, else no code.
        const auto code = entry.find("code");
        if (code != entry.end() && code->is_number_integer()) {
            f.hasCode = code->is_number_unsigned() ? std::in_range<int32_t>(code->get<uint64_t>())
                                                   : std::in_range<int32_t>(code->get<int64_t>());
            f.code = f.hasCode ? static_cast<int32_t>(code->get<int64_t>()) : 0;
        }
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

std::string ScanReplyLine(int32_t result, const std::vector<MCVSTFailure>& failures)
{
    nlohmann::json reply;
    reply["result"] = result;
    for (const MCVSTFailure& f : failures) {
        nlohmann::json entry = {{"step", f.step}, {"path", f.path}};
        if (!f.className.empty())
            entry["class"] = f.className;
        if (f.hasCode)
            entry["code"] = f.code;
        if (!f.detail.empty())
            entry["detail"] = f.detail;
        reply["failures"].push_back(std::move(entry));
    }
    // Names from a module need not be UTF-8: replaced, not thrown at.
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string FailuresText(const std::vector<MCVSTFailure>& failures)
{
    std::string text;
    for (const MCVSTFailure& f : failures) {
        if (!text.empty())
            text += "; ";
        if (!f.className.empty())
            text += "class \"" + f.className + "\" of ";
        text += f.path + ": " + f.Text();
    }
    return text;
}

int32_t RequestScan(const char* modulePath, const char* scannerPath, int32_t timeoutMs, std::string* failure,
                    std::vector<MCVSTFailure>* failures) noexcept
{
    try {
        if (modulePath == nullptr || !IsVST3ModulePath(modulePath))
            return kScanNoCache;
        std::string folder;
        if (!ModuleCacheFolder(modulePath, folder))
            return kScanNoCache;
        if (scannerPath == nullptr || *scannerPath == '\0' || ::access(scannerPath, X_OK) != 0)
            return kScanFailed;
        nlohmann::json request;
        request["method"] = kScanMethod;
        request["params"] = {{"plugin_path", modulePath}, {"mscan_path", scannerPath}};
        const std::string text = request.dump() + "\n";

        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return kScanFailed;
        FdHolder inRead(in[0]), inWrite(in[1]);
        if (::pipe2(out, O_CLOEXEC) != 0)
            return kScanFailed;
        FdHolder outRead(out[0]), outWrite(out[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, inRead.fd, 0);
        posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
        char* argv[] = {const_cast<char*>(scannerPath), nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, scannerPath, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return kScanFailed;
        inRead.reset();
        outWrite.reset();
        // A scanner that dies before reading must not take us down with SIGPIPE.
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        WriteAll(inWrite.fd, text);
        ::sigaction(SIGPIPE, &previous, nullptr);
        inWrite.reset();

        std::string reply;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool timedOut = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                break;
            }
            pollfd p{outRead.fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(outRead.fd, buffer, sizeof buffer);
            if (n <= 0)
                break;  // the scanner closed its answer: it is done or gone
            if (reply.size() < 65536)
                reply.append(buffer, static_cast<size_t>(n));
        }
        if (timedOut)
            ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (timedOut || !WIFEXITED(status)) {
            if (failure != nullptr)
                *failure = timedOut ? "timeout" : "crash (signal " + std::to_string(WTERMSIG(status)) + ")";
            return kScanFailed;
        }
        // The last line is the answer.
        while (!reply.empty() && reply.back() == '\n')
            reply.pop_back();
        const size_t lastLine = reply.rfind('\n');
        const std::string last = lastLine == std::string::npos ? reply : reply.substr(lastLine + 1);
        const nlohmann::json answer = ParseBoundedJson(last);
        if (!answer.is_object() || !answer.contains("result")) {
            if (failure != nullptr)
                *failure = "no answer (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
            return kScanFailed;
        }
        const int32_t result = JsonInteger<int32_t>(answer["result"]);
        if (failures != nullptr)
            *failures = ReadReplyFailures(answer);
        return result;
    } catch (const std::exception& e) {
        MORVA_LOG(error, "VST3 scan request for " << modulePath << " failed: " << e.what());
        return kScanFailed;
    }
}

int32_t AnswerScanRequest(const std::string& requestJson, std::vector<MCVSTFailure>* failures) noexcept
{
    try {
        const nlohmann::json request = ParseBoundedJson(requestJson);
        if (!request.is_object() || request.value("method", std::string()) != kScanMethod)
            return kScanFailed;
        const nlohmann::json& params = request.at("params");
        const std::string module = params.at("plugin_path").get<std::string>();
        if (!IsVST3ModulePath(module))
            return kScanNoCache;
        return ScanModule(module.c_str(), failures);
    } catch (const std::exception& e) {
        MORVA_LOG(warning, "scan request not answered: " << e.what());
        return kScanFailed;
    }
}

std::string DefaultScannerPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    const fs::path scanner = self.parent_path() / "mp-scan";
    return fs::is_regular_file(scanner, ec) ? scanner.string() : std::string();
}

namespace {

fs::path FailedScanPath(const std::string& folder) { return fs::path(folder) / kFailedScanFile; }

}  // namespace

namespace {

constexpr char kListedAttribute[] = "listed";

// The module's record, when it is this module's and the module has not
// changed since.
bool ReadCurrentRecord(const char* modulePath, pugi::xml_document& doc)
{
    std::string folder;
    if (modulePath == nullptr || !ModuleCacheFolder(modulePath, folder))
        return false;
    if (PugiXML::read_xml_from_file(doc, FailedScanPath(folder).c_str()) != 0)
        return false;
    const pugi::xml_node record = doc.child("ScanFailed");
    // The cache folder is named after the bundle's leaf: another bundle
    // of that name, or this one changed since, is scanned again.
    return record && std::string(record.attribute("path").as_string()) == modulePath &&
           record.attribute(kModuleTimeAttribute).as_llong(-2) == ModuleTime(modulePath);
}

}  // namespace

bool HasFailedScan(const char* modulePath) noexcept
{
    try {
        pugi::xml_document doc;
        return ReadCurrentRecord(modulePath, doc) && !doc.child("ScanFailed").attribute(kListedAttribute).as_bool();
    } catch (const std::exception& e) {
        MORVA_LOG(error, "failed-scan record of " << modulePath << " not read: " << e.what());
        return false;
    }
}

std::vector<MCVSTFailure> FailedScanSteps(const char* modulePath) noexcept
{
    std::vector<MCVSTFailure> out;
    try {
        pugi::xml_document doc;
        if (!ReadCurrentRecord(modulePath, doc))
            return out;
        for (pugi::xml_node n : doc.child("ScanFailed").children("Failure")) {
            if (out.size() >= kMaxScanFailures)
                break;
            MCVSTFailure f;
            f.step = CutText(n.attribute("step").as_string());
            if (f.step.empty())
                continue;
            f.path = CutText(n.attribute("path").as_string());
            f.className = CutText(n.attribute("class").as_string());
            f.detail = CutText(n.attribute("detail").as_string());
            if (const pugi::xml_attribute code = n.attribute("code")) {
                // A whole decimal number of the SDK's range, else no code.
                const char* text = code.as_string();
                char* end = nullptr;
                errno = 0;
                const long long value = std::strtoll(text, &end, 10);
                f.hasCode =
                    *text != '\0' && end != nullptr && *end == '\0' && errno == 0 && std::in_range<int32_t>(value);
                f.code = f.hasCode ? static_cast<int32_t>(value) : 0;
            }
            out.push_back(std::move(f));
        }
    } catch (const std::exception& e) {
        MORVA_LOG(error, "failed-scan record of " << modulePath << " not read: " << e.what());
        out.clear();
    }
    return out;
}

void RecordFailedScan(const char* modulePath, const std::string& reason, const std::vector<MCVSTFailure>& failures,
                      bool listed) noexcept
{
    try {
        std::string folder;
        if (modulePath == nullptr || !ModuleCacheFolder(modulePath, folder))
            return;
        pugi::xml_document doc;
        pugi::xml_node record = doc.append_child("ScanFailed");
        record.append_attribute("path") = modulePath;
        record.append_attribute(kModuleTimeAttribute) = std::to_string(ModuleTime(modulePath)).c_str();
        record.append_attribute("reason") = CutText(reason).c_str();
        if (listed)
            record.append_attribute(kListedAttribute) = true;
        for (size_t i = 0; i < failures.size() && i < kMaxScanFailures; ++i) {
            const MCVSTFailure& f = failures[i];
            pugi::xml_node n = record.append_child("Failure");
            n.append_attribute("step") = CutText(f.step).c_str();
            n.append_attribute("path") = CutText(f.path).c_str();
            if (!f.className.empty())
                n.append_attribute("class") = CutText(f.className).c_str();
            if (f.hasCode)
                n.append_attribute("code") = f.code;
            if (!f.detail.empty())
                n.append_attribute("detail") = CutText(f.detail).c_str();
        }
        if (!WriteDocument(doc, FailedScanPath(folder)))
            MORVA_LOG(warning, "failed-scan record of " << modulePath << " not written");
    } catch (const std::exception& e) {
        MORVA_LOG(error, "failed-scan record of " << modulePath << " not written: " << e.what());
    }
}

void ScanBundleIntoList(const char* bundlePath, MCMorvaComponentInfoList& list) noexcept
{
    try {
        if (ReadScanCaches(bundlePath, list) == 0)
            return;
        if (HasFailedScan(bundlePath)) {
            // The warning was given when the scan failed; this is only for
            // whoever looks closer, once a process.
            static std::mutex mutex;
            static std::set<std::string> told;
            std::lock_guard<std::mutex> hold(mutex);
            if (told.insert(bundlePath).second)
                MORVA_LOG(info, "VST3 bundle " << bundlePath
                                               << " is not scanned: its last scan failed and it has not changed since");
            return;
        }
        const std::string scanner = DefaultScannerPath();
        if (scanner.empty())
            return;  // never in this process: a module that crashes would take the host with it
        std::string failure;
        std::vector<MCVSTFailure> failures;
        const int32_t rc = RequestScan(bundlePath, scanner.c_str(), kScanTimeoutMs, &failure, &failures);
        if (rc == 0 && failures.empty()) {
            std::error_code ec;
            std::string folder;
            if (ModuleCacheFolder(bundlePath, folder))
                fs::remove(FailedScanPath(folder), ec);
            ReadScanCaches(bundlePath, list);
        } else if (rc == 0) {
            // Listed, but not every class: said once for this time of the
            // bundle, which is scanned as ever.
            const std::string reason = FailuresText(failures);
            pugi::xml_document known;
            if (ReadCurrentRecord(bundlePath, known) &&
                std::string(known.child("ScanFailed").attribute("reason").as_string()) == CutText(reason))
                MORVA_LOG(info, "VST3 bundle " << bundlePath << ": classes not listed, as before: " << reason.c_str());
            else
                MORVA_LOG(warning, "VST3 bundle " << bundlePath << ": classes not listed: " << reason.c_str());
            RecordFailedScan(bundlePath, reason, failures, true);
            ReadScanCaches(bundlePath, list);
        } else if (!failure.empty() || !failures.empty()) {
            const std::string reason = failure.empty() ? FailuresText(failures) : failure;
            MORVA_LOG(warning, "VST3 scan of " << bundlePath << " failed: " << reason.c_str()
                                               << "; it is not scanned again until it changes");
            RecordFailedScan(bundlePath, reason, failures);
        }
    } catch (const std::exception& e) {
        MORVA_LOG(error, "VST3 bundle " << (bundlePath ? bundlePath : "") << " not listed: " << e.what());
    } catch (...) {
        MORVA_LOG(error, "VST3 bundle " << (bundlePath ? bundlePath : "") << " not listed");
    }
}

}  // namespace mvVSTKit

std::string MScanAnswerRequest(const std::string& requestJson) noexcept
{
    try {
        std::vector<mvVSTKit::MCVSTFailure> failures;
        const int32_t result = mvVSTKit::AnswerScanRequest(requestJson, &failures);
        return mvVSTKit::ScanReplyLine(result, failures);
    } catch (const std::exception& e) {
        MORVA_LOG(error, "scan answer not written: " << e.what());
        return "{\"result\":-1}";
    }
}
