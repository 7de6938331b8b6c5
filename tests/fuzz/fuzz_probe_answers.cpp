// libFuzzer driver of what a child answers when it is probed: the input's
// lines "key=value" set the family child's answers (its DSP request words,
// channel and memory-word counts among them, meter counts and kinds, claimed
// record counts, rate and latency); the child is then probed with no cache.
// The type takes only details a chain can be sized by.

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/fuzz/fuzz_loading_common.h"

namespace {

using SetBehaviour = int32_t (*)(const char*, const char*);
using Clear = void (*)();

// The keys a child's answers are set by; anything else is dropped.
bool IsAnswerKey(const std::string& key)
{
    static const char* const kKeys[] = {"reqR_words", "meter_kind", "caui_states", "max_rate", "latency", "meter:0",
                                        "meter:1"};
    for (const char* k : kKeys)
        if (key == k)
            return true;
    return key.rfind("count:", 0) == 0 && key.size() == 10;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_loading;
    static const std::string module = PluginsFolder() + "/ChildFull.so";
    // Held for the whole run, so that the probe's loads meet this copy and
    // its answers.
    static void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        Fail("the child does not load");
    static const auto set = reinterpret_cast<SetBehaviour>(::dlsym(handle, "ChildTest_SetBehaviour"));
    static const auto clear = reinterpret_cast<Clear>(::dlsym(handle, "ChildTest_Clear"));
    if (set == nullptr || clear == nullptr)
        Fail("the child has no test functions");
    static const mv::MorvaComponentInfo info = InfoOf(module);
    static const MCComponentDetailsCacheKey key(info);

    clear();
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !IsAnswerKey(line.substr(0, eq)))
            continue;
        set(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
    }
    std::error_code ec;
    std::filesystem::remove(key.GetCacheFilePath(), ec);
    {
        CPlugInTypeInfo type;
        if (type.Init(info, nullptr, 0) == 0 && type.IsDetailsOK())
            CheckAcceptedDetails(type);
    }
    clear();
    set("max_rate", "96000");
    set("latency", "64");
    return 0;
}
