// libFuzzer driver of the WAV input of the shell's process command: any
// bytes as IN.wav are rendered through a family child's instance or refused
// with an error; the shell and the instance go on answering.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellCommands.h"
#include "platform/shell/MShellHost.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Aborting is what makes libFuzzer report the input as a crash and keep it.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "shell contract broken: %s\n", what);
    std::abort();
}

struct Shell {
    MShellHost host;
    // Declared after the host because members are initialised in that order and this one is built
    // from it.
    MShellCommands commands{host};
    std::string folder;
    Shell()
    {
        mvThread::SetMainThread();
        const char* plugins = std::getenv("MORVA_PLUGINS");
        std::string error;
        if (plugins == nullptr || !host.Load(std::string(plugins) + "/ChildFull.so", MCFourCC("CFul"), error))
            Fail("the child does not load as the shell's module");
        // The instance must be created before it is initialised. An answer without "rc" counts as
        // -1, hence as a failure.
        for (const char* c : {"create", "init"})
            if (commands.Run(std::string_view(c)).value("rc", -1) != 0)
                Fail(c);
        // The process id keeps fuzzers running side by side from overwriting each other's files.
        folder = (std::filesystem::temp_directory_path() / ("fuzz_wav_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Loaded once and never deleted: all inputs of a run go through the same instance, so what one
    // input leaves in it is still there for the next.
    static Shell* shell = new Shell;
    const std::string in = shell->folder + "/in.wav";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the command reads it.
    std::ofstream(in, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const nlohmann::json result = shell->commands.Run(std::string_view("process " + in + " " + shell->folder + "/out.wav 64"));
    // A refusal is a valid outcome, so the code's value is not looked at, only that there is one.
    if (!result.contains("rc"))
        Fail("process answered without a result code");
    // Asked after refused files too, since a refusal must leave the instance usable.
    if (shell->commands.Run(std::string_view("get 0")).is_null())
        Fail("the instance stopped answering");
    return 0;
}
