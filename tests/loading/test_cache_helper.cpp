// A second process for the cache tests: obtains the details of one child the
// way the chainer's discovery does and prints what it found, one line
// "rc=.. loaded=.. ok=.. max=.. latency=..", after the cache's trace lines.
//
//   test_cache_helper MODULE_PATH

#include <dlfcn.h>

#include <cstdio>

#include "loading/CPlugInTypeInfo.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/RM.h"

using namespace mvMorvaV14_0_83_84;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    MorvaComponentInfo info;
    info.SetFilePath(argv[1]);
    {
        RM::MCStResContainer container(argv[1]);
        CMorvaInfo own(container.GetResContainerRef());
        if (own.ReadFromResource(MCFixedString<31>("InfoXML"), 1000) == 0)
            own.FillComponentInfo(info);
    }
    CPlugInTypeInfo type;
    int32_t rc = type.Init(info, nullptr, 0);
    void* handle = ::dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    std::printf("rc=%d loaded=%d ok=%d max=%u latency=%d multiprocess=%d\n", rc, handle ? 1 : 0,
                type.IsDetailsOK() ? 1 : 0, type.GetDetails().GetMaxSampleRate(), type.GetLatency(44100),
                CPlugInTypeInfo::IsCacheLockInterProcess() ? 1 : 0);
    std::fflush(stdout);
    return 0;
}
