#pragma once
// The shell's side of one plug-in instance: the loaded module, the
// PluginInstance record it owns, and the host callback that the plug-in
// calls back through (selector and arguments of every call are recorded).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/MCHostSelectors.h"
#include "platform/morvalib/PluginInstance.h"
#include "platform/morvalib/ProcessCode.h"
#include "platform/shell/MShellModule.h"

namespace mvMorvaV14_0_83_84 {

struct MShellHostCall {
    int32_t selector = 0;
    int64_t refcon = 0;
    int64_t a1 = 0;
    int64_t a2 = 0;
    int64_t a3 = 0;
};

class MShellHost {
public:
    // Calls beyond this many are counted, not kept, so that a long idle loop
    // cannot eat the memory.
    static constexpr size_t kMaxRecordedCalls = 100000;
    // The key of the host value the plug-in asks for the way its preset was loaded.
    static constexpr intptr_t kHostValuePresetLoadSource = HostSelector::kHostValuePresetLoadSource;

    MShellHost();
    // Disposes the GUI and deletes the instance when the script left them.
    ~MShellHost();
    MShellHost(const MShellHost&) = delete;
    MShellHost& operator=(const MShellHost&) = delete;

    // Loads the module and prepares a zeroed record for the component code:
    // component info (manufacturer 'Morv', the code, the module's path) and
    // the module as resource source.
    bool Load(const std::string& modulePath, uint32_t componentCode, std::string& error);

    const MShellModule& Module() const { return m_module; }
    const MShellExports& Exports() const { return m_module.Exports(); }
    PluginInstance& Instance() { return *m_instance; }

    bool IsCreated() const { return m_created; }
    void SetCreated(bool created) { m_created = created; }
    bool IsGuiCreated() const { return m_gui_created; }
    void SetGuiCreated(bool created) { m_gui_created = created; }

    int32_t SampleRate() const { return m_sample_rate.load(std::memory_order_relaxed); }
    void SetSampleRate(int32_t rate) { m_sample_rate.store(rate, std::memory_order_relaxed); }

    // The callback handed to MP_InitAlgToHardware with Refcon(). Any thread.
    static int32_t HostCallback(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3);
    int64_t Refcon() const { return reinterpret_cast<int64_t>(this); }

    // The answer alone: fills the out-argument of the selectors that ask the
    // host for a value; 0 for every selector.
    int32_t AnswerHostCall(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3) const noexcept;

    // After MP_CreateInstance: the channels the instance answers ('inpu',
    // 'outp') size the record and the process code when they differ from
    // what Load assumed; an instance that tells none keeps them.
    void AdoptInstanceChannels();

    // The process code of the loaded instance (made by Load); null before.
    ProcessCode::MCProcessSide* ProcessSide() { return m_process.get(); }

    std::vector<MShellHostCall> RecordedCalls() const;
    uint64_t DroppedCalls() const;

    // Disposes the GUI and deletes the instance when they exist; unloads.
    void Shutdown();

private:
    MShellModule m_module;
    std::unique_ptr<PluginInstance> m_instance;
    bool m_created = false;
    bool m_gui_created = false;
    std::atomic<int32_t> m_sample_rate{48000};
    std::unique_ptr<ProcessCode::MCProcessSide> m_process;

    mutable std::mutex m_calls_mutex;
    std::vector<MShellHostCall> m_calls;
    uint64_t m_dropped_calls = 0;
};

}  // namespace mvMorvaV14_0_83_84
