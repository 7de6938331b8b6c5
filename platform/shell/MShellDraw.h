#pragma once
// gui-draw: the draw stream of a GUI written as a picture (FILE.png) or as a
// text listing of its instructions (FILE.txt).

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/MURect.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/shell/MShellModule.h"

namespace mvMorvaV14_0_83_84 {

struct MSShellDrawResult {
    int32_t m_rc = 0;
    std::string m_error;  // set when m_rc is not 0
    nlohmann::json m_fields = nlohmann::json::object();
};

// True for paths that end in ".png" or ".txt".
bool IsDrawingPath(const std::string& path);

// view: the GUI's view rectangle (the picture's size; at most 8192 square,
// at least 1). The images come from the module's resource folder.
MSShellDrawResult WriteDrawing(const std::string& path, const Utils::MCStMemObj& stream, const MURect<short>& view,
                               const std::string& modulePath);

// The answer of gui-draw for a stream the module gave with rc: the view
// rectangle asked of the module (of the GUI named gui, null for Primary),
// the file written. Throws nothing.
nlohmann::json GuiDrawResult(int32_t rc, const Utils::MCStMemObj& draw, const std::string& path, PluginInstance& inst,
                             const MShellExports& exports, const std::string& modulePath, const char* gui = nullptr);

}  // namespace mvMorvaV14_0_83_84
