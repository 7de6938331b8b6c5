#pragma once
// What every test child module shares, whatever interface it exports: the
// module-wide journal of calls, the behaviours a test sets (forced results,
// throws, claimed answers), the live instances, the memory blocks handed to the
// host, the host callback last prepared, and the bodies of the common ChildTest_*
// entries. Only the standard library: the children that are written without
// the host's headers use it too.
//
// Every child module links its own copy (the static library ChildBase), so
// each module has its own journal. All state here is module-wide and locked:
// any thread may call in. No exports: each child writes its own entry points
// and forwards to these.

#include <cstddef>
#include <cstdint>
#include <string>

namespace child_base {

constexpr int32_t kNoInstance = -1;
constexpr int32_t kBadArgument = -2;

// --- journal and behaviours ---

// One call, as a line of the journal; a long session keeps its newest 4 MiB.
void Journal(std::string entry);

// The behaviour a test set for key, or "".
std::string Behaviour(const std::string& key);
// The behaviour for key as a number, or fallback when it is not set.
int32_t Int32Behaviour(const std::string& key, int32_t fallback);
// An empty value removes the key.
void SetBehaviour(const std::string& key, const std::string& value);

// The result a test forced on an export ("fail:MP_CreateGUI" = "-7"), or 0.
int32_t ForcedResult(const char* exportName);
// Throws what a test asked of an export: "throw:<export>" = "std" throws a
// std::runtime_error, any other value that number as an int.
void ThrowIfAsked(const char* exportName);

// What an export does on entry: journals its name and arguments, throws what a
// test asked, then yields the result a test forced (0: go on).
int32_t Enter(const char* exportName, const std::string& args);

// --- instances ---

void AddInstance(const void* instance);
void RemoveInstance(const void* instance);
bool IsInstance(const void* instance);

// The live instance whose address a handle carries, or null.
template <class T>
T* InstanceOf(uint64_t handle)
{
    auto* p = reinterpret_cast<T*>(static_cast<uintptr_t>(handle));
    return IsInstance(p) ? p : nullptr;
}

// --- memory blocks handed to the host ---

// A block record of the older interface: the data pointer, then its 64-bit
// size. HandOutBlock fills one with a copy of the bytes in the module's own
// memory (one byte for none); kBadArgument without a record or memory.
int32_t HandOutBlock(void* block, const void* bytes, size_t size);
// Frees the data of a block this module handed out and empties the record; a
// block it did not hand out (or that came back before) is only counted.
// kBadArgument without a record.
int32_t FreeBlock(void* block);

// --- the host callback ---

using HostCallback = int32_t (*)(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3);

// The callback and reference of the instance prepared last.
void RememberHost(HostCallback callback, int64_t refcon);
// Calls callback (null: the one remembered last); kNoInstance when there is
// none, else 0 with the host's answer in *hostResult.
int32_t CallHost(HostCallback callback, int64_t refcon, int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3,
                 int32_t* hostResult);
int32_t CallLastHost(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3, int32_t* hostResult);

// --- the common ChildTest_* entries ---

// The journal, one call per line, cut to fit capacity (NUL included); returns
// the full length.
size_t GetJournal(char* out, size_t capacity);
// Empties the journal and forgets every behaviour.
void Clear();
// Blocks handed out, blocks given back, and frees of blocks this module did
// not hand out (or got back twice).
void GetBlockCounts(uint64_t* handed, uint64_t* freed, uint64_t* unknown);
int32_t GetLiveInstances();

// --- small tools ---

// An out value: kBadArgument without a place for it.
template <class T, class V>
int32_t Answer(T* out, V value)
{
    if (!out)
        return kBadArgument;
    *out = static_cast<T>(value);
    return 0;
}

// The path of this module, or "".
std::string ModulePath();
// A four-character code as its text, the first character from the top byte.
std::string CodeText(uint32_t code);
// Text cut to fit capacity bytes, NUL included; nothing without room.
void CopyText(char* out, size_t capacity, const std::string& text);

}  // namespace child_base

// The exports a child does not write out get a body from its export list: a
// child defines NAME_WRITTEN_<export> as "~, CHILD_BASE_NO_BODY" for each
// export it writes (or leaves out), and CHILD_BASE_BODY(NAME_WRITTEN_, export,
// generic) is CHILD_BASE_NO_BODY for those and generic for the others.
#define CHILD_BASE_CAT_(a, b) a##b
#define CHILD_BASE_SECOND_(a, b, ...) b
#define CHILD_BASE_SECOND(...) CHILD_BASE_SECOND_(__VA_ARGS__)
#define CHILD_BASE_NO_BODY(ret, name, params)
#define CHILD_BASE_BODY(written, name, generic) CHILD_BASE_SECOND(CHILD_BASE_CAT_(written, name), generic, ~)

#define CHILD_TEST_EXPORT extern "C" __attribute__((visibility("default")))
