// What DPF builds the Morva DPF gain as.
#pragma once

// Describes to DPF, at compile time, a stereo effect without an editor; both channel counts must
// agree with run in MorvaDPFGain.cpp, which loops over two channels.
#define DISTRHO_PLUGIN_BRAND "Morva Labs"
#define DISTRHO_PLUGIN_NAME "Morva DPF Gain"
#define DISTRHO_PLUGIN_URI "urn:morva:dpf-gain"
#define DISTRHO_PLUGIN_BRAND_ID Morv
#define DISTRHO_PLUGIN_UNIQUE_ID MDGn
#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Tools"
