// What DPF builds the Morva DPF transport probe as.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Morva Labs"
#define DISTRHO_PLUGIN_NAME "Morva DPF Time"
#define DISTRHO_PLUGIN_URI "urn:morva:dpf-time"
#define DISTRHO_PLUGIN_BRAND_ID Morv
#define DISTRHO_PLUGIN_UNIQUE_ID MDTm
#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Tools"
