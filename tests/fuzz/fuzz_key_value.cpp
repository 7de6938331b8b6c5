// libFuzzer driver of the key/value store file: any bytes in KeyValue.json
// give "jedis.get" a value, a null or a status; "jedis.set" then leaves a
// store that answers the value set.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/morvalib/MCTesselClient.h"
#include "platform/morvalib/MorvaFolders.h"

using namespace mvMorvaV14_0_83_84;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path store = std::filesystem::path(MorvaFolders::GetDataFolder().c_str()) /
                                               Tessel::MCTesselClient::kStoreFolder /
                                               Tessel::MCTesselClient::kStoreFile;
    std::filesystem::create_directories(store.parent_path());
    std::ofstream(store, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Tessel::MCTesselClient& client = Tessel::MCTesselClient::GetMLSClient();
    Tessel::MCRequestAndResponse get("jedis.get");
    get.Request() = {{"args", {"tracker"}}};
    client.send_and_recv(get);
    Tessel::MCRequestAndResponse set("jedis.set");
    set.Request() = {{"args", {"tracker", "on"}}};
    if (client.send_and_recv(set) == 0) {
        Tessel::MCRequestAndResponse again("jedis.get");
        again.Request() = {{"args", {"tracker"}}};
        if (client.send_and_recv(again) != 0 || again.Response()["results"][0] != "on") {
            std::fprintf(stderr, "key/value contract broken: a set value does not read back\n");
            std::abort();
        }
    }
    return 0;
}
