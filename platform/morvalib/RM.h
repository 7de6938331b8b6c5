#pragma once
// Module resources: files under "<dir>/<Stem>.res/<Type>/<id>" beside a module.
// Reads never leave that folder.
//
// Result codes (0 is success):
//   -3001 kResBadArgument    a null argument, or a text that does not fit
//   -3002 kResNotAttached    the container is null or was never attached
//   -3003 kResRefusedKey     the type is empty, ".", "..", or holds "/" or NUL
//   -3004 kResNotFound       no such resource (or no resource folder)
//   -3005 kResOutsideFolder  the resource resolves outside the resource folder
//   -3006 kResNotAFile       the resource is not a regular file
//   -3007 kResReadFailed     the file could not be read
//   -3008 kResNoMemory       the destination could not grow
//   -3009 kResTooLarge       the file is larger than kMaxResourceSize

#include <cstdint>

#include "framework/MCFixedString.h"
#include "framework/MUValidatable.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/MTNativeDLLRefType.h"

namespace mvMorvaV14_0_83_84 {

// A module's resources as attached; created by RM::AttachResContainer and
// destroyed by RM::DetachResContainer only.
struct MTResContainerType {
    char m_module_path[MTNativeDLLRefType::kPathCapacity] = {};
    char m_resource_folder[MTNativeDLLRefType::kPathCapacity] = {};
};

// Resource key: a type name and a 16-bit id ("GUIXML", 1000).
struct MCResKey {
    MCFixedString<31> m_type;
    uint16_t m_id = 0;

    MCResKey() = default;
    MCResKey(const MCFixedStringBase& type, uint16_t id) noexcept : m_type(type), m_id(id) {}
    MCResKey(const char* type, uint16_t id) noexcept : m_type(type ? type : ""), m_id(id) {}
};

namespace RM {

enum : int32_t {
    kResOK = 0,
    kResBadArgument = -3001,
    kResNotAttached = -3002,
    kResRefusedKey = -3003,
    kResNotFound = -3004,
    kResOutsideFolder = -3005,
    kResNotAFile = -3006,
    kResReadFailed = -3007,
    kResNoMemory = -3008,
    kResTooLarge = -3009,
};

// A resource is a description, a preset or a picture; a file larger than
// this is not read (the component-details cache has the same cap).
inline constexpr uint64_t kMaxResourceSize = 16u << 20;

// *out becomes a new container over the source's resource folder; a container
// that *out held before is detached first. A folder that does not exist still
// attaches (reads then give kResNotFound). A null source gives *out = null and
// kResNotAttached. The flags are reserved (0).
int32_t AttachResContainer(const MTNativeDLLRefType* source, MTResContainerType** out, int32_t flags = 0) noexcept;
// Null, already detached or never attached containers are accepted: 0, nothing done.
int32_t DetachResContainer(MTResContainerType* container) noexcept;
bool IsAttached(const MTResContainerType* container) noexcept;

// The folder of the container's module (the place libraries beside it are named from).
int32_t GetContainerPath(const MTResContainerType* container, MCFixedStringBase& out) noexcept;
// The checked path of one resource file.
int32_t GetPathToActualFile(const MTResContainerType* container, const MCResKey& key, MCFixedStringBase& out) noexcept;

// The resources of one module, attached for the object's lifetime.
class MCStResContainer : public MUValidatable {
public:
    MCStResContainer(const char* modulePath, int32_t flags = 0, int32_t reserved = 0) noexcept;
    MCStResContainer(const MTNativeDLLRefType* source, int32_t flags = 0) noexcept;
    ~MCStResContainer() override;
    MCStResContainer(const MCStResContainer&) = delete;
    MCStResContainer& operator=(const MCStResContainer&) = delete;

    MTResContainerType* GetResContainerRef() const noexcept { return m_container; }
    // An empty path is not valid and has error code 0.
    bool IsValidSelf() const override { return m_container != nullptr; }

private:
    MTResContainerType* m_container = nullptr;
};

// One resource of a container; the file is checked when constructed and
// read by CopyResourceToMCStMemObj.
class MCStRes : public MUValidatable {
public:
    MCStRes(const MTResContainerType* container, const MCResKey& key) noexcept;

    // Valid when the file was found inside the folder; else the error code says why.

    // The whole file into dest; on failure dest is left as it was. The path
    // is checked again, so a folder changed since construction is caught.
    int32_t CopyResourceToMCStMemObj(Utils::MCStMemObj& dest) const noexcept;

private:
    MCFixedString<2047> m_folder;  // the container's resource folder
    MCResKey m_key;
};

}  // namespace RM
}  // namespace mvMorvaV14_0_83_84
