#pragma once
// The undo manager of one GUI: the events of the step being recorded, which
// CStandardGUI_X::RecordUndo then names. Main thread.

#include <string>
#include <vector>

namespace mvMorvaV14_0_83_84::Undo {

class API {
public:
    void ClearUndoEvents() { m_events.clear(); }
    void AddUndoEvent(const char* name) { m_events.emplace_back(name ? name : ""); }
    const std::vector<std::string>& GetUndoEvents() const noexcept { return m_events; }

private:
    std::vector<std::string> m_events;
};

}  // namespace mvMorvaV14_0_83_84::Undo
