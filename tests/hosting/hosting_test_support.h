/*
 * Loads a child module through a proxy, then reaches into the same loaded library by symbol name,
 * so a test can drive the host side and watch the child side together. OpenedChild fixes the
 * order: component info, load, symbol handle, then instance creation; its destructor undoes the
 * last three in reverse. The outcome of opening is kept in load_rc and create_rc, which a test
 * checks before it relies on the child.
 */
#pragma once
// Shared by the hosting tests: real child modules loaded through the real
// loader by a proxy, and their test-only entries found with dlsym.

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MCPluginInstanceProxy.h"

namespace hosting_test {

inline std::string ChildPath(const std::string& variant) { return std::string(CHILDREN_DIR) + "/" + variant + ".so"; }

inline mvMorvaV14_0_83_84::MorvaComponentInfo InfoFor(const std::string& modulePath)
{
    mvMorvaV14_0_83_84::MorvaComponentInfo info;
    info.SetFilePath(modulePath.c_str());
    info.m_manufacturer_code = mvMorvaV14_0_83_84::MCFourCC("Morv");
    info.m_type_code = mvMorvaV14_0_83_84::MCFourCC("raPI");
    return info;
}

// The test-only entries of a module that a proxy has loaded.
class ChildModule {
public:
    // RTLD_NOLOAD finds a library only if it is already in the process, so this must run after the
    // proxy has loaded it; otherwise the handle is null and Sym returns null.
    explicit ChildModule(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~ChildModule()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    ChildModule(const ChildModule&) = delete;
    ChildModule& operator=(const ChildModule&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }

    template <class F>
    F* Sym(const char* name) const
    {
        return m_handle ? reinterpret_cast<F*>(::dlsym(m_handle, name)) : nullptr;
    }

    std::vector<std::string> Journal() const
    {
        auto get = Sym<size_t(char*, size_t)>("ChildTest_GetJournal");
        std::vector<std::string> lines;
        if (!get)
            return lines;
        // The first call asks for the length, and the extra byte holds the terminator. A journal
        // of "a\nb\n" gives "a" and "b"; text after the last newline is dropped.
        std::string text(get(nullptr, 0) + 1, '\0');
        get(text.data(), text.size());
        text.resize(text.size() - 1);
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }
    void Clear() const
    {
        if (auto clear = Sym<void()>("ChildTest_Clear"))
            clear();
    }
    void SetBehaviour(const char* key, const char* value) const
    {
        if (auto set = Sym<int32_t(const char*, const char*)>("ChildTest_SetBehaviour"))
            set(key, value);
    }

private:
    void* m_handle;
};

// A proxy on its own loader with the child opened; closed and unloaded at the end.
class OpenedChild {
public:
    explicit OpenedChild(const std::string& path, bool create = true)
    {
        proxy.SetComponentInfo(InfoFor(path));
        load_rc = proxy.LoadPlugin();
        module = std::make_unique<ChildModule>(path);
        if (create && load_rc == 0)
            create_rc = proxy.CreateInstance();
    }
    ~OpenedChild()
    {
        proxy.DeleteInstance();
        // This handle holds its own reference, which would otherwise keep the library mapped past
        // UnloadPlugin.
        module.reset();
        proxy.UnloadPlugin();
    }

    MCPluginInstanceProxy proxy;
    std::unique_ptr<ChildModule> module;
    int32_t load_rc = -1;
    // Stays -1 if creation was not asked for or the load failed.
    int32_t create_rc = -1;
};

}  // namespace hosting_test
