// libFuzzer driver of the factory presets file: any bytes are read as the
// artist chainer's factory presets, and the first presets named in them are
// loaded into the instance, or refused with a result code. Nothing escapes,
// and the instance keeps writing a chunk that reads back.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "entry/MPExportsCommon.h"
#include "tests/fuzz/fuzz_chainer_common.h"
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;

namespace {

using fuzz_chainer::Fail;
using fuzz_chainer::kChunkType;

PluginInstance& Instance()
{
    static PluginInstance* instance = [] {
        PluginInstance* i = fuzz_chainer::MakeInstance(MORVA_ARTIST_MODULE, "ATst");
        return i;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz_factory_presets_" + std::to_string(::getpid()) + ".xml"))
            .string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    cALGORITHM* algorithm = Instance().m_algorithm;
    Preset::CPresetsManager* presets = algorithm != nullptr ? algorithm->GetPresetsManager() : nullptr;
    if (presets == nullptr)
        Fail("no presets manager");
    if (presets->ReadFactoryPresetFromFile(algorithm, path.c_str(), true, true) == 0) {
        pugi::xml_document doc;
        doc.load_buffer(data, size);
        int loaded = 0;
        for (pugi::xml_node p = doc.child("Presets").child("Preset"); p && loaded < 3; p = p.next_sibling("Preset"))
            presets->LoadFactoryPresetToPluginByName(algorithm, p.attribute("Name").value(), true), ++loaded;
    }
    PluginViewManager::ClearAlerts();
    fuzz_chainer::CheckStillRunning(Instance());
    return 0;
}
