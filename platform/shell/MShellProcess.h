#pragma once
// mp-shell's audio command: `process IN.wav OUT.wav [FRAMES]` reads IN with
// libsndfile, runs the instance's process code block by block (FRAMES per
// block, 512 by default) on a process thread of its own, and writes OUT as
// 32-bit float WAV at IN's rate. Chainer input c takes file channel c
// (silence beyond the file's channels); OUT has as many channels as IN.
// Every block is handed the shell's transport: playing from frame 0 at 120
// quarter notes a minute in 4/4.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/shell/MShellHost.h"

namespace mvMorvaV14_0_83_84 {

// The command's result line without "cmd"; never throws.
nlohmann::json RunProcessCommand(MShellHost& host, const std::string& args);

}  // namespace mvMorvaV14_0_83_84
