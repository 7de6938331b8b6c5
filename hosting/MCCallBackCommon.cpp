#include "hosting/MCCallBackCommon.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kBadAddress = -1;  // a child passed a null address the selector reads or writes

inline intptr_t I32(int32_t v) { return static_cast<intptr_t>(v); }
inline intptr_t U32(uint32_t v) { return static_cast<intptr_t>(v); }
inline intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }
inline int32_t Low32(intptr_t a) { return static_cast<int32_t>(static_cast<uint64_t>(a) & 0xFFFFFFFFu); }
inline uint32_t ULow32(intptr_t a) { return static_cast<uint32_t>(static_cast<uint64_t>(a) & 0xFFFFFFFFu); }
inline double F64At(intptr_t a)
{
    double d;
    std::memcpy(&d, reinterpret_cast<const void*>(a), sizeof d);
    return d;
}

// Truncation towards zero into the unsigned range; NaN and negatives give 0.
inline uint64_t ClampToU64(double x)
{
    if (!(x > 0.0))
        return 0;
    if (x >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

}  // namespace

using mvMorvaV14_0_83_84::MCFixedStringBase;
using mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
using mvMorvaV14_0_83_84::Utils::MCStMemObj;

int32_t MCCallBackCommon::Send(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3) const
{
    if (m_host_callback == nullptr)
        return 0;
    return m_host_callback(selector, m_host_refcon, a1, a2, a3);
}

int32_t MCCallBackCommon::CallHost(int32_t selector, int64_t /*refcon*/, intptr_t a1, intptr_t a2, intptr_t a3)
{
    return Send(selector, a1, a2, a3);
}

void MCCallBackCommon::SetHostCallback(ExecCallBackType callback, int64_t refcon)
{
    m_host_callback = callback;
    m_host_refcon = refcon;
}

void MCCallBackCommon::GetHostCallback(ExecCallBackType* callback, int64_t* refcon) const
{
    if (callback != nullptr)
        *callback = m_host_callback;
    if (refcon != nullptr)
        *refcon = m_host_refcon;
}

void MCCallBackCommon::SetName(const MCFixedStringBase& name)
{
    m_name = name;
}

int64_t MCCallBackCommon::QueryHost3(intptr_t v, intptr_t w)
{
    int64_t word = 0;
    if (HasHost())
        Send(3, v, w, P(&word));
    return word;
}

int32_t MCCallBackCommon::NotifyHost69(int32_t /*v*/, uint32_t w, intptr_t x) { return Send(69, U32(w), x, 0); }
int32_t MCCallBackCommon::NotifyHost79(int32_t v, int32_t w, intptr_t x) { return Send(79, I32(v), I32(w), x); }
int32_t MCCallBackCommon::QueryHost82(void* v) { return Send(82, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost0(intptr_t v) { return Send(0, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost1(intptr_t v) { return Send(1, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost2() { return Send(2, 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost4(intptr_t v) { return Send(4, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost5(intptr_t v, intptr_t w) { return Send(5, v, 0, w); }
int32_t MCCallBackCommon::NotifyHost6() { return Send(6, 0, 0, 0); }

int32_t MCCallBackCommon::NotifyHost109(int32_t v)
{
    int64_t wide = v;
    return Send(109, P(&wide), 0, 0);
}

int32_t MCCallBackCommon::NotifyHost110(intptr_t v) { return Send(110, v, 0, 0); }
int32_t MCCallBackCommon::QueryHost7(void* v) { return Send(7, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost8(void* v) { return Send(8, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost9(void* v) { return Send(9, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost10(void* v) { return Send(10, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost11(void* v) { return Send(11, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost12(void* v) { return Send(12, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost13(void* v) { return Send(13, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost14(void* v) { return Send(14, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost15() { return Send(15, 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost73(intptr_t v) { return Send(73, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost72(intptr_t v) { return Send(72, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost34(intptr_t v) { return Send(34, v, 0, 0); }
int32_t MCCallBackCommon::CloseGUIWindow(const char* guiName) { return Send(94, P(guiName), 0, 0); }
int32_t MCCallBackCommon::OpenGUIWindow(const char* guiName, void* answer) { return Send(93, P(guiName), P(answer), 0); }
int32_t MCCallBackCommon::NotifyHost97(intptr_t v, intptr_t w) { return Send(97, v, w, 0); }
int32_t MCCallBackCommon::SetGUIWindowTitle(const char* guiName, const char* title)
{
    return Send(98, P(guiName), P(title), 0);
}
int32_t MCCallBackCommon::NotifyHost95(intptr_t v) { return Send(95, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost52(intptr_t v, intptr_t w) { return Send(52, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost16(int32_t v, double w) { return Send(16, I32(v), P(&w), 0); }
int32_t MCCallBackCommon::NotifyHost17(int32_t v) { return Send(17, I32(v), 0, 0); }
int32_t MCCallBackCommon::NotifyHost18(int32_t v) { return Send(18, I32(v), 0, 0); }

int32_t MCCallBackCommon::NotifyHost92(intptr_t v, int32_t w, double x)
{
    int32_t copy = w;
    return Send(92, v, P(&copy), static_cast<intptr_t>(ClampToU64(x)));
}

int32_t MCCallBackCommon::NotifyHost19() { return Send(19, 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost107(intptr_t v) { return Send(107, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost108(intptr_t v) { return Send(108, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost101(intptr_t v, intptr_t w) { return Send(101, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost102(intptr_t v, double w) { return Send(102, v, P(&w), 0); }
int32_t MCCallBackCommon::NotifyHost106(intptr_t v, double w, intptr_t x) { return Send(106, v, P(&w), x); }
int32_t MCCallBackCommon::NotifyHost113(intptr_t v, intptr_t w, intptr_t x) { return Send(113, v, w, x); }
int32_t MCCallBackCommon::NotifyHost112(intptr_t v, intptr_t w) { return Send(112, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost104(intptr_t v) { return Send(104, v, 0, 0); }
int32_t MCCallBackCommon::QueryHost20(void* v) { return Send(20, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost21(void* v) { return Send(21, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost35() { return Send(35, 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost36(int32_t v, int32_t w) { return Send(36, I32(v), I32(w), 0); }
int32_t MCCallBackCommon::NotifyHost22(double v) { return Send(22, P(&v), 0, 0); }
int32_t MCCallBackCommon::NotifyHost23(double v, double w) { return Send(23, P(&v), P(&w), 0); }
int32_t MCCallBackCommon::NotifyHost24(bool v) { return Send(24, v ? 1 : 0, 0, 0); }
int32_t MCCallBackCommon::QueryHost25(void* v) { return Send(25, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryHost26(void* v) { return Send(26, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost27(intptr_t v) { return Send(27, v, 0, 0); }
int32_t MCCallBackCommon::SendDataBlock(MCStMemObj* code, const char* name, int64_t* result)
{
    return Send(29, P(code), P(name), P(result));
}
int32_t MCCallBackCommon::LoadFunctionThroughProxy(void* proxy, int64_t* result) { return Send(57, P(proxy), 0, P(result)); }
int32_t MCCallBackCommon::NotifyHost30(intptr_t v, intptr_t w) { return Send(30, v, 0, w); }
int32_t MCCallBackCommon::NotifyHost78(bool v) { return Send(78, v ? 1 : 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost37(bool v) { return Send(37, v ? 1 : 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost38(intptr_t v, intptr_t w) { return Send(38, v, 0, w); }
int32_t MCCallBackCommon::ReleaseMemoryHandle(intptr_t handle) { return Send(39, handle, 0, 0); }
int32_t MCCallBackCommon::NotifyHost40(intptr_t v, intptr_t w, intptr_t x) { return Send(40, v, w, x); }
int32_t MCCallBackCommon::NotifyHost41(intptr_t v, intptr_t w) { return Send(41, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost70(intptr_t v, intptr_t w) { return Send(70, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost42(intptr_t v, intptr_t w) { return Send(42, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost43(int32_t v) { return Send(43, I32(v), 0, 0); }
int32_t MCCallBackCommon::NotifyHost74(bool v) { return Send(74, v ? 1 : 0, 0, 0); }
int32_t MCCallBackCommon::NotifyHost62(intptr_t v, intptr_t w) { return Send(62, v, 0, w); }

int32_t MCCallBackCommon::NotifyHost55(intptr_t v, intptr_t w)
{
    intptr_t copy = v;
    return Send(55, P(&copy), 0, w);
}

int32_t MCCallBackCommon::NotifyHost71(intptr_t v, intptr_t w) { return Send(71, v, w, 0); }
int32_t MCCallBackCommon::NotifyHost63(intptr_t v) { return Send(63, 0, v, 0); }
int32_t MCCallBackCommon::NotifyHost89(intptr_t v) { return Send(89, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost59(intptr_t v, intptr_t w) { return Send(59, v, 0, w); }
int32_t MCCallBackCommon::IsNative(bool* v) { return Send(44, 0, 0, P(v)); }
int32_t MCCallBackCommon::IsNetShell(bool* v) { return Send(45, 0, 0, P(v)); }
int32_t MCCallBackCommon::GetAlgSubType(uint32_t* v) { return Send(46, 0, 0, P(v)); }
int32_t MCCallBackCommon::GetAlgType(uint32_t* v) { return Send(47, 0, 0, P(v)); }
int32_t MCCallBackCommon::GetAlgName(MCFixedStringBase* v) { return Send(48, 0, 0, P(v)); }
int32_t MCCallBackCommon::GetNativeProcessFunction(const char* name, void** function)
{
    return Send(49, P(name), 0, P(function));
}
int32_t MCCallBackCommon::GetNSProcessCode(MCStMemObj* code) { return Send(61, 0, 0, P(code)); }
int32_t MCCallBackCommon::GetSampleRate(int32_t* v) { return Send(50, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost51(uint32_t v, intptr_t w) { return Send(51, U32(v), w, 0); }
int32_t MCCallBackCommon::NotifyHost56(uint32_t v, intptr_t w) { return Send(56, U32(v), w, 0); }
// The third argument repeats the second: the host's protocol wants it so.
int32_t MCCallBackCommon::QueryProcessorType(int32_t* v, int32_t* w) { return Send(64, P(v), P(w), P(w)); }
int32_t MCCallBackCommon::QueryOSType(int32_t* v, int32_t* w) { return Send(65, P(v), P(w), P(w)); }
int32_t MCCallBackCommon::NotifyHost66(uint32_t v, uint32_t w) { return Send(66, U32(v), U32(w), 0); }
int32_t MCCallBackCommon::NotifyHost67(uint32_t v) { return Send(67, U32(v), 0, 0); }
int32_t MCCallBackCommon::QueryHost68(void* v) { return Send(68, 0, 0, P(v)); }
int32_t MCCallBackCommon::CallProcessAllocFunc(intptr_t handle, intptr_t function) { return Send(75, handle, function, 0); }
int32_t MCCallBackCommon::CallProcessDeallocFunc(intptr_t handle, intptr_t function)
{
    return Send(76, handle, function, 0);
}
int32_t MCCallBackCommon::PassEventToHost(int32_t v, MCEventData* w, intptr_t x) { return Send(80, I32(v), P(w), x); }
int32_t MCCallBackCommon::NotifyHost81(intptr_t v) { return Send(81, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost83(uint32_t v, uint32_t w) { return Send(83, U32(v), U32(w), 0); }
int32_t MCCallBackCommon::QueryHost84(void* v) { return Send(84, 0, 0, P(v)); }
int32_t MCCallBackCommon::IsGUIDocked(bool* v) { return Send(86, 0, 0, P(v)); }
int32_t MCCallBackCommon::QueryNSLoadMode(void* proxy, int32_t* mode) { return Send(85, P(proxy), P(mode), 0); }
int32_t MCCallBackCommon::GetHostValueByID(intptr_t id, intptr_t argument, void* answer)
{
    return Send(87, id, argument, P(answer));
}

int32_t MCCallBackCommon::QueryHost88(bool* v)
{
    if (!HasHost()) {
        if (v != nullptr)
            *v = true;
        return 0;
    }
    return Send(88, 0, 0, P(v));
}

int32_t MCCallBackCommon::QueryHost91(void* v) { return Send(91, 0, 0, P(v)); }
int32_t MCCallBackCommon::NotifyHost90(intptr_t v) { return Send(90, v, 0, 0); }

int32_t MCCallBackCommon::NotifyHost99(intptr_t v, intptr_t w, intptr_t x)
{
    Send(99, v, w, x);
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
    return Send(100, 0, 0, P(v));
}

int32_t MCCallBackCommon::GetHostValue103(int32_t* v)
{
    if (!HasHost()) {
        if (v != nullptr)
            *v = 3;
        return 0;
    }
    return Send(103, 0, 0, P(v));
}

int32_t MCCallBackCommon::GetHostValue105(int32_t* v)
{
    if (!HasHost()) {
        if (v != nullptr)
            *v = 2;
        return 0;
    }
    return Send(105, 0, 0, P(v));
}

int32_t MCCallBackCommon::NotifyHost111(intptr_t v) { return Send(111, v, 0, 0); }
int32_t MCCallBackCommon::NotifyHost114(intptr_t v) { return Send(114, v, 0, 0); }

int32_t MCCallBackCommon::DispatchSelector(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    return ::DispatchSelector(selector, refcon, a1, a2, a3);
}

int32_t DispatchSelector(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    auto* cb = reinterpret_cast<MCCallBackCommon*>(refcon);
    if (cb == nullptr)
        return 0;
    const auto out = reinterpret_cast<void*>(a3);
    switch (static_cast<uint32_t>(selector)) {
    case 0: cb->NotifyHost0(a1); break;
    case 1: cb->NotifyHost1(a1); break;
    case 2: cb->NotifyHost2(); break;
    case 3: {
        if (a3 == 0)
            return kBadAddress;
        const int64_t word = cb->QueryHost3(a1, a2);
        std::memcpy(out, &word, sizeof word);
        break;
    }
    case 4: cb->NotifyHost4(a1); break;
    case 5: cb->NotifyHost5(a1, a3); break;
    case 6: cb->NotifyHost6(); break;
    case 7: cb->QueryHost7(out); break;
    case 8: cb->QueryHost8(out); break;
    case 9: cb->QueryHost9(out); break;
    case 10: cb->QueryHost10(out); break;
    case 11: cb->QueryHost11(out); break;
    case 12: cb->QueryHost12(out); break;
    case 13: cb->QueryHost13(out); break;
    case 14: cb->QueryHost14(out); break;
    case 15: cb->NotifyHost15(); break;
    case 16:
        if (a2 == 0)
            return kBadAddress;
        cb->NotifyHost16(Low32(a1), F64At(a2));
        break;
    case 17: cb->NotifyHost17(Low32(a1)); break;
    case 18: cb->NotifyHost18(Low32(a1)); break;
    case 19: cb->NotifyHost19(); break;
    case 20: cb->QueryHost20(out); break;
    case 21: cb->QueryHost21(out); break;
    case 22:
        if (a1 == 0)
            return kBadAddress;
        cb->NotifyHost22(F64At(a1));
        break;
    case 23:
        if (a1 == 0 || a2 == 0)
            return kBadAddress;
        cb->NotifyHost23(F64At(a1), F64At(a2));
        break;
    case 24: cb->NotifyHost24(Low32(a1) != 0); break;
    case 25: cb->QueryHost25(out); break;
    case 26: cb->QueryHost26(out); break;
    case 27: cb->NotifyHost27(a1); break;
    case 29:
        cb->SendDataBlock(reinterpret_cast<MCStMemObj*>(a1), reinterpret_cast<const char*>(a2),
                          reinterpret_cast<int64_t*>(a3));
        break;
    case 30: cb->NotifyHost30(a1, a3); break;
    case 34: cb->NotifyHost34(a1); break;
    case 35: cb->NotifyHost35(); break;
    case 36: cb->NotifyHost36(Low32(a1), Low32(a2)); break;
    case 37: cb->NotifyHost37(Low32(a1) == 1); break;
    case 38: cb->NotifyHost38(a1, a3); break;
    case 39: cb->ReleaseMemoryHandle(a1); break;
    case 40: cb->NotifyHost40(a1, a2, a3); break;
    case 41: cb->NotifyHost41(a1, a2); break;
    case 42: cb->NotifyHost42(a1, a2); break;
    case 43: cb->NotifyHost43(Low32(a1)); break;
    case 44: cb->IsNative(static_cast<bool*>(out)); break;
    case 45: cb->IsNetShell(static_cast<bool*>(out)); break;
    case 46: cb->GetAlgSubType(static_cast<uint32_t*>(out)); break;
    case 47: cb->GetAlgType(static_cast<uint32_t*>(out)); break;
    case 48: cb->GetAlgName(static_cast<MCFixedStringBase*>(out)); break;
    case 49: cb->GetNativeProcessFunction(reinterpret_cast<const char*>(a1), static_cast<void**>(out)); break;
    case 50: cb->GetSampleRate(static_cast<int32_t*>(out)); break;
    case 51: cb->NotifyHost51(ULow32(a1), a2); break;
    case 52: cb->NotifyHost52(a1, a2); break;
    case 55: cb->NotifyHost55(a1, a3); break;
    case 56: cb->NotifyHost56(ULow32(a1), a2); break;
    case 57: cb->LoadFunctionThroughProxy(reinterpret_cast<void*>(a1), static_cast<int64_t*>(out)); break;
    case 59: cb->NotifyHost59(a1, a3); break;
    case 61: cb->GetNSProcessCode(static_cast<MCStMemObj*>(out)); break;
    case 62: cb->NotifyHost62(a1, a3); break;
    case 63: cb->NotifyHost63(a2); break;
    case 64: cb->QueryProcessorType(reinterpret_cast<int32_t*>(a1), reinterpret_cast<int32_t*>(a2)); break;
    case 65: cb->QueryOSType(reinterpret_cast<int32_t*>(a1), reinterpret_cast<int32_t*>(a2)); break;
    case 66: cb->NotifyHost66(ULow32(a1), ULow32(a2)); break;
    case 67: cb->NotifyHost67(ULow32(a1)); break;
    case 68: cb->QueryHost68(out); break;
    case 69: return cb->NotifyHost69(-1, ULow32(a1), a2);
    case 70: cb->NotifyHost70(a1, a2); break;
    case 71: cb->NotifyHost71(a1, a2); break;
    case 72: cb->NotifyHost72(a1); break;
    case 73: cb->NotifyHost73(a1); break;
    case 74: cb->NotifyHost74(a1 != 0); break;
    case 75: cb->CallProcessAllocFunc(a1, a2); break;
    case 76: cb->CallProcessDeallocFunc(a1, a2); break;
    case 78: cb->NotifyHost78(a1 != 0); break;
    case 79: cb->NotifyHost79(Low32(a1), Low32(a2), a3); break;
    case 80: cb->PassEventToHost(Low32(a1), reinterpret_cast<MCEventData*>(a2), a3); break;
    case 81: cb->NotifyHost81(a1); break;
    case 82: cb->QueryHost82(out); break;
    case 83: cb->NotifyHost83(ULow32(a1), ULow32(a2)); break;
    case 84: cb->QueryHost84(out); break;
    case 85: cb->QueryNSLoadMode(reinterpret_cast<void*>(a1), reinterpret_cast<int32_t*>(a2)); break;
    case 86: cb->IsGUIDocked(static_cast<bool*>(out)); break;
    case 87:
        if (a1 == 121313 && a3 == 0)
            return kBadAddress;
        cb->GetHostValueByID(a1, a2, out);
        break;
    case 88:
        if (a3 == 0)
            return kBadAddress;
        cb->QueryHost88(static_cast<bool*>(out));
        break;
    case 89: cb->NotifyHost89(a1); break;
    case 90: cb->NotifyHost90(a1); break;
    case 91: cb->QueryHost91(out); break;
    case 92:
        if (a3 == 0)
            return kBadAddress;
        cb->NotifyHost92(a1, Low32(a2), F64At(a3));
        break;
    case 93: cb->OpenGUIWindow(reinterpret_cast<const char*>(a1), reinterpret_cast<void*>(a2)); break;
    case 94: cb->CloseGUIWindow(reinterpret_cast<const char*>(a1)); break;
    case 95: cb->NotifyHost95(a1); break;
    case 97: cb->NotifyHost97(a1, a2); break;
    case 98: cb->SetGUIWindowTitle(reinterpret_cast<const char*>(a1), reinterpret_cast<const char*>(a2)); break;
    case 99: return cb->NotifyHost99(a1, a2, a3);
    case 100:
        if (a3 == 0)
            return kBadAddress;
        cb->GetHostValue100(static_cast<int32_t*>(out));
        break;
    case 101: cb->NotifyHost101(a1, a2); break;
    case 102:
        if (a2 == 0)
            return kBadAddress;
        cb->NotifyHost102(a1, F64At(a2));
        break;
    case 103:
        if (a3 == 0)
            return kBadAddress;
        cb->GetHostValue103(static_cast<int32_t*>(out));
        break;
    case 104: cb->NotifyHost104(a1); break;
    case 105:
        if (a3 == 0)
            return kBadAddress;
        cb->GetHostValue105(static_cast<int32_t*>(out));
        break;
    case 106:
        if (a2 == 0)
            return kBadAddress;
        cb->NotifyHost106(a1, F64At(a2), a3);
        break;
    case 107: cb->NotifyHost107(a1); break;
    case 108: cb->NotifyHost108(a1); break;
    case 109: {
        if (a1 == 0)
            return kBadAddress;
        int32_t v;
        std::memcpy(&v, reinterpret_cast<const void*>(a1), sizeof v);
        cb->NotifyHost109(v);
        break;
    }
    case 110: cb->NotifyHost110(a1); break;
    case 111: cb->NotifyHost111(a1); break;
    case 112: cb->NotifyHost112(a1, a2); break;
    case 113: cb->NotifyHost113(a1, a2, a3); break;
    case 114: cb->NotifyHost114(a1); break;
    default:
        // 28, 31-33, 53, 54, 58, 60, 77, 96, above 114 and negative: unchanged.
        return cb->CallHost(selector, refcon, a1, a2, a3);
    }
    return 0;
}
