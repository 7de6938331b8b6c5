// The headless local-services client: the key/value requests
// answered from a store file that is read and written safely.

#include "platform/morvalib/MCTesselClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "framework/MCResultCodes.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/MorvaFolders.h"

namespace mvMorvaV14_0_83_84::Tessel {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Answers get and set requests from one JSON file, which is read afresh for every request and, for
// a set, rewritten whole. A request passes from send_and_recv to Run, which checks its arguments,
// takes the process-wide mutex and calls ReadStore and WriteStore. Nothing of the store is kept in
// memory between requests. Failures come back as codes, and exceptions are turned into one at the
// public methods.
std::mutex& StoreMutex()
{
    static std::mutex m;
    return m;
}

// An empty path means that no data folder was found; both is_connected and Run take it as the sign
// of being disconnected.
fs::path StorePath()
{
    const MCFixedString<1023> data = MorvaFolders::GetDataFolder();
    if (data.IsEmpty())
        return {};
    return fs::path(data.c_str()) / MCTesselClient::kStoreFolder / MCTesselClient::kStoreFile;
}

// The store's object; an absent file is an empty store.
int32_t ReadStore(const fs::path& path, json& store)
{
    store = json::object();
    std::error_code ec;
    if (!fs::exists(path, ec))
        return 0;
    const uintmax_t size = fs::file_size(path, ec);
    // The size is tested before the file is loaded, so an oversized file costs no memory.
    if (ec || size > MCTesselClient::kMaxStoreBytes)
        return kServiceStoreUnreadable;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the stream failed without end-of-file and is reported
    // here.
    if (!in && !in.eof())
        return kServiceStoreUnreadable;
    try {
        json parsed = ParseBoundedJson(text.str());
        // Valid JSON of another kind, such as [1], is refused, because the callers look up keys.
        // The store is then still the empty object set at the start.
        if (!parsed.is_object())
            return kServiceStoreUnreadable;
        store = std::move(parsed);
        return 0;
    } catch (const json::exception& e) {
        MORVA_LOG(warning, "local service store is not JSON: " << e.what());
        return kServiceStoreUnreadable;
    }
}

bool WriteAll(int fd, const std::string& text)
{
    size_t put = 0;
    while (put < text.size()) {
        // A write may take only part of the text: if 60 of 100 bytes go out, the next turn offers
        // the remaining 40.
        const ssize_t n = ::write(fd, text.data() + put, text.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        put += static_cast<size_t>(n);
    }
    return true;
}

// Written beside the store and renamed over it only once every byte is on
// the disk, so a reader never sees half a file and a full disk leaves the old
// store as it was; a temporary file that failed is removed.
int32_t WriteStore(const fs::path& path, const json& store)
{
    std::error_code ec;
    // Makes the folder on first use. Its error is not looked at, since the open below fails if the
    // folder is missing.
    fs::create_directories(path.parent_path(), ec);
    // The process id keeps two processes from writing the same temporary file; threads of one
    // process are kept apart by the mutex that Run holds.
    const std::string temp = path.string() + ".tmp" + std::to_string(::getpid());
    // The text is made before the file is opened: dump throws on a string that is not valid UTF-8,
    // and at this point there is no descriptor or temporary file to clean up.
    const std::string text = store.dump();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        MORVA_LOG(warning, "key/value store not written: " << temp.c_str() << " (" << std::strerror(errno) << ")");
        return kServiceStoreWriteFailed;
    }
    // The flush must come before the rename, or a crash could leave the new name on a file whose
    // bytes never reached the disk.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // errno is saved at once, because the later close and unlink may overwrite it.
    int error = ok ? 0 : errno;
    // The close runs in either case, but its error counts only when nothing failed before, so the
    // first cause is the one logged.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        MORVA_LOG(warning, "key/value store not written: " << path.string().c_str() << " (" << std::strerror(error)
                                                          << "); the old store is kept");
        return kServiceStoreWriteFailed;
    }
    return 0;
}

// The reply is reset first, so a request that fails with a code carries null and not the reply of
// an earlier use.
int32_t Run(MCRequestAndResponse& request)
{
    request.Response() = json();
    const fs::path path = StorePath();
    if (path.empty())
        return kServiceNotConnected;
    const json& params = request.Request();
    const json* args = params.is_object() && params.contains("args") ? &params["args"] : nullptr;
    if (args == nullptr || !args->is_array() || args->empty() || !(*args)[0].is_string())
        return kServiceBadRequest;
    const std::string& key = (*args)[0].get_ref<const std::string&>();
    // Held across the read, the change and the write. Otherwise two threads setting different keys
    // could both start from the same store, and the later write would lose the other's key.
    std::lock_guard<std::mutex> lock(StoreMutex());
    json store;
    if (request.GetMethod() == "jedis.get") {
        if (args->size() != 1)
            return kServiceBadRequest;
        if (const int32_t r = ReadStore(path, store); r != 0)
            return r;
        const auto found = store.find(key);
        // A stored "v" gives {"results":["v"]} and an unknown key gives {"results":[null]}; both
        // count as success.
        request.Response() = {{"results", json::array({found != store.end() ? *found : json()})}};
        return 0;
    }
    if (request.GetMethod() == "jedis.set") {
        if (args->size() != 2 || !(*args)[1].is_string())
            return kServiceBadRequest;
        // A store that cannot be read is replaced: the service owns the file.
        if (ReadStore(path, store) != 0)
            store = json::object();
        store[key] = (*args)[1];
        if (const int32_t r = WriteStore(path, store); r != 0)
            return r;
        request.Response() = {{"results", json::array({"OK"})}};
        return 0;
    }
    return kServiceBadRequest;
}

}  // namespace

MCTesselClient& MCTesselClient::GetMLSClient() noexcept
{
    static MCTesselClient client;
    return client;
}

// Building the path can throw, which must not leave a noexcept method, so an exception counts as
// not connected.
bool MCTesselClient::is_connected() const noexcept
{
    try {
        return !StorePath().empty();
    } catch (...) {
        MORVA_LOG(error, "local service store path not found: unknown exception");
        return false;
    }
}

int32_t MCTesselClient::send_and_recv(MCRequestAndResponse& request) noexcept
{
    int32_t r = kServiceBadRequest;
    try {
        r = Run(request);
    } catch (const std::exception& e) {
        MORVA_LOG(warning, "local service request " << request.GetMethod().c_str() << " failed: " << e.what());
        r = kServiceBadRequest;
    } catch (...) {
        MORVA_LOG(warning, "local service request " << request.GetMethod().c_str() << " failed: unknown exception");
        r = kServiceBadRequest;
    }
    // Set after the handlers, so the request's own status matches the returned one on every path,
    // exceptions included.
    request.SetErrorCode(r);
    return r;
}

// Only the reply is cleared; the status stays in the request for a caller who wants it.
void MCTesselClient::send_and_ignore_recv(MCRequestAndResponse& request) noexcept
{
    (void)send_and_recv(request);
    request.Response() = json();
}

}  // namespace mvMorvaV14_0_83_84::Tessel
