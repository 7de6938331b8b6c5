// libFuzzer driver of child presets and the clipboard: any bytes as the
// clipboard's YAML file are pasted into a slot next to a real child, or
// refused with a result code; nothing escapes and the instance keeps its
// chunk readable.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/morvalib/MorvaFolders.h"
#include "tests/fuzz/fuzz_chainer_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_chainer;
    static const std::filesystem::path clipboard = [] {
        if (MP_TextCommand(Instance(), "{command: add-child-plugin, slot: 0, subcomp: CFul}") != 0)
            Fail("the child is not added");
        const std::filesystem::path folder = MorvaFolders::GetDataFolder().c_str();
        std::filesystem::create_directories(folder);
        return folder / "Preset-Clipboard.yps";
    }();
    std::ofstream(clipboard, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    MP_TextCommand(Instance(), "{command: paste-child-plugin, slot: 1}");
    MP_TextCommand(Instance(), "{command: paste-child-plugin, slot: 0}");
    CheckStillRunning();
    return 0;
}
