// Reading a factory's class infos (an empty class vendor taken from the factory) into values.

#include "vst3host/sdk/VST3Hosting.h"

#include <cstring>

namespace VST3 {
namespace Hosting {
namespace {

// A plug-in's fixed text, which it may leave unterminated.
std::string Text8(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Converts UTF-16 to UTF-8, stopping at a zero or after `size` units, so the field may be
// unterminated. U+00E9 takes the two-byte branch and becomes C3 A9; U+20AC takes the three-byte
// one and becomes E2 82 AC. A surrogate pair gives two '?', one for each unit.
std::string Text16(const Steinberg::char16* text, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size && text[i] != 0; ++i) {
        const char32_t c = static_cast<char16_t>(text[i]);
        // Surrogates and anything past the basic plane are kept as '?'.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            out += '?';
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

// This oldest form of the class info has no vendor, version or sub-categories. They start empty,
// and classInfos later fills in the vendor.
ClassInfo::ClassInfo(const Steinberg::PClassInfo& info)
    : m_id(UID::fromTUID(info.cid)),
      m_cardinality(info.cardinality),
      m_category(Text8(info.category, sizeof info.category)),
      m_name(Text8(info.name, sizeof info.name))
{}

ClassInfo::ClassInfo(const Steinberg::PClassInfo2& info)
    : m_id(UID::fromTUID(info.cid)),
      m_cardinality(info.cardinality),
      m_category(Text8(info.category, sizeof info.category)),
      m_name(Text8(info.name, sizeof info.name)),
      m_vendor(Text8(info.vendor, sizeof info.vendor)),
      m_version(Text8(info.version, sizeof info.version)),
      m_sdk_version(Text8(info.sdkVersion, sizeof info.sdkVersion)),
      m_class_flags(info.classFlags)
{
    SetSubCategories(info.subCategories, sizeof info.subCategories);
}

// Category and sub-categories are 8-bit text even in this form. The wide fields take the SDK's
// unit counts, since sizeof would give bytes, twice as many, and let an unterminated field be read
// past its end.
ClassInfo::ClassInfo(const Steinberg::PClassInfoW& info)
    : m_id(UID::fromTUID(info.cid)),
      m_cardinality(info.cardinality),
      m_category(Text8(info.category, sizeof info.category)),
      m_name(Text16(info.name, Steinberg::PClassInfo::kNameSize)),
      m_vendor(Text16(info.vendor, Steinberg::PClassInfoW::kVendorSize)),
      m_version(Text16(info.version, Steinberg::PClassInfoW::kVersionSize)),
      m_sdk_version(Text16(info.sdkVersion, Steinberg::PClassInfoW::kVersionSize)),
      m_class_flags(info.classFlags)
{
    SetSubCategories(info.subCategories, sizeof info.subCategories);
}

void ClassInfo::SetSubCategories(const char* text, size_t size)
{
    // "Fx|EQ" lists two sub-categories.
    const std::string all = Text8(text, size);
    size_t from = 0;
    // For "Fx|EQ" the first pass takes "Fx" with bar = 2, and the second starts at 3 and takes
    // "EQ". After a trailing bar `from` equals the size, which substr still accepts; the empty
    // piece is dropped.
    while (from <= all.size()) {
        const size_t bar = all.find('|', from);
        const std::string one = all.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (!one.empty())
            m_sub_categories.push_back(one);
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
}

// Asks for each class in its richest form first, Unicode, then version 2, then basic, and falls
// back class by class. A class that answers none of them is left out, so a position in the result
// need not be the factory's index.
std::vector<ClassInfo> PluginFactory::classInfos() const
{
    std::vector<ClassInfo> infos;
    if (!m_factory)
        return infos;
    // Each of these is null when the factory does not implement that interface.
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory3> factory3(m_factory);
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2(m_factory);
    // A class that names no vendor of its own is the factory's.
    std::string factoryVendor;
    Steinberg::PFactoryInfo factoryInfo{};
    if (m_factory->getFactoryInfo(&factoryInfo) == Steinberg::kResultOk)
        factoryVendor = Text8(factoryInfo.vendor, sizeof factoryInfo.vendor);
    int32_t count = m_factory->countClasses();
    // Limits how long a bad count can keep the loop busy; a negative count yields no classes.
    if (count > kMaxClasses)
        count = kMaxClasses;
    for (int32_t i = 0; i < count; ++i) {
        if (factory3) {
            Steinberg::PClassInfoW info{};
            if (factory3->getClassInfoUnicode(i, &info) == Steinberg::kResultOk) {
                infos.emplace_back(info);
                continue;
            }
        }
        if (factory2) {
            Steinberg::PClassInfo2 info{};
            if (factory2->getClassInfo2(i, &info) == Steinberg::kResultOk) {
                infos.emplace_back(info);
                continue;
            }
        }
        Steinberg::PClassInfo info{};
        if (m_factory->getClassInfo(i, &info) == Steinberg::kResultOk)
            infos.emplace_back(info);
    }
    // When the factory info could not be read, factoryVendor is empty and such classes stay
    // without a vendor.
    for (ClassInfo& info : infos)
        if (info.vendor().empty())
            info.SetVendor(factoryVendor);
    return infos;
}

}  // namespace Hosting
}  // namespace VST3
