// What JUCE builds the Morva JUCE gain as (in place of a Projucer file).
#pragma once

// Tells JUCE's plug-in client code which wrapper to build and what the plug-in reports about
// itself. Of the format switches only VST3 is on, so the AU, AAX and ARA values further down
// merely fill in names the JUCE sources may refer to.
#define JucePlugin_Build_VST 0
#define JucePlugin_Build_VST3 1
#define JucePlugin_Build_AU 0
#define JucePlugin_Build_AUv3 0
#define JucePlugin_Build_AAX 0
#define JucePlugin_Build_Standalone 0
#define JucePlugin_Build_Unity 0
#define JucePlugin_Build_LV2 0
#define JucePlugin_Enable_IAA 0
#define JucePlugin_Enable_ARA 0
#define JucePlugin_Name "Morva JUCE Gain"
#define JucePlugin_Desc "A stereo gain"
#define JucePlugin_Manufacturer "Morva Labs"
#define JucePlugin_ManufacturerWebsite ""
#define JucePlugin_ManufacturerEmail ""
// JUCE derives the VST3 class ids from this code and the plug-in code, so changing either makes
// hosts see a different plug-in and saved sessions lose it.
#define JucePlugin_ManufacturerCode 0x4d6f7276
#define JucePlugin_PluginCode 0x4d4a476e
#define JucePlugin_IsSynth 0
#define JucePlugin_WantsMidiInput 0
#define JucePlugin_ProducesMidiOutput 0
#define JucePlugin_IsMidiEffect 0
#define JucePlugin_EditorRequiresKeyboardFocus 0
#define JucePlugin_Version 1.0.0
// One byte for each part of the version: 1.0.0 is 1 * 65536 + 0 * 256 + 0 = 0x10000. Change it
// together with the two version forms beside it.
#define JucePlugin_VersionCode 0x10000
#define JucePlugin_VersionString "1.0.0"
#define JucePlugin_VSTUniqueID JucePlugin_PluginCode
#define JucePlugin_VSTCategory kPlugCategEffect
#define JucePlugin_Vst3IsPlaybackRegionOnly 0
#define JucePlugin_Vst3Category "Fx"
#define JucePlugin_AUMainType 'aufx'
#define JucePlugin_AUSubType JucePlugin_PluginCode
#define JucePlugin_AUExportPrefix MorvaJuceGainAU
#define JucePlugin_AUExportPrefixQuoted "MorvaJuceGainAU"
#define JucePlugin_AUManufacturerCode JucePlugin_ManufacturerCode
#define JucePlugin_CFBundleIdentifier com.morva.juce - gain
#define JucePlugin_AAXIdentifier com.morva.juce - gain
#define JucePlugin_AAXManufacturerCode JucePlugin_ManufacturerCode
#define JucePlugin_AAXProductId JucePlugin_PluginCode
#define JucePlugin_AAXCategory 0
#define JucePlugin_AAXDisableBypass 0
#define JucePlugin_AAXDisableMultiMono 0
#define JucePlugin_IAAType 0x61757278
#define JucePlugin_IAASubType JucePlugin_PluginCode
#define JucePlugin_IAAName "Morva: Morva JUCE Gain"
#define JucePlugin_VSTNumMidiInputs 16
#define JucePlugin_VSTNumMidiOutputs 16
#define JucePlugin_ARAContentTypes 0
#define JucePlugin_ARATransformationFlags 0
#define JucePlugin_ARAFactoryID "com.morva.juce-gain.factory"
#define JucePlugin_ARADocumentArchiveID "com.morva.juce-gain.archive"
#define JucePlugin_ARACompatibleArchiveIDs ""
// Repeats the earlier definition, which the preprocessor accepts only while both are identical;
// change the two together.
#define JucePlugin_Enable_ARA 0
#define JucePlugin_MaxNumInputChannels 2
#define JucePlugin_MaxNumOutputChannels 2
// One pair: two inputs with two outputs. The processor states its accepted layouts separately, in
// isBusesLayoutSupported.
#define JucePlugin_PreferredChannelConfigurations \
    {                                             \
        2, 2                                      \
    }
