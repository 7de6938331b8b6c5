#pragma once
// The host's side of a GUI's draw stream: its records drawn onto a Cairo
// image surface, or listed as text, one instruction a line. The stream comes
// from a module and is read as untrusted: records are checked against their
// sizes, frames nest at most kMaxFrameDepth deep, and old-style plug-in
// records are drawn as a placeholder (their pointers are never followed).
// Main thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace mvMorvaV14_0_83_84 {

// Where the renderer's pictures come from. The surfaces stay the source's.
class MIGSImageSource {
public:
    // Null when there is no such image (and always for 65535).
    virtual cairo_surface_t* GetImage(uint16_t resId) = 0;
    virtual cairo_surface_t* GetNamedImage(const std::string& name) = 0;

protected:
    ~MIGSImageSource() = default;
};

// The PNG resources of a module's resource folder: "<folder>/PNG/<id>", and
// named pictures "<folder>/PNG/<name>" where the name is a plain file name.
// Each is read once.
class MCGSResourceImages final : public MIGSImageSource {
public:
    explicit MCGSResourceImages(std::string resourceFolder);
    ~MCGSResourceImages();
    MCGSResourceImages(const MCGSResourceImages&) = delete;
    MCGSResourceImages& operator=(const MCGSResourceImages&) = delete;

    cairo_surface_t* GetImage(uint16_t resId) override;
    cairo_surface_t* GetNamedImage(const std::string& name) override;

private:
    cairo_surface_t* Load(const std::string& fileName);

    std::string m_folder;
    std::map<std::string, cairo_surface_t*> m_loaded;  // owned; null for a failed read
};

struct MSGSRenderStats {
    uint32_t m_records = 0;         // records read
    uint32_t m_unknown = 0;         // skipped: a tag the renderer does not draw
    uint32_t m_malformed = 0;       // skipped: shorter than its kind needs
    uint32_t m_missing_images = 0;  // image instructions whose picture is not there (65535 included)
    uint32_t m_too_deep = 0;        // records skipped inside frames nested too deep
    bool m_truncated = false;       // the stream ended inside a record
};

class MCGSCairoRenderer {
public:
    static constexpr int kMaxFrameDepth = 64;

    static constexpr int32_t kRenderOk = 0;
    static constexpr int32_t kRenderBadSurface = -1;   // null, or not an image surface, or in error
    static constexpr int32_t kRenderTruncated = -2;    // drawn up to the broken record
    static constexpr int32_t kRenderCairoFailed = -3;  // cairo refused an operation; drawing stopped

    // Draws over what the surface holds. images may be null (no pictures).
    static int32_t Render(const void* stream, size_t size, cairo_surface_t* surface, MIGSImageSource* images,
                          MSGSRenderStats* stats = nullptr);

    // One line per record, indented by frame depth; the last line is
    // "truncated" when the stream ended inside a record.
    static std::string Dump(const void* stream, size_t size);
};

}  // namespace mvMorvaV14_0_83_84
