#pragma once
// The framework's file selection dialog, headless: nothing is shown; the
// dialog takes the next answer of the dialog queue (PluginViewManager), and
// a text answer is the chosen path. Every dialog asked for is recorded, so
// that the shell and tests can read what was asked. Thread-safe.

#include <cstdint>
#include <vector>

#include "framework/MCFixedString.h"
#include "framework/MUValidatable.h"
#include "framework/StartupConstants.h"
#include "platform/morvalib/MCStPath.h"

namespace mvMorvaV14_0_83_84 {

struct MSPluginView;

namespace FM {

// Option bits of the selection dialog.
enum : uint32_t {
    kSelectFiles = 1,
    kSelectExisting = 4,
};

// Valid when a path was chosen: a text answer that is a usable path.
class MCFileSystemObjectReply : public MUValidatable {
public:
    const MCStPath& GetPath() const noexcept { return m_path; }
    void SetPath(MCStPath path) noexcept { m_path = std::move(path); }
    bool IsValidSelf() const override { return m_path.IsValid(); }

private:
    MCStPath m_path;
};

MCFileSystemObjectReply SelectFileSystemObjectDialog(MSPluginView* view, uint32_t options,
                                                     const std::vector<MCFileTypeInfo>& filters,
                                                     const char* title) noexcept;

struct MCFileDialogRecord {
    MSPluginView* m_view = nullptr;
    uint32_t m_options = 0;
    std::vector<MCFileTypeInfo> m_filters;
    MCFixedString<255> m_title;
};

std::vector<MCFileDialogRecord> GetFileDialogs();
void ClearFileDialogs() noexcept;

}  // namespace FM
}  // namespace mvMorvaV14_0_83_84
