#pragma once
// Describing VST3 modules as component records: one record per audio class
// and channel layout it accepts, the classes' sub-categories in a
// process-wide map, both kept in cache files per module; and the request that
// has a scanner program of ours scan a module in its own process.
//
// main thread (the map has no lock of its own).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/morvalib/MCPluginUniqueID.h"
#include "vst3host/MCVSTFailure.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi
namespace mvMorvaV14_0_83_84 {
class MCMorvaComponentInfoList;
struct MorvaComponentInfo;
}  // namespace mvMorvaV14_0_83_84

namespace mvVSTKit {

class MCVSTPlugin;

using SubCategoryMap = std::map<mvMorvaV14_0_83_84::MCPluginUniqueID, std::vector<std::string>>;
SubCategoryMap& SubCategoriesById();

// Neither cache file present, or a request that is not for a VST3 module.
inline constexpr int32_t kScanNoCache = -8001;
// The component type 'VST3' as a record holds it: its bytes in spelled
// order, so that the value read from memory has 'V' in its lowest byte.
inline constexpr uint32_t kVST3ComponentType = 0x33545356;

// The module binary of a bundle (<Name>.vst3/Contents/x86_64-linux/<Name>.so);
// any other path is its own binary.
std::string ModuleBinaryPath(const std::string& modulePath);
// Where the module's caches live: <cache root>/VST3Scan/<leaf of the path>.
// False for a leaf that is empty, "." or "..".
bool ModuleCacheFolder(const std::string& modulePath, std::string& folder);
std::string GlobalCategoriesPath();

// 'V', 'S', the side-chain channel count as one digit, the layout letter;
// '????' for a count that one digit cannot hold.
uint32_t MakeSubTypeCode(int32_t sideChainChannels, char letter) noexcept;

// Scans a module and writes its caches: 0, -1 (no usable class) or -4.
// `failures`, when given, receives the module's failure to load or each
// class that could not be made (a scan of 0 may have some); nothing of them
// is logged here.
int32_t ScanModule(const char* modulePath, std::vector<MCVSTFailure>* failures = nullptr) noexcept;
// Appends the records of the module's caches to the list and fills the map:
// 0, or kScanNoCache when neither file exists. The files are removed after
// reading unless the diagnostics switch "SaveVST3ScanCaches" exists.
int32_t ReadScanCaches(const char* modulePath, mvMorvaV14_0_83_84::MCMorvaComponentInfoList& list) noexcept;
void ReadCategoriesCache() noexcept;
void WriteCategoriesCache() noexcept;
void ReadCategoriesXML(SubCategoryMap& map, const pugi::xml_document& doc);
void WriteCategoriesXML(const SubCategoryMap& map, pugi::xml_node node);
// The record list of a "COMP_INFO" document (its "CompList" element).
void WriteComponentListXML(const std::vector<mvMorvaV14_0_83_84::MorvaComponentInfo>& records, pugi::xml_node node);
void ReadComponentListXML(const pugi::xml_node& list, mvMorvaV14_0_83_84::MCMorvaComponentInfoList& out);

// Prepares the layout on the hosted plug-in; when it is taken, appends the
// record with its sub-type code and enters the sub-categories into the map.
void DescribeLayout(MCVSTPlugin* plugin, std::vector<mvMorvaV14_0_83_84::MorvaComponentInfo>& list,
                    mvMorvaV14_0_83_84::MorvaComponentInfo& record, SubCategoryMap& map,
                    const std::vector<std::string>& subCategories, int32_t inputs, int32_t outputs);

// The category codes of the identity's sub-categories, appended in order.
void SubCategoriesToCategoryCodes(const mvMorvaV14_0_83_84::MCPluginUniqueID& identity, std::vector<int32_t>& codes);

// Has the scanner program `scannerPath` scan the module in its own process
// and write the caches. Waits at most `timeoutMs`; a scanner that crashes or
// does not answer in time fails the scan (-1, the scanner is killed). The
// scanner's result otherwise; kScanNoCache without asking when the path is
// no ".vst3"/".VST3" module or names the maker's shell.
// `failure`, when given, names what went wrong with the scanner's process
// ("timeout", "crash (signal N)", "no answer (...)"); it stays empty for a
// scan that answered. `failures`, when given, receives the steps that
// failed in the scanner (its answer's "failures"; at most kMaxScanFailures,
// texts cut to kMaxFailureText bytes; entries without a step are dropped).
inline constexpr int32_t kScanTimeoutMs = 20000;
inline constexpr size_t kMaxScanFailures = 64;
inline constexpr size_t kMaxFailureText = 1023;
int32_t RequestScan(const char* modulePath, const char* scannerPath, int32_t timeoutMs = kScanTimeoutMs,
                    std::string* failure = nullptr, std::vector<MCVSTFailure>* failures = nullptr) noexcept;

// The bundle's time: the later modification time of the bundle and of its
// binary (nanoseconds), -1 when neither exists.
int64_t ModuleTime(const std::string& modulePath);
// A scan of the module whose scanner crashed, hung or gave no answer, or
// whose module or every class failed in the scanner, is kept as
// "SCAN_FAILED" in its cache folder with the module's time, the reason and
// each failed step (its step, path, class and SDK result code); such a module
// is not scanned again while its time stays the same. A scan that listed
// some classes keeps the ones that failed in the same record, marked as
// listed: that module is scanned as ever. Records without the steps (or the
// mark) are read as before.
bool HasFailedScan(const char* modulePath) noexcept;
void RecordFailedScan(const char* modulePath, const std::string& reason, const std::vector<MCVSTFailure>& failures = {},
                      bool listed = false) noexcept;
// The steps a module's record keeps; empty without a record.
std::vector<MCVSTFailure> FailedScanSteps(const char* modulePath) noexcept;
// One line for the log and the record's reason: each failure with its class
// and path.
std::string FailuresText(const std::vector<MCVSTFailure>& failures);

// What the scanner program runs for one request (its JSON text): the result
// it reports; `failures`, when given, receives what failed (ScanModule).
int32_t AnswerScanRequest(const std::string& requestJson, std::vector<MCVSTFailure>* failures = nullptr) noexcept;
// The scanner's answer line: {"result": N}, with "failures" (an array of
// {"step", "path", "class", "code", "detail"}, "code" only where the step
// answered one) when any.
std::string ScanReplyLine(int32_t result, const std::vector<MCVSTFailure>& failures);

// The scanner program beside the running executable ("mp-scan"), or empty.
std::string DefaultScannerPath();

// For the folder scan: the records of one bundle, from its caches, scanned
// out of process when there are none, unless its last scan failed and it
// has not changed since.
void ScanBundleIntoList(const char* bundlePath, mvMorvaV14_0_83_84::MCMorvaComponentInfoList& list) noexcept;

}  // namespace mvVSTKit
