// The module-wide state behind ChildBase.h: one of it in each child module.

#include "children/ChildBase.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace child_base {
namespace {

// A long session keeps its newest calls: the oldest go once the journal
// holds more than this.
constexpr size_t kMaxJournalBytes = size_t{4} << 20;

// The one lock guards every other field. It is not recursive, so a function that holds it must not
// call another that takes it, such as Journal or Behaviour.
struct Shared {
    std::mutex lock;
    std::deque<std::string> journal;  // the newest calls, at most kMaxJournalBytes
    // Counts the string object and its characters for each entry and has to change together with
    // the journal.
    size_t journal_bytes = 0;
    std::map<std::string, std::string> behaviour;
    std::set<const void*> instances;
    // Blocks handed out and not yet freed; FreeBlock releases nothing that is not listed here.
    std::set<void*> blocks;
    uint64_t blocks_handed = 0;
    uint64_t blocks_freed = 0;
    uint64_t unknown_frees = 0;
    HostCallback last_callback = nullptr;
    int64_t last_refcon = 0;
};

// Destroyed when the module is unloaded; no instance outlives it.
Shared& Module()
{
    static Shared shared;
    return shared;
}

}  // namespace

void Journal(std::string entry)
{
    Shared& m = Module();
    std::lock_guard<std::mutex> guard(m.lock);
    // Measured before the move, which leaves the entry's size unspecified.
    m.journal_bytes += sizeof entry + entry.size();
    m.journal.push_back(std::move(entry));
    // The newest entry is kept even if it is larger than the limit by itself.
    while (m.journal.size() > 1 && m.journal_bytes > kMaxJournalBytes) {
        m.journal_bytes -= sizeof m.journal.front() + m.journal.front().size();
        m.journal.pop_front();
    }
}

// Returns a copy, so the caller can use it without the lock. A key that is not set reads as an
// empty string, which is why SetBehaviour erases a key when given an empty value.
std::string Behaviour(const std::string& key)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    auto found = Module().behaviour.find(key);
    return found == Module().behaviour.end() ? std::string() : found->second;
}

// The fallback applies to an unset key only: text that does not start with a number gives 0, and
// "12x" gives 12.
int32_t Int32Behaviour(const std::string& key, int32_t fallback)
{
    const std::string v = Behaviour(key);
    return v.empty() ? fallback : static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
}

void SetBehaviour(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    if (value.empty())
        Module().behaviour.erase(key);
    else
        Module().behaviour[key] = value;
}

int32_t ForcedResult(const char* exportName) { return Int32Behaviour(std::string("fail:") + exportName, 0); }

// The text under "throw:" plus the export's name picks the exception: "std" throws a
// std::runtime_error, and other text is thrown as an int, so "7" throws 7.
void ThrowIfAsked(const char* exportName)
{
    const std::string what = Behaviour(std::string("throw:") + exportName);
    if (what.empty())
        return;
    if (what == "std")
        throw std::runtime_error(std::string("thrown by ") + exportName);
    throw static_cast<int>(std::strtol(what.c_str(), nullptr, 10));
}

// The call is recorded first, so it is in the journal even when the next step throws. A throw
// takes precedence over a forced result, and 0 comes back when neither was set.
int32_t Enter(const char* exportName, const std::string& args)
{
    Journal(exportName + args);
    ThrowIfAsked(exportName);
    return ForcedResult(exportName);
}

void AddInstance(const void* instance)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    Module().instances.insert(instance);
}

void RemoveInstance(const void* instance)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    Module().instances.erase(instance);
}

bool IsInstance(const void* instance)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    return Module().instances.count(instance) != 0;
}

