// Creation and deletion of an instance and the life cycle of its GUI.
// Main thread.

#include <memory>
#include <utility>

#include "entry/MPEntryFactory.h"
#include "entry/MPExportsCommon.h"
#include "entry/MPLiveInstances.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/MCPluginRedisReporter.h"
#include "platform/morvalib/RM.h"

using namespace mvMorvaV14_0_83_84;
using namespace MPEntry;

namespace {

// The record's algorithm, reporter and algorithm resources, undone in
// reverse order; the reporter forgets the algorithm before it goes.
void ReleaseInstanceObjects(PluginInstance& instance) noexcept
{
    // Leaves the registry before anything is deleted, so IsLive no longer answers true for a
    // record being taken apart. Removing a record that was never added does nothing, which lets
    // failed creations come through here too.
    MPLiveInstances::Remove(&instance);
    if (instance.m_reporter != nullptr)
        instance.m_reporter->set_alg(nullptr);
    if (instance.m_algorithm != nullptr) {
        // With both links cut, neither object can reach the other through them while it is being
        // destroyed.
        instance.m_algorithm->SetReporter(nullptr);
        delete instance.m_algorithm;
        // Set to null so that a second call skips the deletion; MP_CreateInstance can call this
        // again after CreateInstance has already cleaned up.
        instance.m_algorithm = nullptr;
    }
    if (instance.m_reporter != nullptr) {
        delete instance.m_reporter;
        instance.m_reporter = nullptr;
    }
    // Detached last, because the algorithm was created with these resources.
    RM::DetachResContainer(instance.m_alg_resources);
    instance.m_alg_resources = nullptr;
}

// The instance's GUIs, then the GUI resources they were made from.
int32_t DisposeGUIs(PluginInstance& instance, cALGORITHM& alg)
{
    // Both kinds of GUI have to be gone before their resources are detached below. The result
    // reported is that of the detaching.
    alg.DisposeAdditionalGUIs();
    alg.DisposeGuiAndRemoveFromMap(kPrimaryGUIName);
    const int32_t rc = RM::DetachResContainer(instance.m_gui_resources);
    instance.m_gui_resources = nullptr;
    return rc;
}

// Builds in the order resources, reporter, algorithm, links, FinishCreate, registration. Each
// failing step releases what exists so far and returns its code; exceptions are left to
// MP_CreateInstance.
int32_t CreateInstance(PluginInstance& instance)
{
    if (const int32_t rc = RM::AttachResContainer(instance.m_resource_source, &instance.m_alg_resources, 0); rc != 0) {
        ReleaseInstanceObjects(instance);
        return rc;
    }
    instance.m_reporter = new MCPluginRedisReporter(instance.m_component_info);
    instance.m_algorithm = GetEntryFactory().m_create_algorithm(instance.m_component_info, instance.m_alg_resources);
    // A factory that returns null is reported as -2, the same code as a failed allocation.
    if (instance.m_algorithm == nullptr) {
        ReleaseInstanceObjects(instance);
        return kOutOfMemory;
    }
    // The two are linked before FinishCreate, so the reporter is already in place while the
    // algorithm finishes.
    instance.m_reporter->set_alg(instance.m_algorithm);
    instance.m_algorithm->SetReporter(instance.m_reporter);
    if (const int32_t rc = instance.m_algorithm->FinishCreate(); rc != 0) {
        ReleaseInstanceObjects(instance);
        return rc;
    }
    // Registered last: a record that IsLive confirms has passed FinishCreate.
    if (!MPLiveInstances::Add(&instance)) {
        ReleaseInstanceObjects(instance);
        return kOutOfMemory;
    }
    return 0;
}

}  // namespace

int32_t MP_CreateInstance(PluginInstance& instance)
{
    // Whatever fails or throws on the way, the record is left as it was found;
    // a record that already holds an instance keeps it.
    if (instance.m_algorithm != nullptr)
        return kNoObject;
    const int32_t rc = Guarded([&] { return CreateInstance(instance); });
    // These two codes can come from an exception that skipped the clean-up in CreateInstance.
    // Other errors were returned after it had released everything.
    if (rc == kOutOfMemory || rc == kException)
        ReleaseInstanceObjects(instance);
    return rc;
}

int32_t MP_DeleteInstance(PluginInstance& instance)
{
    // A record without an algorithm still goes through the release below and gives 0.
    int32_t rc = 0;
    if (instance.m_algorithm != nullptr)
        rc = Guarded([&] {
            // A GUI the shell left alive goes first, with its resources.
            (void)DisposeGUIs(instance, *instance.m_algorithm);
            // Called while the reporter is still linked; the links are cut only in
            // ReleaseInstanceObjects.
            instance.m_algorithm->Dispose();
            return 0;
        });
    // Outside the guarded part, so the objects are released even if disposing threw and rc is -2
    // or -3.
    ReleaseInstanceObjects(instance);
    return rc;
}

int32_t MP_CreateGUI(PluginInstance& instance)
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        if (alg == nullptr)
            return kNoObject;
        // An existing primary GUI is disposed of first, so a repeated call replaces it.
        if (alg->GetGUIPtr(kPrimaryGUIName) != nullptr)
            alg->DisposeGuiAndRemoveFromMap(kPrimaryGUIName);
        const int32_t rc = RM::AttachResContainer(instance.m_resource_source, &instance.m_gui_resources, 0);
        // Held by unique_ptr until the algorithm takes it over, so an exception from SetName does
        // not leak the GUI.
        std::unique_ptr<CStandardGUI_X> gui(alg->CreateGUI(instance.m_gui_resources, kPrimaryGUIName));
        if (gui == nullptr)
            return kNoObject;
        gui->SetName(kPrimaryGUIName);
        alg->SetGUIPointer(kPrimaryGUIName, std::move(gui));
        return rc;
    });
}

// Needs MP_CreateGUI first: without a primary GUI, or without an algorithm, it gives -1.
int32_t MP_InitGUI(PluginInstance& instance, bool withoutImages)
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        CStandardGUI_X* gui = alg != nullptr ? alg->GetGUIPtr(kPrimaryGUIName) : nullptr;
        if (gui == nullptr)
            return kNoObject;
        const MCResKey key(MCFixedString<31>("GUIXML"), 1000);
        if (withoutImages)
            gui->InitGuiWithoutImages(alg, key);
        else
            gui->InitGui(alg, key);
        // Kept as the export's result; OnGUICreated runs whatever it is, and its own result is
        // dropped.
        const int32_t rc = gui->FinishCreate();
        // The algorithm learns the window's size, as for every GUI it makes itself.
        (void)alg->OnGUICreated(gui);
        return rc;
    });
}

// Disposes of the additional GUIs as well as the primary one. The instance itself stays, so
// MP_CreateGUI can be called again.
int32_t MP_DisposeGUI(PluginInstance& instance)
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        if (alg == nullptr)
            return kNoObject;
        return DisposeGUIs(instance, *alg);
    });
}

int32_t MP_CreateAdditionalGUIs(PluginInstance& instance)
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        return alg != nullptr ? alg->CreateAdditionalGUIs() : kNoObject;
    });
}

// Leaves the primary GUI and its resources alone.
int32_t MP_DisposeAdditionalGUIs(PluginInstance& instance)
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        return alg != nullptr ? alg->DisposeAdditionalGUIs() : kNoObject;
    });
}
