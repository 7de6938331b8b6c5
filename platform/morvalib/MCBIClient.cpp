// The headless analytics client: gathering an event's fields and keeping the newest events sent.

#include "platform/morvalib/MCBIClient.h"

#include <cerrno>
#include <deque>
#include <mutex>
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84::Tessel {

namespace {

// A function-local static is built on the first call, and C++ makes that first build thread-safe,
// so clients may send from static initialisers too. Whoever touches Events() holds this mutex.
std::mutex& EventsMutex()
{
    static std::mutex m;
    return m;
}

// The newest events only: a long session (a child opened and closed on every
// replacement) must not grow the list without end.
constexpr size_t kMaxRecordedEvents = 4096;

std::deque<MCBIEvent>& Events()
{
    static std::deque<MCBIEvent> events;
    return events;
}

MCBIField IntField(const char* name, int64_t value)
{
    MCBIField f;
    f.m_name = name;
    f.m_value << static_cast<long long>(value);
    return f;
}

// The text is stored between double quotes, so load becomes "load" and null becomes "". The inner
// text gets 125 characters because the two quotes bring it to the 127 that m_value holds.
MCBIField TextField(const char* name, const char* text)
{
    MCBIField f;
    f.m_name = name;
    // The closing quote must fit too.
    MCFixedString<125> inner(text ? text : "");
    f.m_value << '"' << inner << '"';
    return f;
}

}  // namespace

MCBIClient& MCBIClient::add_value(const char* name, int64_t value)
{
    m_values.push_back(IntField(name, value));
    return *this;
}

MCBIClient& MCBIClient::add_value(const char* name, const char* text)
{
    m_values.push_back(TextField(name, text));
    return *this;
}

MCBIClient& MCBIClient::add_process_name_value() { return add_value("process_name", program_invocation_short_name); }

MCBIClient& MCBIClient::add_property(const char* name, int64_t value)
{
    m_properties.push_back(IntField(name, value));
    return *this;
}

MCBIClient& MCBIClient::add_property(const char* name, const char* text)
{
    m_properties.push_back(TextField(name, text));
    return *this;
}

void MCBIClient::send_event(const char* name) noexcept
{
    try {
        MCBIEvent e;
        e.m_name = name;
        e.m_client_name = m_client_name;
        // Swapping hands the fields over without copying and leaves the client's lists empty for
        // the next event.
        e.m_values.swap(m_values);
        e.m_properties.swap(m_properties);
        // The event is complete before the lock is taken, so other threads wait only for the list
        // update.
        std::lock_guard<std::mutex> lock(EventsMutex());
        Events().push_back(std::move(e));
        while (Events().size() > kMaxRecordedEvents)
            Events().pop_front();
    } catch (...) {
        MORVA_LOG(error, "event " << (name != nullptr ? name : "") << " not recorded: unknown exception");
        // The exception may have come before the swaps; fields left here would turn up in the next
        // event.
        m_values.clear();
        m_properties.clear();
    }
}

std::vector<MCBIEvent> MCBIClient::GetSentEvents()
{
    std::lock_guard<std::mutex> lock(EventsMutex());
    // A copy made under the lock lets the caller read on while other threads send.
    return std::vector<MCBIEvent>(Events().begin(), Events().end());
}

void MCBIClient::ClearSentEvents() noexcept
{
    std::lock_guard<std::mutex> lock(EventsMutex());
    Events().clear();
}

}  // namespace mvMorvaV14_0_83_84::Tessel