// Fills a 16-byte block: the pointer to a fresh copy at byte 0 and its size as 64 bits at byte 8.
// The copy stays listed until FreeBlock gets the block back.
int32_t HandOutBlock(void* block, const void* bytes, size_t size)
{
    if (block == nullptr)
        return kBadArgument;
    // malloc(0) may return null, which would look like a failure, so an empty block still gets one
    // byte while its stored size stays 0.
    void* data = std::malloc(size != 0 ? size : 1);
    if (data == nullptr)
        return kBadArgument;
    if (size != 0)
        std::memcpy(data, bytes, size);
    const uint64_t size64 = size;
    std::memcpy(block, &data, sizeof data);
    std::memcpy(static_cast<uint8_t*>(block) + 8, &size64, 8);
    std::lock_guard<std::mutex> guard(Module().lock);
    Module().blocks.insert(data);
    ++Module().blocks_handed;
    return 0;
}

int32_t FreeBlock(void* block)
{
    if (block == nullptr)
        return kBadArgument;
    void* data = nullptr;
    std::memcpy(&data, block, sizeof data);
    {
        std::lock_guard<std::mutex> guard(Module().lock);
        // Looked up before it is freed, so a null, foreign or already freed pointer is only
        // counted as unknown.
        if (data != nullptr && Module().blocks.erase(data) != 0) {
            std::free(data);
            ++Module().blocks_freed;
        } else {
            ++Module().unknown_frees;
        }
    }
    // With the pointer cleared, freeing the same block again finds null and not a stale address.
    std::memset(block, 0, 16);
    return 0;
}

void RememberHost(HostCallback callback, int64_t refcon)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    Module().last_callback = callback;
    Module().last_refcon = refcon;
}

// The return value only says whether there was a callback to call; what the host answered goes to
// hostResult, which may be null.
int32_t CallHost(HostCallback callback, int64_t refcon, int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3,
                 int32_t* hostResult)
{
    if (!callback)
        return kNoInstance;
    const int32_t result = callback(selector, refcon, a1, a2, a3);
    if (hostResult)
        *hostResult = result;
    return 0;
}

int32_t CallLastHost(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3, int32_t* hostResult)
{
    HostCallback callback;
    int64_t refcon;
    {
        // The pair is copied under the lock and the lock released before the call, because a host
        // that calls back into this module would otherwise deadlock.
        std::lock_guard<std::mutex> guard(Module().lock);
        callback = Module().last_callback;
        refcon = Module().last_refcon;
    }
    return CallHost(callback, refcon, selector, a1, a2, a3, hostResult);
}

size_t GetJournal(char* out, size_t capacity)
{
    std::string text;
    {
        std::lock_guard<std::mutex> guard(Module().lock);
        for (const auto& entry : Module().journal)
            text += entry + "\n";
    }
    CopyText(out, capacity, text);
    // The full length without the terminator, even if the copy was cut short, so a caller can tell
    // that its buffer was too small.
    return text.size();
}

// Instances, blocks, their counters and the remembered host are kept; only the journal and the
// behaviours go.
void Clear()
{
    std::lock_guard<std::mutex> guard(Module().lock);
    Module().journal.clear();
    Module().journal_bytes = 0;
    Module().behaviour.clear();
}

void GetBlockCounts(uint64_t* handed, uint64_t* freed, uint64_t* unknown)
{
    std::lock_guard<std::mutex> guard(Module().lock);
    if (handed)
        *handed = Module().blocks_handed;
    if (freed)
        *freed = Module().blocks_freed;
    if (unknown)
        *unknown = Module().unknown_frees;
}

int32_t GetLiveInstances()
{
    std::lock_guard<std::mutex> guard(Module().lock);
    return static_cast<int32_t>(Module().instances.size());
}

// Looks up the module that contains this very function, which yields the path of the child module
// and not that of the host program.
std::string ModulePath()
{
    Dl_info where{};
    if (!::dladdr(reinterpret_cast<void*>(&ModulePath), &where) || !where.dli_fname)
        return {};
    return where.dli_fname;
}

// Takes the highest byte first: 0x41424344 becomes "ABCD". A zero byte ends the text early.
std::string CodeText(uint32_t code)
{
    const char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                          static_cast<char>(code), 0};
    return text;
}

void CopyText(char* out, size_t capacity, const std::string& text)
{
    if (!out || !capacity)
        return;
    // Leaves room for the terminator: with a capacity of 4, "hello" is cut to "hel".
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace child_base
