// libFuzzer driver of a child's "InfoXML": any bytes as the resource of a
// copy of a family child, read as discovery reads it and the child probed
// with it (the child reads its own settings, channel counts among them, from
// the same resource). The type takes only details a chain can be sized by.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/fuzz/fuzz_loading_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_loading;
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / ("fuzz_info_xml_" + std::to_string(::getpid()));
        fs::create_directories(f / "Hostile.res" / "InfoXML");
        fs::copy_file(PluginsFolder() + "/ChildFull.so", f / "Hostile.so", fs::copy_options::overwrite_existing);
        return f;
    }();
    std::ofstream(folder / "Hostile.res" / "InfoXML" / "1000", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const mv::MorvaComponentInfo info = InfoOf((folder / "Hostile.so").string());
    const MCComponentDetailsCacheKey key(info);
    {
        CPlugInTypeInfo type;
        if (type.Init(info, nullptr, 0) == 0 && type.IsDetailsOK())
            CheckAcceptedDetails(type);
    }
    std::error_code ec;
    fs::remove(key.GetCacheFilePath(), ec);
    return 0;
}
