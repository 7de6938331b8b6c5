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
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "factory preset contract broken: %s\n", what);
    std::abort();
}

PluginInstance& Instance()
{
    static PluginInstance* instance = [] {
        auto* source = new MTNativeDLLRefType;
        if (!source->SetModulePath(MORVA_ARTIST_MODULE))
            Fail("module path");
        auto* i = new PluginInstance;
        i->m_resource_source = source;
        i->m_component_info.m_component_code = MCFourCC("ATst");
        i->m_component_info.m_type_code = MCFourCC("raPI");
        i->m_component_info.m_proc_code_desc.m_num_inputs = 2;
        i->m_component_info.m_proc_code_desc.m_num_outputs = 2;
        if (MP_CreateInstance(*i) != 0)
            Fail("no instance");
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
    Utils::MCStMemObj chunk;
    if (MP_GetChunk(Instance(), kChunkType, chunk, false) != 0)
        Fail("MP_GetChunk after the input");
    if (MP_SetChunk(Instance(), kChunkType, Utils::MCStConstMemObj(chunk)) != 0)
        Fail("the instance's own chunk does not read back");
    return 0;
}
