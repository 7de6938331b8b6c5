#pragma once
// A rack state of the artist test module as a chunk: `slots` slots of one
// child of the build (each reading the one before it, the first the main
// inputs) and the given law tables' XML.

#include <string>

namespace morva_bench {

inline std::string ArtistRackChunk(int slots, const char* name, const char* code, const std::string& tables)
{
    std::string state;
    for (int i = 0; i < slots; ++i) {
        const std::string source = i == 0 ? "-10" : std::to_string(i - 1);
        state += "<slot><SlotArtistInputs><ArtistInput>" + source + ",0</ArtistInput><ArtistInput>" + source +
                 ",1</ArtistInput></SlotArtistInputs><slot_data><plugin_name>" + name + "</plugin_name><plugin_id>" +
                 code + "</plugin_id><plugin_vendor>Morva</plugin_vendor></slot_data></slot>";
    }
    state += tables;
    return "<MorvaAlgChunk version=\"1\" chunk_type=\"0\" specific=\"0\" active_setup=\"0\" num_params=\"0\">"
           "<setup index=\"0\"><param_states></param_states><alg_state>" +
           state +
           "</alg_state></setup><setup index=\"1\"><param_states></param_states><alg_state/></setup>"
           "</MorvaAlgChunk>";
}

}  // namespace morva_bench
