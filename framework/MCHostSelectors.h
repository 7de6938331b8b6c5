#pragma once
// Selectors of the host callback: a child (or the chainer, as a child of the
// shell) calls its host with one of these and three pointer-sized arguments.
// Each is named after the callback operation that sends it; a selector
// without a name here is passed on unchanged.

#include <cstdint>

namespace mvMorvaV14_0_83_84::HostSelector {

inline constexpr int32_t kNotifyHost0 = 0;
inline constexpr int32_t kNotifyHost1 = 1;
inline constexpr int32_t kNotifyHost2 = 2;
inline constexpr int32_t kQueryHost3 = 3;  // a3: a 64-bit result word
inline constexpr int32_t kNotifyHost4 = 4;
inline constexpr int32_t kNotifyHost5 = 5;
inline constexpr int32_t kNotifyHost6 = 6;
inline constexpr int32_t kQueryHost7 = 7;
inline constexpr int32_t kQueryHost8 = 8;
inline constexpr int32_t kQueryHost9 = 9;
inline constexpr int32_t kQueryHost10 = 10;
inline constexpr int32_t kQueryHost11 = 11;
inline constexpr int32_t kQueryHost12 = 12;
inline constexpr int32_t kQueryHost13 = 13;
inline constexpr int32_t kQueryHost14 = 14;
inline constexpr int32_t kNotifyHost15 = 15;
inline constexpr int32_t kNotifyHost16 = 16;
inline constexpr int32_t kNotifyHost17 = 17;
inline constexpr int32_t kNotifyHost18 = 18;
inline constexpr int32_t kNotifyHost19 = 19;
inline constexpr int32_t kQueryHost20 = 20;
inline constexpr int32_t kQueryHost21 = 21;
inline constexpr int32_t kNotifyHost22 = 22;
inline constexpr int32_t kNotifyHost23 = 23;
inline constexpr int32_t kNotifyHost24 = 24;
inline constexpr int32_t kQueryHost25 = 25;
inline constexpr int32_t kQueryHost26 = 26;
inline constexpr int32_t kNotifyHost27 = 27;
inline constexpr int32_t kSendDataBlock = 29;
inline constexpr int32_t kNotifyHost30 = 30;
inline constexpr int32_t kNotifyHost34 = 34;
inline constexpr int32_t kNotifyHost35 = 35;  // after the chainer created a child instance
inline constexpr int32_t kNotifyHost36 = 36;
inline constexpr int32_t kNotifyHost37 = 37;
inline constexpr int32_t kNotifyHost38 = 38;
inline constexpr int32_t kReleaseMemoryHandle = 39;
inline constexpr int32_t kNotifyHost40 = 40;
inline constexpr int32_t kNotifyHost41 = 41;
inline constexpr int32_t kNotifyHost42 = 42;
inline constexpr int32_t kNotifyHost43 = 43;  // from the artist chainer's notification hook
inline constexpr int32_t kIsNative = 44;
inline constexpr int32_t kIsNetShell = 45;
inline constexpr int32_t kGetAlgSubType = 46;
inline constexpr int32_t kGetAlgType = 47;
inline constexpr int32_t kGetAlgName = 48;
inline constexpr int32_t kGetNativeProcessFunction = 49;
inline constexpr int32_t kGetSampleRate = 50;  // a3: the sample rate in hertz, 32-bit
inline constexpr int32_t kNotifyHost51 = 51;
inline constexpr int32_t kNotifyHost52 = 52;
inline constexpr int32_t kNotifyHost55 = 55;
inline constexpr int32_t kNotifyHost56 = 56;
inline constexpr int32_t kLoadFunctionThroughProxy = 57;
inline constexpr int32_t kNotifyHost59 = 59;
inline constexpr int32_t kGetNSProcessCode = 61;
inline constexpr int32_t kNotifyHost62 = 62;
inline constexpr int32_t kNotifyHost63 = 63;
inline constexpr int32_t kQueryProcessorType = 64;
inline constexpr int32_t kQueryOSType = 65;
inline constexpr int32_t kNotifyHost66 = 66;
inline constexpr int32_t kNotifyHost67 = 67;
inline constexpr int32_t kQueryHost68 = 68;
inline constexpr int32_t kNotifyHost69 = 69;
inline constexpr int32_t kNotifyHost70 = 70;
inline constexpr int32_t kNotifyHost71 = 71;
inline constexpr int32_t kNotifyHost72 = 72;
inline constexpr int32_t kNotifyHost73 = 73;
inline constexpr int32_t kNotifyHost74 = 74;
inline constexpr int32_t kCallProcessAllocFunc = 75;
inline constexpr int32_t kCallProcessDeallocFunc = 76;
inline constexpr int32_t kNotifyHost78 = 78;
inline constexpr int32_t kNotifyHost79 = 79;
inline constexpr int32_t kPassEventToHost = 80;
inline constexpr int32_t kNotifyHost81 = 81;
inline constexpr int32_t kQueryHost82 = 82;
inline constexpr int32_t kNotifyHost83 = 83;
inline constexpr int32_t kQueryHost84 = 84;
inline constexpr int32_t kQueryNSLoadMode = 85;
inline constexpr int32_t kIsGUIDocked = 86;       // a3: bool, is the GUI docked
inline constexpr int32_t kGetHostValueByID = 87;  // a host value by id (a1); a3 receives it
inline constexpr int32_t kQueryHost88 = 88;
inline constexpr int32_t kNotifyHost89 = 89;
inline constexpr int32_t kNotifyHost90 = 90;
inline constexpr int32_t kQueryHost91 = 91;
inline constexpr int32_t kNotifyHost92 = 92;
inline constexpr int32_t kOpenGUIWindow = 93;   // a1: GUI name; open its window
inline constexpr int32_t kCloseGUIWindow = 94;  // a1: GUI name; close its window
inline constexpr int32_t kNotifyHost95 = 95;
inline constexpr int32_t kNotifyHost97 = 97;
inline constexpr int32_t kSetGUIWindowTitle = 98;  // a1: GUI name, a2: title
inline constexpr int32_t kNotifyHost99 = 99;
inline constexpr int32_t kGetHostValue100 = 100;
inline constexpr int32_t kNotifyHost101 = 101;
inline constexpr int32_t kNotifyHost102 = 102;
inline constexpr int32_t kGetHostValue103 = 103;
inline constexpr int32_t kNotifyHost104 = 104;
inline constexpr int32_t kGetHostValue105 = 105;
inline constexpr int32_t kNotifyHost106 = 106;
inline constexpr int32_t kNotifyHost107 = 107;
inline constexpr int32_t kNotifyHost108 = 108;
inline constexpr int32_t kNotifyHost109 = 109;
inline constexpr int32_t kNotifyHost110 = 110;
inline constexpr int32_t kNotifyHost111 = 111;
inline constexpr int32_t kNotifyHost112 = 112;
inline constexpr int32_t kNotifyHost113 = 113;
inline constexpr int32_t kNotifyHost114 = 114;

// Selector 87 with this id asks how the current preset was loaded (1, 2 or 3).
inline constexpr int64_t kHostValuePresetLoadSource = 121313;

}  // namespace mvMorvaV14_0_83_84::HostSelector
