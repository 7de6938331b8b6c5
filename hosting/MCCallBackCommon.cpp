// The base callback: each operation sends its selector on to the host callback
// it holds, and the dispatcher turns a child's selector into the operation.

#include "hosting/MCCallBackCommon.h"

#include <cmath>
#include <cstring>

#include "framework/MCHostSelectors.h"

namespace {

// Carries a child's call to the next host in two steps. The free DispatchSelector takes the refcon
// as the callback object, unpacks three pointer-sized words into typed arguments and calls the
// matching virtual operation. The base operation packs its arguments into words again, and Send
// passes them with the stored refcon to the callback set by SetHostCallback. An override replaces
// the second step for its selector. Most operation results stop at the dispatcher, which answers
// 0, or kBadAddress where an address it requires is null; answers travel through addresses that
// the child supplies.
constexpr int32_t kBadAddress = -1;  // a child passed a null address the selector reads or writes

// Sign-extends, so that -1 stays -1 in the wider word and Low32 gets it back unchanged.
inline intptr_t I32(int32_t v) { return static_cast<intptr_t>(v); }
// Zero-extends where a word has 64 bits: 0xFFFFFFFF arrives as 4294967295, not as -1. Use it for
// unsigned arguments and I32 for signed ones, or the host sees different upper bits.
inline intptr_t U32(uint32_t v) { return static_cast<intptr_t>(v); }
inline intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Drops whatever stands in the upper half of the word, so a 32-bit argument needs only its low
// bits set: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
inline int32_t Low32(intptr_t a) { return static_cast<int32_t>(static_cast<uint64_t>(a) & 0xFFFFFFFFu); }
inline uint32_t ULow32(intptr_t a) { return static_cast<uint32_t>(static_cast<uint64_t>(a) & 0xFFFFFFFFu); }
// Copies the bytes instead of dereferencing a double pointer, so the address need not be aligned.
// It does not test for null; the cases in the dispatcher do that before they call it.
inline double F64At(intptr_t a)
{
    double d;
    std::memcpy(&d, reinterpret_cast<const void*>(a), sizeof d);
    return d;
}

// Truncation towards zero into the unsigned range; NaN and negatives give 0.
inline uint64_t ClampToU64(double x)
{
    // Written as a negated test because every comparison with NaN is false: x <= 0.0 would let NaN
    // through to the cast below.
    if (!(x > 0.0))
        return 0;
    // The limit is 2 to the power 64, the first double beyond the range. UINT64_MAX has no exact
    // double, and casting a value at or above this limit would be undefined behaviour.
    if (x >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

}  // namespace

using namespace mvMorvaV14_0_83_84::HostSelector;
using mvMorvaV14_0_83_84::MCFixedStringBase;
using mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
using mvMorvaV14_0_83_84::Utils::MCStMemObj;

// The one place where the host callback is called. It swaps in the stored refcon, which is the
// value the host knows its own side by, and returns the host's result. Without a host it returns 0
// and touches no out address, so an operation that must give an answer even then has to test
// HasHost itself.
int32_t MCCallBackCommon::Send(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3) const
{
    if (m_host_callback == nullptr)
        return 0;
    return m_host_callback(selector, m_host_refcon, a1, a2, a3);
}

// The dispatcher's default case ends here. The refcon that comes with it is the address of this
// callback object, which means nothing to the next host, so Send puts the stored one in its place.
int32_t MCCallBackCommon::CallHost(int32_t selector, int64_t /*refcon*/, intptr_t a1, intptr_t a2, intptr_t a3)
{
    return Send(selector, a1, a2, a3);
}

// The two values belong together and are stored one after the other without a lock, so change them
// only while no other thread can be in Send. A null callback detaches the host: sends then return
// 0, and the operations that test HasHost fall back on their own answers.
void MCCallBackCommon::SetHostCallback(ExecCallBackType callback, int64_t refcon)
{
    m_host_callback = callback;
    m_host_refcon = refcon;
}

// Either address may be null when the caller wants only the other value. Without a host the
// callback comes back as null.
void MCCallBackCommon::GetHostCallback(ExecCallBackType* callback, int64_t* refcon) const
{
    if (callback != nullptr)
        *callback = m_host_callback;
    if (refcon != nullptr)
        *refcon = m_host_refcon;
}

// Stores the name in this object only; unlike the operations around it, it sends no selector to
// the host.
void MCCallBackCommon::SetName(const MCFixedStringBase& name) { m_name = name; }

// Returns the answer itself instead of a status. The host writes into a local word that starts at
// 0, so 0 comes back both without a host and when the host writes nothing; the status from Send is
// dropped.
int64_t MCCallBackCommon::QueryHost3(intptr_t v, intptr_t w)
{
    int64_t word = 0;
    if (HasHost())
        Send(kQueryHost3, v, w, P(&word));
    return word;
}

// The first parameter is not sent, since the selector has no word for it; w and x move up into the
// first and second words. The dispatcher reads them from there and fills v with -1.
int32_t MCCallBackCommon::NotifyHost69(int32_t /*v*/, uint32_t w, intptr_t x)
{
    return Send(kNotifyHost69, U32(w), x, 0);
}
int32_t MCCallBackCommon::NotifyHost79(int32_t v, int32_t w, intptr_t x)
{
    return Send(kNotifyHost79, I32(v), I32(w), x);
}
// The pattern of the plain queries: the address for the answer goes in the third word and the
// other two are 0. The dispatcher takes it from the same place, so a query can pass through
// several callback objects and the last host still writes straight to the child's address.
int32_t MCCallBackCommon::QueryHost82(void* v) { return Send(kQueryHost82, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost0(intptr_t v) { return Send(kNotifyHost0, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost1(intptr_t v) { return Send(kNotifyHost1, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost2() { return Send(kNotifyHost2, 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost4(intptr_t v) { return Send(kNotifyHost4, v, 0, 0); }
// The second argument travels in the third word and the second word stays 0. The dispatcher reads
// a1 and a3 for this selector, so the gap must be kept. Selectors 30, 38, 59 and 62 use the same
// layout.
int32_t MCCallBackCommon::NotifyHost5(intptr_t v, intptr_t w) { return Send(kNotifyHost5, v, 0, w); }
int32_t MCCallBackCommon::NotifyHost6() { return Send(kNotifyHost6, 0, 0, 0); }

// The value goes by address and is widened first, so a host that reads eight bytes there finds a
// properly sign-extended number: -5 stays -5. The local lives only until Send returns, so the host
// must not keep the address.
int32_t MCCallBackCommon::NotifyHost109(int32_t v)
{
    int64_t wide = v;
    return Send(kNotifyHost109, P(&wide), 0, 0);
}

int32_t MCCallBackCommon::NotifyHost110(intptr_t v) { return Send(kNotifyHost110, v, 0, 0); }
int32_t MCCallBackCommon::QueryHost7(void* v) { return Send(kQueryHost7, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost8(void* v) { return Send(kQueryHost8, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost9(void* v) { return Send(kQueryHost9, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost10(void* v) { return Send(kQueryHost10, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost11(void* v) { return Send(kQueryHost11, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost12(void* v) { return Send(kQueryHost12, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost13(void* v) { return Send(kQueryHost13, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost14(void* v) { return Send(kQueryHost14, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost15() { return Send(kNotifyHost15, 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost73(intptr_t v) { return Send(kNotifyHost73, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost72(intptr_t v) { return Send(kNotifyHost72, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost34(intptr_t v) { return Send(kNotifyHost34, v, 0, 0); }
int32_t MCCallBackCommon::CloseGUIWindow(const char* guiName) { return Send(kCloseGUIWindow, P(guiName), 0, 0); }
int32_t MCCallBackCommon::OpenGUIWindow(const char* guiName, void* answer)
{
    return Send(kOpenGUIWindow, P(guiName), P(answer), 0);
}
int32_t MCCallBackCommon::NotifyHost97(intptr_t v, intptr_t w) { return Send(kNotifyHost97, v, w, 0); }
int32_t MCCallBackCommon::SetGUIWindowTitle(const char* guiName, const char* title)
{
    return Send(kSetGUIWindowTitle, P(guiName), P(title), 0);
}
int32_t MCCallBackCommon::NotifyHost95(intptr_t v) { return Send(kNotifyHost95, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost52(intptr_t v, intptr_t w) { return Send(kNotifyHost52, v, w, 0); }
// A double goes by address, not by value, here and in 22, 23, 102 and 106. The address is that of
// the by-value parameter, so it is good only for the length of the call, and a change the host
// makes there does not reach the caller.
int32_t MCCallBackCommon::NotifyHost16(int32_t v, double w) { return Send(kNotifyHost16, I32(v), P(&w), 0); }
int32_t MCCallBackCommon::NotifyHost17(int32_t v) { return Send(kNotifyHost17, I32(v), 0, 0); }
int32_t MCCallBackCommon::NotifyHost18(int32_t v) { return Send(kNotifyHost18, I32(v), 0, 0); }

int32_t MCCallBackCommon::NotifyHost92(intptr_t v, int32_t w, double x)
{
    int32_t copy = w;
    return Send(kNotifyHost92, v, P(&copy), static_cast<intptr_t>(ClampToU64(x)));
}

int32_t MCCallBackCommon::NotifyHost19() { return Send(kNotifyHost19, 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost107(intptr_t v) { return Send(kNotifyHost107, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost108(intptr_t v) { return Send(kNotifyHost108, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost101(intptr_t v, intptr_t w) { return Send(kNotifyHost101, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost102(intptr_t v, double w) { return Send(kNotifyHost102, v, P(&w), 0); }
int32_t MCCallBackCommon::NotifyHost106(intptr_t v, double w, intptr_t x) { return Send(kNotifyHost106, v, P(&w), x); }
int32_t MCCallBackCommon::NotifyHost113(intptr_t v, intptr_t w, intptr_t x) { return Send(kNotifyHost113, v, w, x); }
int32_t MCCallBackCommon::NotifyHost112(intptr_t v, intptr_t w) { return Send(kNotifyHost112, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost104(intptr_t v) { return Send(kNotifyHost104, v, 0, 0); }
int32_t MCCallBackCommon::QueryHost20(void* v) { return Send(kQueryHost20, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost21(void* v) { return Send(kQueryHost21, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost35() { return Send(kNotifyHost35, 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost36(int32_t v, int32_t w) { return Send(kNotifyHost36, I32(v), I32(w), 0); }
int32_t MCCallBackCommon::NotifyHost22(double v) { return Send(kNotifyHost22, P(&v), 0, 0); }
int32_t MCCallBackCommon::NotifyHost23(double v, double w) { return Send(kNotifyHost23, P(&v), P(&w), 0); }
// Sends exactly 1 or 0. For selector 37 this matters, since the dispatcher takes only 1 as true
// there.
int32_t MCCallBackCommon::NotifyHost24(bool v) { return Send(kNotifyHost24, v ? 1 : 0, 0, 0); }
int32_t MCCallBackCommon::QueryHost25(void* v) { return Send(kQueryHost25, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost26(void* v) { return Send(kQueryHost26, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost27(intptr_t v) { return Send(kNotifyHost27, v, 0, 0); }
// All three words are addresses, passed on as they are: nothing is copied, so the block, the name
// and the result slot must stay valid until the call returns.
int32_t MCCallBackCommon::SendDataBlock(MCStMemObj* code, const char* name, int64_t* result)
{
    return Send(kSendDataBlock, P(code), P(name), P(result));
}
// The proxy goes in the first word and the result address in the third; the second is 0. With no
// host the result is left as the caller set it, so preset it.
int32_t MCCallBackCommon::LoadFunctionThroughProxy(void* proxy, int64_t* result)
{
    return Send(kLoadFunctionThroughProxy, P(proxy), 0, P(result));
}
int32_t MCCallBackCommon::NotifyHost30(intptr_t v, intptr_t w) { return Send(kNotifyHost30, v, 0, w); }
int32_t MCCallBackCommon::NotifyHost78(bool v) { return Send(kNotifyHost78, v ? 1 : 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost37(bool v) { return Send(kNotifyHost37, v ? 1 : 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost38(intptr_t v, intptr_t w) { return Send(kNotifyHost38, v, 0, w); }
int32_t MCCallBackCommon::ReleaseMemoryHandle(intptr_t handle) { return Send(kReleaseMemoryHandle, handle, 0, 0); }
int32_t MCCallBackCommon::NotifyHost40(intptr_t v, intptr_t w, intptr_t x) { return Send(kNotifyHost40, v, w, x); }
int32_t MCCallBackCommon::NotifyHost41(intptr_t v, intptr_t w) { return Send(kNotifyHost41, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost70(intptr_t v, intptr_t w) { return Send(kNotifyHost70, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost42(intptr_t v, intptr_t w) { return Send(kNotifyHost42, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost43(int32_t v) { return Send(kNotifyHost43, I32(v), 0, 0); }
int32_t MCCallBackCommon::NotifyHost74(bool v) { return Send(kNotifyHost74, v ? 1 : 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost62(intptr_t v, intptr_t w) { return Send(kNotifyHost62, v, 0, w); }

// The host receives the address of a local copy, not v itself. Anything it writes there is lost
// when the call returns; w is passed by value in the third word.
int32_t MCCallBackCommon::NotifyHost55(intptr_t v, intptr_t w)
{
    intptr_t copy = v;
    return Send(kNotifyHost55, P(&copy), 0, w);
}

int32_t MCCallBackCommon::NotifyHost71(intptr_t v, intptr_t w) { return Send(kNotifyHost71, v, w, 0); }
// The argument sits in the second word and the first is 0, unlike the other one-argument
// notifications. The dispatcher reads a2 to match; moving it to the first word would give the host
// 0.
int32_t MCCallBackCommon::NotifyHost63(intptr_t v) { return Send(kNotifyHost63, 0, v, 0); }
int32_t MCCallBackCommon::NotifyHost89(intptr_t v) { return Send(kNotifyHost89, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost59(intptr_t v, intptr_t w) { return Send(kNotifyHost59, v, 0, w); }
int32_t MCCallBackCommon::IsNative(bool* v) { return Send(kIsNative, 0, 0, P(v)); }
int32_t MCCallBackCommon::IsNetShell(bool* v) { return Send(kIsNetShell, 0, 0, P(v)); }
int32_t MCCallBackCommon::GetAlgSubType(uint32_t* v) { return Send(kGetAlgSubType, 0, 0, P(v)); }
int32_t MCCallBackCommon::GetAlgType(uint32_t* v) { return Send(kGetAlgType, 0, 0, P(v)); }
int32_t MCCallBackCommon::GetAlgName(MCFixedStringBase* v) { return Send(kGetAlgName, 0, 0, P(v)); }
int32_t MCCallBackCommon::GetNativeProcessFunction(const char* name, void** function)
{
    return Send(kGetNativeProcessFunction, P(name), 0, P(function));
}
int32_t MCCallBackCommon::GetNSProcessCode(MCStMemObj* code) { return Send(kGetNSProcessCode, 0, 0, P(code)); }
int32_t MCCallBackCommon::GetSampleRate(int32_t* v) { return Send(kGetSampleRate, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost51(uint32_t v, intptr_t w) { return Send(kNotifyHost51, U32(v), w, 0); }
int32_t MCCallBackCommon::NotifyHost56(uint32_t v, intptr_t w) { return Send(kNotifyHost56, U32(v), w, 0); }
// The third argument repeats the second: the host's protocol wants it so.
int32_t MCCallBackCommon::QueryProcessorType(int32_t* v, int32_t* w)
{
    return Send(kQueryProcessorType, P(v), P(w), P(w));
}
int32_t MCCallBackCommon::QueryOSType(int32_t* v, int32_t* w) { return Send(kQueryOSType, P(v), P(w), P(w)); }
int32_t MCCallBackCommon::NotifyHost66(uint32_t v, uint32_t w) { return Send(kNotifyHost66, U32(v), U32(w), 0); }
int32_t MCCallBackCommon::NotifyHost67(uint32_t v) { return Send(kNotifyHost67, U32(v), 0, 0); }
int32_t MCCallBackCommon::QueryHost68(void* v) { return Send(kQueryHost68, 0, 0, P(v)); }
int32_t MCCallBackCommon::CallProcessAllocFunc(intptr_t handle, intptr_t function)
{
    return Send(kCallProcessAllocFunc, handle, function, 0);
}
int32_t MCCallBackCommon::CallProcessDeallocFunc(intptr_t handle, intptr_t function)
{
    return Send(kCallProcessDeallocFunc, handle, function, 0);
}
// The event is passed by address and not copied, so the host works on the child's own structure
// and any change it makes is visible to the child afterwards.
int32_t MCCallBackCommon::PassEventToHost(int32_t v, MCEventData* w, intptr_t x)
{
    return Send(kPassEventToHost, I32(v), P(w), x);
}
int32_t MCCallBackCommon::NotifyHost81(intptr_t v) { return Send(kNotifyHost81, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost83(uint32_t v, uint32_t w) { return Send(kNotifyHost83, U32(v), U32(w), 0); }
int32_t MCCallBackCommon::QueryHost84(void* v) { return Send(kQueryHost84, 0, 0, P(v)); }
int32_t MCCallBackCommon::IsGUIDocked(bool* v) { return Send(kIsGUIDocked, 0, 0, P(v)); }
// The mode address travels in the second word, not in the third as with the plain queries, and the
// dispatcher reads it from there.
int32_t MCCallBackCommon::QueryNSLoadMode(void* proxy, int32_t* mode)
{
    return Send(kQueryNSLoadMode, P(proxy), P(mode), 0);
}
// Passes id and argument on without looking at them. The answer address is not tested here; the
// dispatcher requires one for a single id only.
int32_t MCCallBackCommon::GetHostValueByID(intptr_t id, intptr_t argument, void* answer)
{
    return Send(kGetHostValueByID, id, argument, P(answer));
}

// Answers true by itself when there is no host, because Send would return 0 and leave *v
// unwritten. A null v is accepted in that branch; with a host it is passed on as it is.
int32_t MCCallBackCommon::QueryHost88(bool* v)
{
    if (!HasHost()) {
        if (v != nullptr)
            *v = true;
        return 0;
    }
    return Send(kQueryHost88, 0, 0, P(v));
}

int32_t MCCallBackCommon::QueryHost91(void* v) { return Send(kQueryHost91, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost90(intptr_t v) { return Send(kNotifyHost90, v, 0, 0); }

// The host's result is dropped and the answer is 0 in each case. The dispatcher hands this
// operation's result to the child, so an override can still return something else.
int32_t MCCallBackCommon::NotifyHost99(intptr_t v, intptr_t w, intptr_t x)
{
    Send(kNotifyHost99, v, w, x);
    return 0;
}

// Without a host of its own the chainer answers the struct versions it
// speaks: 11 (automation information), 3 (events), 2 (touch).
int32_t MCCallBackCommon::GetHostValue100(int32_t* v)
{
    if (!HasHost()) {
        if (v != nullptr)
            *v = 11;
        return 0;
    }
    // With a host its answer counts and the default above plays no part. Nothing is preset, so if
    // the host does not write, *v keeps the value the caller put there. The same holds for 103 and
    // 105.
    return Send(kGetHostValue100, 0, 0, P(v));
}

int32_t MCCallBackCommon::GetHostValue103(int32_t* v)
{
    if (!HasHost()) {
        if (v != nullptr)
            *v = 3;
        return 0;
    }
    return Send(kGetHostValue103, 0, 0, P(v));
}

int32_t MCCallBackCommon::GetHostValue105(int32_t* v)
{
    if (!HasHost()) {
        if (v != nullptr)
            *v = 2;
        return 0;
    }
    return Send(kGetHostValue105, 0, 0, P(v));
}

int32_t MCCallBackCommon::NotifyHost111(intptr_t v) { return Send(kNotifyHost111, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost114(intptr_t v) { return Send(kNotifyHost114, v, 0, 0); }

int32_t MCCallBackCommon::DispatchSelector(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    // The leading :: is needed: without it the name would find this static member and the call
    // would recurse without end.
    return ::DispatchSelector(selector, refcon, a1, a2, a3);
}

// The refcon must be the address of the MCCallBackCommon part of the object. A subclass that has
// further bases has to be converted to MCCallBackCommon* before it is turned into a number, as the
// cast back here adjusts nothing. The calls below are virtual, so an override sees the arguments
// already unpacked.
int32_t DispatchSelector(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    auto* cb = reinterpret_cast<MCCallBackCommon*>(refcon);
    if (cb == nullptr)
        return 0;
    // The third word seen as an address. Many queries use it unchanged, null included; only the
    // cases that test a3 rule out null before the operation runs.
    const auto out = reinterpret_cast<void*>(a3);
    // The conversion to unsigned turns a negative selector into a large number, -1 into
    // 4294967295, which matches no case and goes to default.
    switch (static_cast<uint32_t>(selector)) {
    case kNotifyHost0: cb->NotifyHost0(a1); break;
    case kNotifyHost1: cb->NotifyHost1(a1); break;
    case kNotifyHost2: cb->NotifyHost2(); break;
    case kQueryHost3: {
        // This operation returns its answer, so the dispatcher itself writes it to the child's
        // address and has to test that address first. The host is not asked when it is null.
        if (a3 == 0)
            return kBadAddress;
        const int64_t word = cb->QueryHost3(a1, a2);
        // Writes eight bytes, so the child's slot must have room for a 64-bit value; it need not
        // be aligned.
        std::memcpy(out, &word, sizeof word);
        break;
    }
    case kNotifyHost4: cb->NotifyHost4(a1); break;
    case kNotifyHost5: cb->NotifyHost5(a1, a3); break;
    case kNotifyHost6: cb->NotifyHost6(); break;
    case kQueryHost7: cb->QueryHost7(out); break;
    case kQueryHost8: cb->QueryHost8(out); break;
    case kQueryHost9: cb->QueryHost9(out); break;
    case kQueryHost10: cb->QueryHost10(out); break;
    case kQueryHost11: cb->QueryHost11(out); break;
    case kQueryHost12: cb->QueryHost12(out); break;
    case kQueryHost13: cb->QueryHost13(out); break;
    case kQueryHost14: cb->QueryHost14(out); break;
    case kNotifyHost15: cb->NotifyHost15(); break;
    case kNotifyHost16:
        // The double is read here, before the operation is called, so a null address must end the
        // call now. The operation gets a plain value and never learns of the failed call.
        if (a2 == 0)
            return kBadAddress;
        cb->NotifyHost16(Low32(a1), F64At(a2));
        break;
    case kNotifyHost17: cb->NotifyHost17(Low32(a1)); break;
    case kNotifyHost18: cb->NotifyHost18(Low32(a1)); break;
    case kNotifyHost19: cb->NotifyHost19(); break;
    case kQueryHost20: cb->QueryHost20(out); break;
    case kQueryHost21: cb->QueryHost21(out); break;
    case kNotifyHost22:
        if (a1 == 0)
            return kBadAddress;
        cb->NotifyHost22(F64At(a1));
        break;
    case kNotifyHost23:
        // Both doubles are read, so both addresses are required; if either is null, nothing is
        // sent.
        if (a1 == 0 || a2 == 0)
            return kBadAddress;
        cb->NotifyHost23(F64At(a1), F64At(a2));
        break;
    // Looks at the low 32 bits only: 2 counts as true, while 0x100000000 counts as false.
    case kNotifyHost24: cb->NotifyHost24(Low32(a1) != 0); break;
    case kQueryHost25: cb->QueryHost25(out); break;
    case kQueryHost26: cb->QueryHost26(out); break;
    case kNotifyHost27: cb->NotifyHost27(a1); break;
    case kSendDataBlock:
        cb->SendDataBlock(reinterpret_cast<MCStMemObj*>(a1), reinterpret_cast<const char*>(a2),
                          reinterpret_cast<int64_t*>(a3));
        break;
    case kNotifyHost30: cb->NotifyHost30(a1, a3); break;
    case kNotifyHost34: cb->NotifyHost34(a1); break;
    case kNotifyHost35: cb->NotifyHost35(); break;
    case kNotifyHost36: cb->NotifyHost36(Low32(a1), Low32(a2)); break;
    // Only 1 is true here; 2 gives false, where selector 24 would take it as true.
    case kNotifyHost37: cb->NotifyHost37(Low32(a1) == 1); break;
    case kNotifyHost38: cb->NotifyHost38(a1, a3); break;
    case kReleaseMemoryHandle: cb->ReleaseMemoryHandle(a1); break;
    case kNotifyHost40: cb->NotifyHost40(a1, a2, a3); break;
    case kNotifyHost41: cb->NotifyHost41(a1, a2); break;
    case kNotifyHost42: cb->NotifyHost42(a1, a2); break;
    case kNotifyHost43: cb->NotifyHost43(Low32(a1)); break;
    case kIsNative: cb->IsNative(static_cast<bool*>(out)); break;
    case kIsNetShell: cb->IsNetShell(static_cast<bool*>(out)); break;
    case kGetAlgSubType: cb->GetAlgSubType(static_cast<uint32_t*>(out)); break;
    case kGetAlgType: cb->GetAlgType(static_cast<uint32_t*>(out)); break;
    case kGetAlgName: cb->GetAlgName(static_cast<MCFixedStringBase*>(out)); break;
    case kGetNativeProcessFunction:
        cb->GetNativeProcessFunction(reinterpret_cast<const char*>(a1), static_cast<void**>(out));
        break;
    case kGetSampleRate: cb->GetSampleRate(static_cast<int32_t*>(out)); break;
    case kNotifyHost51: cb->NotifyHost51(ULow32(a1), a2); break;
    case kNotifyHost52: cb->NotifyHost52(a1, a2); break;
    case kNotifyHost55: cb->NotifyHost55(a1, a3); break;
    case kNotifyHost56: cb->NotifyHost56(ULow32(a1), a2); break;
    case kLoadFunctionThroughProxy:
        cb->LoadFunctionThroughProxy(reinterpret_cast<void*>(a1), static_cast<int64_t*>(out));
        break;
    case kNotifyHost59: cb->NotifyHost59(a1, a3); break;
    case kGetNSProcessCode: cb->GetNSProcessCode(static_cast<MCStMemObj*>(out)); break;
    case kNotifyHost62: cb->NotifyHost62(a1, a3); break;
    case kNotifyHost63: cb->NotifyHost63(a2); break;
    // The child's third word is not read. The base operation fills it again from the second when
    // it sends the call on.
    case kQueryProcessorType:
        cb->QueryProcessorType(reinterpret_cast<int32_t*>(a1), reinterpret_cast<int32_t*>(a2));
        break;
    case kQueryOSType: cb->QueryOSType(reinterpret_cast<int32_t*>(a1), reinterpret_cast<int32_t*>(a2)); break;
    case kNotifyHost66: cb->NotifyHost66(ULow32(a1), ULow32(a2)); break;
    case kNotifyHost67: cb->NotifyHost67(ULow32(a1)); break;
    case kQueryHost68: cb->QueryHost68(out); break;
    // One of the cases that return the operation's result to the child instead of 0. The selector
    // carries no value for the first parameter, so -1 stands in for it.
    case kNotifyHost69: return cb->NotifyHost69(-1, ULow32(a1), a2);
    case kNotifyHost70: cb->NotifyHost70(a1, a2); break;
    case kNotifyHost71: cb->NotifyHost71(a1, a2); break;
    case kNotifyHost72: cb->NotifyHost72(a1); break;
    case kNotifyHost73: cb->NotifyHost73(a1); break;
    // Tests the whole word, as selector 78 does, so a bit in the upper half is enough for true:
    // 0x100000000 is true here but false for selector 24.
    case kNotifyHost74: cb->NotifyHost74(a1 != 0); break;
    case kCallProcessAllocFunc: cb->CallProcessAllocFunc(a1, a2); break;
    case kCallProcessDeallocFunc: cb->CallProcessDeallocFunc(a1, a2); break;
    case kNotifyHost78: cb->NotifyHost78(a1 != 0); break;
    case kNotifyHost79: cb->NotifyHost79(Low32(a1), Low32(a2), a3); break;
    case kPassEventToHost: cb->PassEventToHost(Low32(a1), reinterpret_cast<MCEventData*>(a2), a3); break;
    case kNotifyHost81: cb->NotifyHost81(a1); break;
    case kQueryHost82: cb->QueryHost82(out); break;
    case kNotifyHost83: cb->NotifyHost83(ULow32(a1), ULow32(a2)); break;
    case kQueryHost84: cb->QueryHost84(out); break;
    case kQueryNSLoadMode: cb->QueryNSLoadMode(reinterpret_cast<void*>(a1), reinterpret_cast<int32_t*>(a2)); break;
    case kIsGUIDocked: cb->IsGUIDocked(static_cast<bool*>(out)); break;
    case kGetHostValueByID:
        // The answer address is required for this one id. Any other id goes on with a null address
        // too, so an override must be ready for a null answer.
        if (a1 == 121313 && a3 == 0)
            return kBadAddress;
        cb->GetHostValueByID(a1, a2, out);
        break;
    case kQueryHost88:
        // The operation accepts null when it has no host, but the child is told of the missing
        // address in either case. An override reached through here can write to v without a test.
        // The cases for 100, 103 and 105 work the same way.
        if (a3 == 0)
            return kBadAddress;
        cb->QueryHost88(static_cast<bool*>(out));
        break;
    case kNotifyHost89: cb->NotifyHost89(a1); break;
    case kNotifyHost90: cb->NotifyHost90(a1); break;
    case kQueryHost91: cb->QueryHost91(out); break;
    case kNotifyHost92:
        if (a3 == 0)
            return kBadAddress;
        cb->NotifyHost92(a1, Low32(a2), F64At(a3));
        break;
    case kOpenGUIWindow: cb->OpenGUIWindow(reinterpret_cast<const char*>(a1), reinterpret_cast<void*>(a2)); break;
    case kCloseGUIWindow: cb->CloseGUIWindow(reinterpret_cast<const char*>(a1)); break;
    case kNotifyHost95: cb->NotifyHost95(a1); break;
    case kNotifyHost97: cb->NotifyHost97(a1, a2); break;
    case kSetGUIWindowTitle:
        cb->SetGUIWindowTitle(reinterpret_cast<const char*>(a1), reinterpret_cast<const char*>(a2));
        break;
    // Returns the operation's result. The base gives 0, so a different value comes from an
    // override.
    case kNotifyHost99: return cb->NotifyHost99(a1, a2, a3);
    case kGetHostValue100:
        if (a3 == 0)
            return kBadAddress;
        cb->GetHostValue100(static_cast<int32_t*>(out));
        break;
    case kNotifyHost101: cb->NotifyHost101(a1, a2); break;
    case kNotifyHost102:
        if (a2 == 0)
            return kBadAddress;
        cb->NotifyHost102(a1, F64At(a2));
        break;
    case kGetHostValue103:
        if (a3 == 0)
            return kBadAddress;
        cb->GetHostValue103(static_cast<int32_t*>(out));
        break;
    case kNotifyHost104: cb->NotifyHost104(a1); break;
    case kGetHostValue105:
        if (a3 == 0)
            return kBadAddress;
        cb->GetHostValue105(static_cast<int32_t*>(out));
        break;
    case kNotifyHost106:
        // Only the second word is an address that is read here; the third goes on as a plain word
        // and may be 0.
        if (a2 == 0)
            return kBadAddress;
        cb->NotifyHost106(a1, F64At(a2), a3);
        break;
    case kNotifyHost107: cb->NotifyHost107(a1); break;
    case kNotifyHost108: cb->NotifyHost108(a1); break;
    case kNotifyHost109: {
        if (a1 == 0)
            return kBadAddress;
        // Reads four bytes, although the base operation sends an address with eight. On a
        // little-endian machine these are the low half, so a -5 that was widened on the way out is
        // read back as -5.
        int32_t v;
        std::memcpy(&v, reinterpret_cast<const void*>(a1), sizeof v);
        cb->NotifyHost109(v);
        break;
    }
    case kNotifyHost110: cb->NotifyHost110(a1); break;
    case kNotifyHost111: cb->NotifyHost111(a1); break;
    case kNotifyHost112: cb->NotifyHost112(a1, a2); break;
    case kNotifyHost113: cb->NotifyHost113(a1, a2, a3); break;
    case kNotifyHost114: cb->NotifyHost114(a1); break;
    // Selectors with no operation of their own still reach the host with all three words
    // untouched, and the host's result goes back to the child.
    default:
        // 28, 31-33, 53, 54, 58, 60, 77, 96, above 114 and negative: unchanged.
        return cb->CallHost(selector, refcon, a1, a2, a3);
    }
    // Reached by each case that ends in break, so the result of its operation is lost. An override
    // of such an operation can report to the child only through the addresses it was given.
    return 0;
}
