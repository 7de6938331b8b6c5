#pragma once
// Result codes that cross a folder or a module boundary: 0 is success, every
// failure is negative, one name per meaning. A class that needs a code in its
// own scope takes it from here by the same name.
//
// Codes that a peer or a stored file sees keep their numbers: the chunk and
// text-command codes reach the shell through MP_SetChunk and MP_TextCommand,
// the JSON-RPC codes are the protocol's.

#include <cstdint>

namespace mvMorvaV14_0_83_84 {

inline constexpr int32_t kCannotForceMeters = -8;  // meters forced to be read but not registered
inline constexpr int32_t kDefaultIdentity = -7;    // a child record that names no component of its own
inline constexpr int32_t kParamOutOfRange = -19;   // a parameter or control index out of range
inline constexpr int32_t kNotOffered = -25;        // a function the module or child does not offer: no call is made

// The older-interface proxy and the plug-in loader.
inline constexpr int32_t kLoaderNothingLoaded = -2005;
inline constexpr int32_t kLoaderBadDependency = -2006;       // not a plain file name, or too many parent folders
inline constexpr int32_t kLoaderDependencyNotAFile = -2007;  // the dependency path is not a regular file
inline constexpr int32_t kDetailsNotCached = -2011;          // no component details of the type yet

// Element instances and the information record of a module.
inline constexpr int32_t kNoPageTable = -3000;           // the element has no control-surface page table
inline constexpr int32_t kNoPagesOfType = -6004;         // a supported page type of which the child lists no page
inline constexpr int32_t kPageIndexOutOfRange = -19;     // a page number beyond the pages of a type
inline constexpr int32_t kNoPagesOfOtherType = -1;       // no page of a type outside the supported ones
inline constexpr int32_t kNoPluginScanner = -7;          // a scan asked of a holder without a scanner
inline constexpr int32_t kInfoNotXML = -3101;            // not well-formed, or no "MorvaInfo" root
inline constexpr int32_t kScanFolderUnreadable = -3201;  // the plug-ins folder exists but cannot be read
inline constexpr int32_t kWindowsPending = -3520;        // floating windows still wait for their rectangles

// Chunks (MP_GetChunk, MP_SetChunk).
inline constexpr int32_t kChunkNotXML = -2101;     // the bytes are not one well-formed XML document
inline constexpr int32_t kChunkBadFormat = -2102;  // not a chunk of ours, another version, or a setup missing
inline constexpr int32_t kChunkNoMemory = -2103;
inline constexpr int32_t kChunkWriteFailed = -2104;  // serialising failed

// Loading modules (dlopen).
inline constexpr int32_t kBundleBadPath = -2111;     // null, empty or too long a path
inline constexpr int32_t kBundleNotFound = -2112;    // no file at the path
inline constexpr int32_t kBundleLoadFailed = -2113;  // dlopen refused the file (the dlerror text is logged)
inline constexpr int32_t kBundleNoMemory = -2114;

// Text commands (MP_TextCommand, MP_TextCommandWithReply).
inline constexpr int32_t kTextCommandNoText = -2201;       // null text
inline constexpr int32_t kTextCommandBadDocument = -2202;  // an empty text command document
inline constexpr int32_t kTextCommandRejected = -2203;     // the handler met a key or value it could not read
inline constexpr int32_t kTextCommandFailed = -2204;       // any other failure inside the handler

// The local key/value service.
inline constexpr int32_t kServiceNotConnected = -4201;     // no user data folder: the service cannot be reached
inline constexpr int32_t kServiceBadRequest = -4202;       // an unknown method, or arguments of the wrong shape
inline constexpr int32_t kServiceStoreUnreadable = -4203;  // the store's file is too large or not a JSON object
inline constexpr int32_t kServiceStoreWriteFailed = -4204;

// The process side.
// The process thread stays inside a chain it was handed (a child hangs in its
// process function): what that chain names is kept, nothing of it is freed.
inline constexpr int32_t kProcessThreadHeld = -2221;

// Paths.
inline constexpr int32_t kPathTooLong = -2211;
inline constexpr int32_t kPathBadComponent = -2212;

// The JSON-RPC entry and its handlers.
inline constexpr int32_t kAPI3NoAlgorithm = -4003;  // the call names no live instance, or it holds no algorithm
inline constexpr int32_t kMissingChannel =
    -4003;                                    // a channel the element does not have (a meter index past its inputs)
inline constexpr int32_t kAPI3NoGUI = -4004;  // no GUI of the name asked for
inline constexpr int32_t kReplyDoesNotFit = -4005;       // the caller's reply buffer is too small
inline constexpr int32_t kYAMLError = -7860;             // a command document or child preset file YAML cannot read
inline constexpr int32_t kUnknownControlName = -7971;    // a child names no control of that name
inline constexpr int32_t kRackStateNoSlots = -7965;      // a rack state holds no "slot" element
inline constexpr int32_t kPluginsMissing = -8005;        // a rack state names children that are not installed
inline constexpr int32_t kNoMatchingPluginType = -8006;  // no known plug-in type has the identity asked for
inline constexpr int32_t kResourceBeforeLoad = -8013;    // a child's resource asked for before its module loaded
inline constexpr int32_t kInfoNoSize = -18001;           // the chainer's information selector has no size
inline constexpr int32_t kJsonRpcParseError = -32700;
inline constexpr int32_t kJsonRpcMethodNotFound = -32601;
inline constexpr int32_t kJsonRpcInvalidParams = -32602;
inline constexpr int32_t kJsonRpcInternalError = -32603;

}  // namespace mvMorvaV14_0_83_84
