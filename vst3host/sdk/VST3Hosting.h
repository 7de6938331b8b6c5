#pragma once
// A host's view of a module's factory: its classes as values and the
// creation of one of them as a given interface.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "vst3host/sdk/VST3UID.h"

namespace VST3 {
namespace Hosting {

class ClassInfo {
public:
    ClassInfo() = default;
    explicit ClassInfo(const Steinberg::PClassInfo& info);
    explicit ClassInfo(const Steinberg::PClassInfo2& info);
    explicit ClassInfo(const Steinberg::PClassInfoW& info);

    const UID& ID() const noexcept { return m_id; }
    int32_t cardinality() const noexcept { return m_cardinality; }
    const std::string& category() const noexcept { return m_category; }
    const std::string& name() const noexcept { return m_name; }
    const std::string& vendor() const noexcept { return m_vendor; }
    const std::string& version() const noexcept { return m_version; }
    const std::string& sdkVersion() const noexcept { return m_sdk_version; }
    const std::vector<std::string>& subCategories() const noexcept { return m_sub_categories; }
    uint32_t classFlags() const noexcept { return m_class_flags; }
    void SetVendor(std::string vendor) { m_vendor = std::move(vendor); }

private:
    void SetSubCategories(const char* text, size_t size);

    UID m_id;
    int32_t m_cardinality = 0;
    std::string m_category;
    std::string m_name;
    std::string m_vendor;
    std::string m_version;
    std::string m_sdk_version;
    std::vector<std::string> m_sub_categories;
    uint32_t m_class_flags = 0;
};

class PluginFactory {
public:
    // A factory that counts more classes than this is not believed beyond it.
    static constexpr int32_t kMaxClasses = 1024;

    explicit PluginFactory(Steinberg::IPtr<Steinberg::IPluginFactory> factory) : m_factory(std::move(factory)) {}

    // The widest class information each class offers (W, then 2, then plain);
    // a class without a vendor takes the factory's.
    std::vector<ClassInfo> classInfos() const;

    // `result`, when given, takes the factory's answer.
    template <class T>
    Steinberg::IPtr<T> createInstance(const UID& classId, Steinberg::tresult* result = nullptr) const
    {
        if (!m_factory)
            return {};
        void* object = nullptr;
        const Steinberg::tresult rc = m_factory->createInstance(classId.data(), T::iid, &object);
        if (result != nullptr)
            *result = rc == Steinberg::kResultOk && object == nullptr ? Steinberg::kNoInterface : rc;
        if (rc != Steinberg::kResultOk || object == nullptr)
            return {};
        return Steinberg::owned(static_cast<T*>(object));
    }

    Steinberg::IPluginFactory* get() const noexcept { return m_factory.get(); }

private:
    Steinberg::IPtr<Steinberg::IPluginFactory> m_factory;
};

}  // namespace Hosting
}  // namespace VST3
