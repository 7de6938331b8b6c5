#pragma once
// The framework's logger. Records go to stderr unless a sink is installed
// (the shell and the tests install one). Thread-safe; Write never throws.
//
//   MORVA_LOG(warning, "slot " << index << " is empty");
//
// The level is tested before the text is built: with the level disabled the
// text expression is not evaluated at all.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84 {

struct MCLogRecord;

class Logger {
public:
    enum class ELevel : int32_t { error = 0, warning = 1, info = 2, trace = 3 };
    using Sink = std::function<void(const MCLogRecord&)>;

    static bool IsEnabled(ELevel level) noexcept;
    // Level in force; starts from MORVA_LOG_LEVEL ("error", "warning",
    // "info", "trace" or 0..3), "warning" when unset or unreadable.
    static ELevel GetLevel() noexcept;
    static void SetLevel(ELevel level) noexcept;

    static void Write(ELevel level, const char* file, const char* function, const char* component, const char* category,
                      const MCFixedStringBase& text) noexcept;

    // Replaces the output (an empty sink restores stderr); returns the old one.
    static Sink SetSink(Sink sink);

    static const char* LevelName(ELevel level) noexcept;
};

struct MCLogRecord {
    Logger::ELevel level = Logger::ELevel::info;
    const char* file = "";  // source path (a string literal)
    const char* function = "";
    const char* component = "";  // "MIXER"
    const char* category = "";   // "general"
    MCFixedString<2047> text;
};

// Scan-trace level 0..3 that diagnostics code reads ("at level 2 print ...");
// starts from MORVA_TRACE_LEVEL, 0 when unset; values outside 0..3 are clamped.
int32_t GetTraceScanLevel() noexcept;
void SetTraceScanLevel(int32_t level) noexcept;

// Captures every record written while it lives, whatever the level filter
// lets through (set the level separately). Restores the previous sink.
class MCLogCapture {
public:
    MCLogCapture();
    ~MCLogCapture();
    MCLogCapture(const MCLogCapture&) = delete;
    MCLogCapture& operator=(const MCLogCapture&) = delete;

    std::vector<MCLogRecord> Records() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<MCLogRecord> m_records;
    Logger::Sink m_previous;
};

}  // namespace mvMorvaV14_0_83_84

#define MORVA_LOG(level, parts)                                                                                  \
    do {                                                                                                         \
        if (::mvMorvaV14_0_83_84::Logger::IsEnabled(::mvMorvaV14_0_83_84::Logger::ELevel::level)) {              \
            ::mvMorvaV14_0_83_84::MCFixedString<2047> morvaLogText_;                                             \
            morvaLogText_ << parts;                                                                              \
            ::mvMorvaV14_0_83_84::Logger::Write(::mvMorvaV14_0_83_84::Logger::ELevel::level, __FILE__, __func__, \
                                                "MIXER", "general", morvaLogText_);                              \
        }                                                                                                        \
    } while (0)
