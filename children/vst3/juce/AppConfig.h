// JUCE's module settings for the Morva JUCE gain: no web, network, audio
// devices or splash screen.
#pragma once

// Sets the switches JUCE's modules test while they are compiled, then includes the plug-in's own
// description, so one include supplies both. The values must be defined before a JUCE module
// header is read.
#define JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED 1
#define JUCE_STANDALONE_APPLICATION 0
#define JUCE_DISPLAY_SPLASH_SCREEN 0
#define JUCE_REPORT_APP_USAGE 0
#define JUCE_USE_DARK_SPLASH_SCREEN 0
#define JUCE_WEB_BROWSER 0
#define JUCE_USE_CURL 0
#define JUCE_LOAD_CURL_SYMBOLS_LAZILY 0
#define JUCE_USE_XRANDR 0
#define JUCE_USE_XINERAMA 0
#define JUCE_USE_XSHM 0
#define JUCE_USE_XRENDER 0
#define JUCE_USE_XCURSOR 0
#define JUCE_VST3_CAN_REPLACE_VST2 0
// Hosting other plug-ins is separate from being one: these stay 0 although JucePlugin_Build_VST3
// is 1.
#define JUCE_PLUGINHOST_VST3 0
#define JUCE_PLUGINHOST_VST 0
#define JUCE_PLUGINHOST_LADSPA 0
#define JUCE_PLUGINHOST_LV2 0
#define JUCE_PLUGINHOST_AU 0
#define JUCE_PLUGINHOST_ARA 0
#define JUCE_MODULE_AVAILABLE_juce_audio_basics 1
#define JUCE_MODULE_AVAILABLE_juce_audio_plugin_client 1
#define JUCE_MODULE_AVAILABLE_juce_audio_processors 1
#define JUCE_MODULE_AVAILABLE_juce_core 1
#define JUCE_MODULE_AVAILABLE_juce_data_structures 1
#define JUCE_MODULE_AVAILABLE_juce_events 1
#define JUCE_MODULE_AVAILABLE_juce_graphics 1
#define JUCE_MODULE_AVAILABLE_juce_gui_basics 1

#include "JucePluginDefines.h"
