/*
 * Lets a test run utility elements from their settings to rendered audio without the full chainer.
 * An element's calls go through an ElementCallback to TestHost::Callback, which finds its host by
 * the refcon, keeps a copy of transferred words and lets the process side answer. A rig is
 * constructed first, then its channels are routed, then Install copies the element's process
 * record into the process side, and only after that does Render have a chain to run. Rack does the
 * same setup for several elements that share one host. The refcon is the host's address, so a host
 * must stay in place as long as its elements live.
 */
#pragma once
// One utility element in a real slot, bound through the chainer's callback
// object to the framework stand-in's process code, and the chain of its one
// record rendered through the native process function.

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "hosting/MCCallbackNativeDynamicChainerCommon.h"
#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/ProcessCode.h"
#include "slots/CMatrixUtilityElement.h"
#include "slots/cPluginSlot.h"

namespace utility_rig {

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

inline uint32_t I(int32_t v) { return static_cast<uint32_t>(v); }
// Narrows to float first and then takes the bits, because the words hold single precision: R(1.0)
// is 0x3F800000. The bits are copied with memcpy, since reading a float through an integer pointer
// is undefined.
inline uint32_t R(double v)
{
    const float f = static_cast<float>(v);
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
// The inverse of R: F(R(0.5)) is 0.5 again, while a value such as 0.1 comes back rounded to float.
inline float F(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

struct TestHost {
    explicit TestHost(uint32_t inputs = 2, uint32_t outputs = 2) : side(inputs, outputs) {}
    pc::MCProcessSide side;
    std::vector<std::vector<uint32_t>> transfers;

    // Static, so that it can be passed as a plain function pointer; the refcon carries the object
    // instead. Transfers are recorded and then still go on to the process side like every other
    // selector.
    static int32_t Callback(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
    {
        auto* host = reinterpret_cast<TestHost*>(refcon);
        if (selector == pc::kSelectorTransfer && a1 != 0) {
            const auto* d = reinterpret_cast<const uint8_t*>(a1);
            const uint32_t* words = nullptr;
            uint32_t count = 0;
            // The transfer descriptor is read by offset: the address of the words at 0 and their
            // number at 52. The number counts words, not bytes, so 3 means 12 bytes. The words are
            // copied, so later checks do not depend on the sender's buffer.
            std::memcpy(&words, d, 8);
            std::memcpy(&count, d + 52, 4);
            if (words != nullptr)
                host->transfers.emplace_back(words, words + count);
        }
        int32_t rc = 0;
        host->side.AnswerSelector(selector, a1, a2, a3, rc);
        return rc;
    }
};

// Answers the element's questions about the process function and the sample rate locally; both
// answers report success with 0.
struct ElementCallback : MCCallbackNativeDynamicChainerCommon {
    int32_t rate = 48000;
    int32_t GetNativeProcessFunction(const char* name, void** function) override
    {
        *function = pc::FindNativeProcessFunction(name);
        return 0;
    }
    int32_t GetSampleRate(int32_t* v) override
    {
        if (v != nullptr)
            *v = rate;
        return 0;
    }
};

// host is declared before slot and so outlives it. The element is a raw pointer that this struct
// deletes itself, which is why copying is disabled.
struct Rig {
    TestHost host;
    cPluginSlot slot;
    CMatrixUtilityFuncInstance* element = nullptr;
    ElementCallback* callback = nullptr;

    explicit Rig(CChainerElementType& type)
    {
        // The cast is unchecked: type must create a CMatrixUtilityFuncInstance or a class derived
        // from it. If it creates nothing, element and callback stay null, and a test has to look
        // at element before it uses the rest.
        element = static_cast<CMatrixUtilityFuncInstance*>(type.CreateInstance(0, 0));
        if (element == nullptr)
            return;
        callback = new ElementCallback();
        // The host is connected before the element is initialised, so calls made during the setup
        // steps below already reach it.
        callback->SetHostCallback(&TestHost::Callback, reinterpret_cast<int64_t>(&host));
        element->SetMemoryObject(callback);
        element->InitAlgToHardware(nullptr, 0, 48000, nullptr);
        element->ReadChildFlags();
        element->AllocateProcessMemory();
        slot.SetElement(element);
    }
    ~Rig()
    {
        // The slot lets go of the element first; otherwise it would hold a dangling pointer from
        // the delete until its own destruction.
        slot.SetElement(nullptr);
        delete element;
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    template <class T>
    T* As()
    {
        // Also unchecked, so T must be the class that the constructor's type really creates.
        return static_cast<T*>(element);
    }
    void Route(const std::vector<int32_t>& inputs, const std::vector<int32_t>& outputs)
    {
        // The position in the list is the element's input number and the value is the channel. A
        // negative channel wraps: -1 is passed as 0xFFFFFFFF.
        for (uint32_t i = 0; i < inputs.size(); ++i)
            slot.SetInputChannel(i, static_cast<uint32_t>(inputs[i]));
        for (uint32_t i = 0; i < outputs.size(); ++i)
            slot.SetOutputChannel(i, static_cast<uint32_t>(outputs[i]));
    }
    // The words of the last transfer that `action` made, empty for none.
    std::vector<uint32_t> Last(const std::function<void()>& action)
    {
        // Transfers from setup or earlier actions are dropped first, so the result can only come
        // from this action. If the action makes several, the earlier ones remain in
        // host.transfers.
        host.transfers.clear();
        action();
        return host.transfers.empty() ? std::vector<uint32_t>{} : host.transfers.back();
    }
    std::vector<uint32_t> Sent()
    {
        return Last([&] { element->UpdateAlg(); });
    }
    // Puts the element's record into the chain, as the chainer does.
    void Install()
    {
        // Has to run before the summary and the memory result are read for the record.
        element->InitAlg();
        int32_t unused = 0;
        const SElementIOSummary* summary = element->GetIOSummary(&unused);
        // The 17 words are 68 bytes, the size of one record and the step that Rack uses between
        // records.
        mv::MPAPI_PROCESS_MEMORY::BUFFER_HEADER* records =
            mv::MPAPI_PROCESS_MEMORY::NewBuffer(100, 0, 0, 0, 17, nullptr);
        uint8_t* r = records->GetData();
        const auto& result = element->GetProcessMemoryResult();
        // The record holds the process function at 0, five eight-byte values from 8 to 47, and the
        // input and output counts at 48 and 60. The values come from Words 4, 5, 6, 7 and 9; 8 is
        // left out.
        std::memcpy(r, &summary->ProcessFunction, 8);
        std::memcpy(r + 8, &result.Words[4], 8);
        std::memcpy(r + 16, &result.Words[5], 8);
        std::memcpy(r + 24, &result.Words[6], 8);
        std::memcpy(r + 32, &result.Words[7], 8);
        std::memcpy(r + 40, &result.Words[9], 8);
        std::memcpy(r + 48, &summary->NumInputs, 4);
        std::memcpy(r + 60, &summary->NumOutputs, 4);
        int32_t rc = 0;
        // The buffer is freed right after this call, so the process side has to take what it needs
        // from the records before it returns.
        host.side.AnswerSelector(pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(records), 0, 0, rc);
        mv::MPAPI_PROCESS_MEMORY::FreeBuffers(records);
    }
    // Stereo in, stereo out (channels 0, 1 in; 2, 3 out), in blocks.
    void Render(const std::vector<float>& left, const std::vector<float>& right, std::vector<float>& outL,
                std::vector<float>& outR, uint32_t block = 64)
    {
        // The length of left decides how much is rendered, so right must be at least as long.
        outL.assign(left.size(), 0.0f);
        outR.assign(left.size(), 0.0f);
        // The last block may be shorter: 150 samples in blocks of 64 give 64, 64 and 22. block
        // must not be 0, or the position would never advance.
        for (size_t at = 0; at < left.size(); at += block) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, left.size() - at));
            const float* in[] = {left.data() + at, right.data() + at};
            float* out[] = {outL.data() + at, outR.data() + at};
            host.side.ProcessBlock(in, 2, out, 2, n);
        }
    }
};

// Several elements, each in its own slot with its own callback object, in
// one chain of the one process side, in the order added.
struct Rack {
    explicit Rack(uint32_t inputs = 2, uint32_t outputs = 2) : host(inputs, outputs) {}
    TestHost host;
    std::vector<std::unique_ptr<cPluginSlot>> slots;
    std::vector<std::unique_ptr<CMatrixUtilityFuncInstance>> elements;

    // Members are destroyed in reverse order, so the elements go before the slots. Detaching here
    // keeps a slot from pointing at an element that is already deleted.
    ~Rack()
    {
        for (auto& s : slots)
            s->SetElement(nullptr);
    }
    // Runs the same setup steps as the Rig constructor and routes the channels as well. The
    // returned pointer stays owned by the rack; it is null, with nothing added, when the type
    // creates no element.
    CMatrixUtilityFuncInstance* Add(CChainerElementType& type, const std::vector<int32_t>& inputs,
                                    const std::vector<int32_t>& outputs)
    {
        auto* element = static_cast<CMatrixUtilityFuncInstance*>(type.CreateInstance(0, 0));
        if (element == nullptr)
            return nullptr;
        auto* callback = new ElementCallback();
        callback->SetHostCallback(&TestHost::Callback, reinterpret_cast<int64_t>(&host));
        element->SetMemoryObject(callback);
        element->InitAlgToHardware(nullptr, 0, 48000, nullptr);
        element->ReadChildFlags();
        element->AllocateProcessMemory();
        auto slot = std::make_unique<cPluginSlot>();
        slot->SetElement(element);
        for (uint32_t i = 0; i < inputs.size(); ++i)
            slot->SetInputChannel(i, static_cast<uint32_t>(inputs[i]));
        for (uint32_t i = 0; i < outputs.size(); ++i)
            slot->SetOutputChannel(i, static_cast<uint32_t>(outputs[i]));
        // Both vectors grow together, so slots[i] always holds elements[i]. Each slot is allocated
        // on its own and keeps its address when the vector reallocates.
        slots.push_back(std::move(slot));
        elements.emplace_back(element);
        return element;
    }
    // Sends all records in one buffer, so it is called after the last Add; an element added later
    // is not in the chain until the next call.
    void Install()
    {
        const auto n = static_cast<uint32_t>(elements.size());
        mv::MPAPI_PROCESS_MEMORY::BUFFER_HEADER* records =
            mv::MPAPI_PROCESS_MEMORY::NewBuffer(100, 0, 0, 0, 17 * n, nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            CMatrixUtilityFuncInstance* element = elements[i].get();
            element->InitAlg();
            int32_t unused = 0;
            const SElementIOSummary* summary = element->GetIOSummary(&unused);
            // Records lie one after another in the order added, so the third one starts at byte
            // 136.
            uint8_t* r = records->GetData() + 68 * i;
            const auto& result = element->GetProcessMemoryResult();
            std::memcpy(r, &summary->ProcessFunction, 8);
            std::memcpy(r + 8, &result.Words[4], 8);
            std::memcpy(r + 16, &result.Words[5], 8);
            std::memcpy(r + 24, &result.Words[6], 8);
            std::memcpy(r + 32, &result.Words[7], 8);
            std::memcpy(r + 40, &result.Words[9], 8);
            std::memcpy(r + 48, &summary->NumInputs, 4);
            std::memcpy(r + 60, &summary->NumOutputs, 4);
        }
        int32_t rc = 0;
        host.side.AnswerSelector(pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(records), 0, 0, rc);
        mv::MPAPI_PROCESS_MEMORY::FreeBuffers(records);
    }
};

// Makes a run of consecutive channels for routing: Channels(2, 3) gives 2, 3, 4. A count of zero
// or less gives an empty list.
inline std::vector<int32_t> Channels(int32_t first, int32_t count)
{
    std::vector<int32_t> c;
    for (int32_t i = 0; i < count; ++i)
        c.push_back(first + i);
    return c;
}

}  // namespace utility_rig
