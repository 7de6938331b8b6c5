#pragma once
// A native process function loaded from a child's process-code module. The
// framework names this type; its stand-in lives here until the framework
// library carries it. The module stays loaded while the object lives.
//
// Error codes: those of Utils::LoadDLL; -1 for a name the module does not
// export or a null argument.

#include <cstdint>

#include "framework/MUValidatable.h"

namespace mvMorvaV14_0_83_84 {

struct MTNativeDLLRefType;

class MCNativeProcessFunc : public MUValidatable {
public:
    MCNativeProcessFunc() = default;
    MCNativeProcessFunc(const MCNativeProcessFunc&) = delete;
    MCNativeProcessFunc& operator=(const MCNativeProcessFunc&) = delete;
    ~MCNativeProcessFunc() override;

    // Loads the module at path and looks up name in it; a module held before
    // is released first. Sets and returns the error code.
    int32_t LoadProcessFunc(const char* path, const char* name) noexcept;
    void* GetProcessFunc() const noexcept { return m_function; }
    // Any function of the loaded module; null when none or not loaded.
    void* GetAFunc(const char* name) const noexcept;
    void Release() noexcept;

    bool IsValidSelf() const override { return m_module != nullptr; }

private:
    MTNativeDLLRefType* m_module = nullptr;
    void* m_function = nullptr;
};

}  // namespace mvMorvaV14_0_83_84
