#pragma once
// What the VST3 test plug-ins let a test see of themselves, through the
// exported MorvaVST3Test_* functions. Plain record: it is read across the
// module boundary.

#include <cstdint>

struct MorvaVST3Probe {
    int32_t component_terminates;
    int32_t controller_terminates;
    int32_t blocks;                // process calls with audio
    int32_t max_block;             // the most frames one call was given
    int32_t gain_points;           // points in the gain queue of the last block that had one
    double gain_point_value;       // the last of them
    int64_t project_time_samples;  // of the last block
    int32_t events_seen;
    float last_velocity;
    int32_t echo_sets;           // controller's setParamNormalized of the echo parameter
    int32_t echo_sets_off_main;  // ... made on another thread than the one that initialised it
    double echo_value;
    int32_t aux_blocks_with_signal;
    // The editor view.
    int32_t views_created;
    int32_t view_attached;  // attached calls on the X11 platform type
    int32_t view_removed;
    int32_t view_frames_set;  // setFrame with a frame
    int32_t view_on_size;
    int32_t view_width;  // of the last onSize
    int32_t view_height;
    int32_t view_resize_in_on_size;  // what resizeView answered from inside onSize; 1000 before
    int32_t view_key_char;
    int32_t view_key_code;
    int32_t view_key_modifiers;
    void* view_parent;             // the handle the view was attached to
    int32_t blocks_while_stopped;  // process calls between setProcessing(false) and (true)
};

// Parameter ids of the SDK test plug-in.
enum : uint32_t {
    kMorvaGainParam = 100,     // continuous; the signal is scaled by twice its value
    kMorvaBypassParam = 101,   // the plug-in's own bypass
    kMorvaModeParam = 102,     // three steps, four states
    kMorvaBypass2Param = 103,  // a second bypass flag, which hosts ignore
    kMorvaEchoParam = 104,     // read-only: the processor reports the gain it took
    kMorvaBrokenParam = 105,   // stepCount -1
};

extern "C" {
typedef MorvaVST3Probe* (*MorvaVST3TestProbeFunc)();
// begin, perform and end an edit through the controller's component handler;
// the answer of performEdit.
typedef int32_t (*MorvaVST3TestEditFunc)(uint32_t id, double value);
// restartComponent through the controller's component handler; its answer.
typedef int32_t (*MorvaVST3TestRestartFunc)(int32_t flags);
// The open view asks its frame for a new size; resizeView's answer.
typedef int32_t (*MorvaVST3TestViewResizeFunc)(int32_t width, int32_t height);
}
