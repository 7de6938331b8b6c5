#pragma once
// The framework's analytics client, headless: events are recorded in a
// process-wide list instead of being delivered, so that the shell can print
// them and tests can read them. Thread-safe.
//
// A client gathers fields into two lists (the event's own values and its
// properties) and send_event hands both, with the event's name, to the list;
// the client's lists are empty again afterwards.

#include <cstdint>
#include <vector>

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84::Tessel {

struct MCBIField {
    MCFixedString<127> m_name;
    MCFixedString<127> m_value;  // integers in decimal, texts between double quotes
};

struct MCBIEvent {
    MCFixedString<127> m_name;
    MCFixedString<127> m_client_name;
    std::vector<MCBIField> m_values;
    std::vector<MCBIField> m_properties;
};

class MCBIClient {
public:
    MCBIClient() = default;
    explicit MCBIClient(const char* clientName) : m_client_name(clientName) {}

    const char* get_client_name() const noexcept { return m_client_name.c_str(); }

    // Into the first list.
    MCBIClient& add_value(const char* name, int64_t value);
    MCBIClient& add_value(const char* name, const char* text);
    // The name of this process, as the value "process_name".
    MCBIClient& add_process_name_value();
    // Into the second list.
    MCBIClient& add_property(const char* name, int64_t value);
    MCBIClient& add_property(const char* name, const char* text);

    // Never throws: an event that cannot be recorded is dropped.
    void send_event(const char* name) noexcept;

    // The recorded events of the process, oldest first.
    static std::vector<MCBIEvent> GetSentEvents();
    static void ClearSentEvents() noexcept;

private:
    MCFixedString<63> m_client_name{"MorvaChainer"};
    std::vector<MCBIField> m_values;
    std::vector<MCBIField> m_properties;
};

}  // namespace mvMorvaV14_0_83_84::Tessel
