// The headless file selection dialog, answered from the dialog queue, and the record of the dialogs asked for.

#include "platform/morvalib/FileSystemDialogs.h"

#include <mutex>
#include <string>
#include <utility>

#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84::FM {

namespace {

struct DialogLog {
    std::mutex mutex;
    std::vector<MCFileDialogRecord> dialogs;
};

DialogLog& TheLog()
{
    static DialogLog log;
    return log;
}

}  // namespace

MCFileSystemObjectReply SelectFileSystemObjectDialog(MSPluginView* view, uint32_t options,
                                                     const std::vector<MCFileTypeInfo>& filters,
                                                     const char* title) noexcept
{
    MCFileSystemObjectReply reply;
    try {
        MCFileDialogRecord record;
        record.m_view = view;
        record.m_options = options;
        record.m_filters = filters;
        record.m_title = title != nullptr ? title : "";
        std::lock_guard<std::mutex> lock(TheLog().mutex);
        TheLog().dialogs.push_back(std::move(record));
    } catch (...) {
        MORVA_LOG(error, "file dialog not recorded: unknown exception");
        // Out of memory: the dialog is not recorded, it still answers.
    }
    std::string text;
    if (PluginViewManager::TakeTextAnswer(text)) {
        try {
            reply.SetPath(MCStPath(text.c_str()));
        } catch (...) {
            MORVA_LOG(error, "chosen path not taken: unknown exception");
            // No memory for the path: nothing was chosen.
        }
    }
    return reply;
}

std::vector<MCFileDialogRecord> GetFileDialogs()
{
    std::lock_guard<std::mutex> lock(TheLog().mutex);
    return TheLog().dialogs;
}

void ClearFileDialogs() noexcept
{
    std::lock_guard<std::mutex> lock(TheLog().mutex);
    TheLog().dialogs.clear();
}

}  // namespace mvMorvaV14_0_83_84::FM
