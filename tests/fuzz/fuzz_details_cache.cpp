// libFuzzer driver of the component-details cache: any bytes in the cache
// file of a child are taken, refused as no cache file, or refused with a
// reader code; a type built on them (the matrix-wrapped one adds its words)
// holds only counts a chain can be sized by.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "slots/CMatrixPlugInElements.h"
#include "tests/fuzz/fuzz_loading_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_loading;
    static const mv::MorvaComponentInfo info = InfoOf(PluginsFolder() + "/ChildFull.so");
    static const MCComponentDetailsCacheKey key(info);
    const std::filesystem::path file = key.GetCacheFilePath();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    {
        CPlugInTypeInfo type;
        if (type.ReadComponentDetailsFromCache(info, key) == 0)
            CheckAcceptedDetails(type);
    }
    {
        // Init reads the cache, or probes the child when the file is refused.
        CMatrixWrapedPlugInType wrapped(info);
        if (wrapped.Init(info, nullptr, 0) == 0) {
            CheckAcceptedDetails(wrapped);
            (void)wrapped.GetDSPResourcesReq();
        }
    }
    return 0;
}
