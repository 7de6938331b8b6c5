#pragma once
// The framework's client of the maker's local services, headless: the
// key/value methods "jedis.get" and "jedis.set" are answered from a store
// file under the user data folder (Data/LocalServices/KeyValue.json, one
// JSON object of keys and values), so that values survive the process. The
// service counts as connected while a data folder can be found.
//
// A request's parameters are an object with the array "args": for
// "jedis.get" the key, for "jedis.set" the key and the value (texts). The
// reply's "results" is an array whose first element is the stored value, or
// null when the key was never stored. The request's error word is its status:
// 0, or one of the kService* codes. Thread-safe.

#include <cstdint>

#include "framework/MCRequestAndResponse.h"

namespace mvMorvaV14_0_83_84::Tessel {

class MCTesselClient {
public:
    static constexpr const char* kStoreFolder = "LocalServices";
    static constexpr const char* kStoreFile = "KeyValue.json";
    static constexpr uint64_t kMaxStoreBytes = 1u << 20;

    // The process's client of the local services.
    static MCTesselClient& GetMLSClient() noexcept;

    bool is_connected() const noexcept;
    // Runs the request and fills its reply; the status, also kept in the request.
    int32_t send_and_recv(MCRequestAndResponse& request) noexcept;
    // The same, the reply dropped.
    void send_and_ignore_recv(MCRequestAndResponse& request) noexcept;
};

}  // namespace mvMorvaV14_0_83_84::Tessel
