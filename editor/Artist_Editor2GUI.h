#pragma once
// Artist_Editor2GUI: the window of the artist chainer with its editor.
// Main thread only.

#include "gui/MatrixChainerGUI.h"

class Artist_Editor2GUI : public MatrixChainerGUI {
public:
    Artist_Editor2GUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~Artist_Editor2GUI() override;

    // Set when the editor's own window was closed with this one, so that it
    // opens again on the next activation.
    bool GetReopenEditor() const noexcept { return m_reopen_editor; }
    void SetReopenEditor(bool reopen) noexcept { m_reopen_editor = reopen; }

private:
    bool m_reopen_editor = false;
};
