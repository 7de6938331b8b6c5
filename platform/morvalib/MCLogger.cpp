// The logger's level and trace settings, writing a record to the sink or stderr, and the capture that tests use.

#include "platform/morvalib/MCLogger.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace mvMorvaV14_0_83_84 {

namespace {

// A level name (when allowed) or a number, clamped to 0..3.
int32_t ParseLevel(const char* text, int32_t fallback, bool allowNames)
{
    if (!text || !*text)
        return fallback;
    static const char* const kNames[] = {"error", "warning", "info", "trace"};
    for (int32_t i = 0; allowNames && i < 4; ++i)
        if (strcasecmp(text, kNames[i]) == 0)
            return i;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text has to be a number: "2x" stops strtol at the x and gives the fallback, as
    // does text without digits. A readable number is then clamped, so "7" becomes 3 and "-1"
    // becomes 0.
    if (end == text || *end != '\0')
        return fallback;
    if (value < 0)
        return 0;
    return value > 3 ? 3 : static_cast<int32_t>(value);
}

// The environment is read once, on first use. The function-local static also lets static
// initialisers of other sources log, whatever order they run in.
std::atomic<int32_t>& LevelValue()
{
    static std::atomic<int32_t> level{
        ParseLevel(std::getenv("MORVA_LOG_LEVEL"), static_cast<int32_t>(Logger::ELevel::warning), true)};
    return level;
}

// Names are not accepted here, so "info" in the variable gives the fallback 0.
std::atomic<int32_t>& TraceValue()
{
    static std::atomic<int32_t> level{ParseLevel(std::getenv("MORVA_TRACE_LEVEL"), 0, false)};
    return level;
}

struct SinkHolder {
    std::mutex mutex;
    std::shared_ptr<const Logger::Sink> sink;
};

SinkHolder& Sinks()
{
    static SinkHolder holder;
    return holder;
}

void WriteToStderr(const MCLogRecord& r)
{
    // One fprintf per record so that lines of different threads do not mix.
    std::fprintf(stderr, "[%s] %s/%s %s:%s: %s\n", Logger::LevelName(r.level), r.component, r.category, r.file,
                 r.function, r.text.c_str());
}

}  // namespace

bool Logger::IsEnabled(ELevel level) noexcept
{
    // A lower number is more severe: at warning (1), error (0) passes and info (2) does not.
    // Relaxed order is enough because the level guards no other data.
    return static_cast<int32_t>(level) <= LevelValue().load(std::memory_order_relaxed);
}

Logger::ELevel Logger::GetLevel() noexcept { return static_cast<ELevel>(LevelValue().load()); }

void Logger::SetLevel(ELevel level) noexcept
{
    int32_t v = static_cast<int32_t>(level);
    LevelValue().store(v < 0 ? 0 : (v > 3 ? 3 : v));
}

const char* Logger::LevelName(ELevel level) noexcept
{
    switch (level) {
    case ELevel::error: return "error";
    case ELevel::warning: return "warning";
    case ELevel::info: return "info";
    case ELevel::trace: return "trace";
    }
    return "?";
}

void Logger::Write(ELevel level, const char* file, const char* function, const char* component, const char* category,
                   const MCFixedStringBase& text) noexcept
{
    try {
        MCLogRecord record;
        record.level = level;
        // Null strings become empty ones here, since WriteToStderr passes them to %s, which must
        // not get a null pointer.
        record.file = file ? file : "";
        record.function = function ? function : "";
        record.component = component ? component : "";
        record.category = category ? category : "";
        record.text = text;
        std::shared_ptr<const Sink> sink;
        {
            // Only the pointer is copied under the lock. The sink runs after the lock is released,
            // so it may log or call SetSink itself without deadlock, and the shared pointer keeps
            // it alive if another thread replaces it meanwhile.
            std::lock_guard<std::mutex> lock(Sinks().mutex);
            sink = Sinks().sink;
        }
        if (sink && *sink)
            (*sink)(record);
        else
            WriteToStderr(record);
    } catch (...) {
        // A failing sink loses the record; logging never takes the caller down.
    }
}

Logger::Sink Logger::SetSink(Sink sink)
{
    // An empty function is stored as a null pointer, which sends Write back to stderr.
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> lock(Sinks().mutex);
    std::shared_ptr<const Sink> previous = std::exchange(Sinks().sink, std::move(next));
    // The old sink is copied, not moved out, because a Write on another thread may still be
    // running it.
    return previous ? *previous : Sink{};
}

int32_t GetTraceScanLevel() noexcept { return TraceValue().load(std::memory_order_relaxed); }

void SetTraceScanLevel(int32_t level) noexcept { TraceValue().store(level < 0 ? 0 : (level > 3 ? 3 : level)); }

MCLogCapture::MCLogCapture()
{
    // The sink holds this object's address, so the capture has to stay in place while installed.
    // Several threads may call it at once, hence the lock around the list.
    m_previous = Logger::SetSink([this](const MCLogRecord& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(r);
    });
}

// Puts back whatever sink the constructor found, so nested captures must end in reverse order of
// their creation.
MCLogCapture::~MCLogCapture() { Logger::SetSink(std::move(m_previous)); }

std::vector<MCLogRecord> MCLogCapture::Records() const
{
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

void MCLogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

}  // namespace mvMorvaV14_0_83_84
