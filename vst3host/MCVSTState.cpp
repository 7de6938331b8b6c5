// A plug-in's state as a preset file in base64, and preset files read from disk.

#include "vst3host/MCVSTState.h"

#include "base/source/fobject.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCStMemObj.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"
#include "slots/ChunkDataStruct.h"
#include "vst3host/MCVSTKitTypes.h"
#include "vst3host/MCVSTPlugin.h"

namespace mvVSTKit {
using namespace Steinberg;
using mvMorvaV14_0_83_84::Utils::MCStMemObj;

namespace {

// Turns a plug-in's preset into base64 text and back. GetState has the SDK write the preset into a
// memory stream, encodes the bytes and hands the text to the caller's memory object; SetState
// decodes such text and passes it to LoadFrom, which LoadPresetFile reaches with a file stream
// instead. These three run inside Guard, so a null plug-in or an exception comes back as
// kKitNoObject. The in-place pair converts a memory object without touching a plug-in.
void EncodeGroup(const uint8_t* bytes, size_t n, std::string& out)
{
    const uint32_t b0 = bytes[0];
    const uint32_t b1 = n > 1 ? bytes[1] : 0;
    const uint32_t b2 = n > 2 ? bytes[2] : 0;
    // Missing bytes count as zero, and '=' marks them. The single byte 0x4D gives v = 0x4D0000,
    // whose top digits are 19 and 16, so the group reads "TQ==".
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out.push_back(ChunkText::kBase64Digits[(v >> 18) & 63]);
    out.push_back(ChunkText::kBase64Digits[(v >> 12) & 63]);
    out.push_back(n > 1 ? ChunkText::kBase64Digits[(v >> 6) & 63] : '=');
    out.push_back(n > 2 ? ChunkText::kBase64Digits[v & 63] : '=');
}

FUID ClassId(const MCVSTPlugin& plugin) { return FUID::fromTUID(plugin.GetClassInfo().ID().data()); }

int32_t LoadFrom(MCVSTPlugin& plugin, IBStream* stream)
{
    auto component = plugin.GetComponent();
    if (!component || stream == nullptr)
        return kKitFailed;
    // The stored class id has to match this plug-in's, so another class's preset is refused. The
    // controller may be null here; the component may not.
    const bool ok = Vst::PresetFile::loadPreset(stream, ClassId(plugin), component, plugin.GetController().get());
    return ok ? kKitOk : kKitFailed;
}

// The null test comes before f runs, so the lambdas can take a reference. Being noexcept, this
// function must catch everything: an exception that got out would end the process.
template <class F>
int32_t Guard(MCVSTPlugin* plugin, F&& f) noexcept
{
    if (plugin == nullptr)
        return kKitNoObject;
    try {
        return f(*plugin);
    } catch (...) {
        MORVA_LOG(error, "VST3 state call failed: unknown exception");
        return kKitNoObject;
    }
}

}  // namespace

std::string Base64Encode(const uint8_t* bytes, size_t length)
{
    std::string out;
    // Slightly generous: 100 bytes reserve 132 + 1 + 8 = 141 characters, while 34 groups and two
    // line feeds use 138.
    out.reserve(length / 3 * 4 + length / 57 + 8);
    for (size_t at = 0; at < length; at += 3) {
        EncodeGroup(bytes + at, std::min<size_t>(3, length - at), out);
        // 57 is a multiple of the step of 3, so the index lands on it exactly.
        if (at % 57 == 0)
            out.push_back('\n');
    }
    return out;
}

std::vector<uint8_t> Base64Decode(const char* text, size_t length)
{
    std::vector<uint8_t> out;
    if (text == nullptr)
        return out;
    out.reserve(length / 4 * 3 + 3);
    char group[4];
    size_t n = 0;
    // Fill added here differs from '=' in the text: "TQ==" decodes to the one byte 4D, but a bare
    // "TQ" becomes "TQAA" and yields 4D 00 00.
    auto flush = [&] {
        for (size_t i = n; i < 4; ++i)
            group[i] = 'A';
        uint32_t v = 0;
        for (char c : group)
            v = (v << 6) | static_cast<uint32_t>(c == '=' ? 0 : ChunkText::Base64Value(c));
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (group[2] != '=')
            out.push_back(static_cast<uint8_t>(v >> 8));
        if (group[3] != '=')
            out.push_back(static_cast<uint8_t>(v));
        n = 0;
    };
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        // Skipped characters take no place in the group, so line feeds may fall anywhere without
        // shifting the digits after them.
        if (c != '=' && ChunkText::Base64Value(c) < 0)
            continue;
        group[n++] = c;
        if (n == 4)
            flush();
    }
    if (n > 0)
        flush();
    return out;
}

bool Base64EncodeInPlace(MCStMemObj& memory)
{
    const std::string text = ChunkText::EncodeBase64(memory.Data(), static_cast<size_t>(memory.Size()));
    return memory.Assign(text.data(), text.size());
}

bool Base64DecodeInPlace(MCStMemObj& memory)
{
    // The result is built in its own vector first, because Assign replaces the text being read.
    const std::vector<uint8_t> bytes =
        Base64Decode(reinterpret_cast<const char*>(memory.Data()), static_cast<size_t>(memory.Size()));
    return memory.Assign(bytes.data(), bytes.size());
}

int32_t GetState(MCVSTPlugin* plugin, MCStMemObj& memory)
{
    return Guard(plugin, [&](MCVSTPlugin& p) {
        auto component = p.GetComponent();
        if (!component)
            return kKitFailed;
        IPtr<MemoryStream> stream = owned(new MemoryStream);
        if (!Vst::PresetFile::savePreset(stream, ClassId(p), component, p.GetController().get()))
            return kKitFailed;
        // The stream owns the bytes behind getData, so it has to live until they are encoded.
        const std::string text =
            Base64Encode(reinterpret_cast<const uint8_t*>(stream->getData()), static_cast<size_t>(stream->getSize()));
        return memory.Assign(text.data(), text.size()) ? kKitOk : kKitFailed;
    });
}

int32_t SetState(MCVSTPlugin* plugin, const MCStMemObj& memory)
{
    return Guard(plugin, [&](MCVSTPlugin& p) {
        std::vector<uint8_t> bytes =
            Base64Decode(reinterpret_cast<const char*>(memory.Data()), static_cast<size_t>(memory.Size()));
        // The vector is declared before the stream and therefore outlives it.
        if (bytes.empty())
            return kKitFailed;
        // Wraps the bytes, no copy; the stream must not grow them.
        IPtr<MemoryStream> stream = owned(new MemoryStream(bytes.data(), static_cast<TSize>(bytes.size())));
        return LoadFrom(p, stream);
    });
}

int32_t LoadPresetFile(MCVSTPlugin* plugin, const char* path)
{
    return Guard(plugin, [&](MCVSTPlugin& p) {
        if (path == nullptr || *path == '\0')
            return kKitFailed;
        // owned takes over the reference that open returns, so the file closes when the last
        // reference goes.
        IPtr<IBStream> stream = owned(Vst::FileStream::open(path, "rb"));
        if (!stream)
            return kKitFailed;
        return LoadFrom(p, stream);
    });
}

}  // namespace mvVSTKit
