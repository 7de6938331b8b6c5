#pragma once
// The editor test module in the real shell library: its editor, its windows
// and rack states in the chunk framing.

#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "tests/chainer/ChainerTestHost.h"

namespace EditorTest {

using namespace ChainerTest;

inline Artist_Editor2Alg& Editor(Instance& i) { return static_cast<Artist_Editor2Alg&>(i.Alg()); }

// "Primary", and with it the editor's window.
inline void OpenWindows(Instance& i)
{
    ASSERT_EQ(i.Alg().CreateGuiAndAddToMap(i.Alg().GetResContainer(), "Primary", "GUIXML", 1000), 0);
    ASSERT_NE(Editor(i).GetSecondaryGUI(), nullptr);
}

inline std::string Chunk(const std::string& state)
{
    return "<MorvaAlgChunk version=\"1\" chunk_type=\"0\" specific=\"0\" active_setup=\"0\" num_params=\"0\">"
           "<setup index=\"0\"><param_states></param_states><alg_state>" +
           state +
           "</alg_state></setup><setup index=\"1\"><param_states></param_states><alg_state/></setup>"
           "</MorvaAlgChunk>";
}

inline int32_t SetChunk(Instance& i, const std::string& chunk)
{
    return i.Alg().SetChunk(0, mv::Utils::MCStConstMemObj(chunk.data(), chunk.size()));
}

inline std::string GetChunk(Instance& i)
{
    mv::Utils::MCStMemObj out;
    EXPECT_EQ(i.Alg().GetChunk(0, out, false), 0);
    return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size()));
}

// The editor state, asked for as the editor's window asks for it.
inline std::string GetEditorChunk(Instance& i)
{
    if (Editor(i).GetSecondaryGUI() != nullptr)
        Editor(i).GetSecondaryGUI()->MarkEditorStateRequested();
    return GetChunk(i);
}

// A slot of a child of the plug-ins folder reading the given sources.
inline std::string Slot(const char* name, const char* code, const std::string& inputs = "-10,0|-10,1")
{
    std::string list;
    for (size_t at = 0; at <= inputs.size();) {
        const size_t bar = std::min(inputs.find('|', at), inputs.size());
        list += "<ArtistInput>" + inputs.substr(at, bar - at) + "</ArtistInput>";
        at = bar + 1;
    }
    return std::string("<slot><SlotArtistInputs>") + list + "</SlotArtistInputs><slot_data><plugin_name>" + name +
           "</plugin_name><plugin_id>" + code +
           "</plugin_id><plugin_vendor>Morva</plugin_vendor><plugin_disabled>false</plugin_disabled></slot_data>"
           "</slot>";
}

inline std::string Control(const char* name, int param, int type, const std::string& body = "")
{
    return std::string("<DynamicControlData ControlName=\"") + name + "\"><ParamID>" + std::to_string(param) +
           "</ParamID><ControlType>" + std::to_string(type) + "</ControlType>" + body + "</DynamicControlData>";
}

inline std::string ChildName(ArtistChainerBaseAlg& alg, uint32_t index)
{
    cPluginSlot* slot = alg.GetSlot(index);
    return slot != nullptr && slot->HasElement() ? slot->GetElement()->GetName().c_str() : "";
}

}  // namespace EditorTest
