#pragma once
// A registry of control proxies by control id. The bank never owns a proxy:
// destroying or clearing it leaves every proxy alive, and a copy points to the
// same proxies. No lock; one thread at a time.

#include <cstdint>
#include <map>
#include <vector>

// What the bank reads of a control proxy; it writes neither field.
struct MCControlProxy {
    int32_t m_control_id = 0;
    uint8_t m_flag = 0;  // any nonzero value counts as set
};

class MCControlProxyBank {
public:
    enum : int32_t { kSelectFlagSet = 0, kSelectFlagClear = 1, kSelectAll = 2 };

    MCControlProxyBank() = default;
    MCControlProxyBank(const MCControlProxyBank&) = default;
    MCControlProxyBank& operator=(const MCControlProxyBank&) = default;
    virtual ~MCControlProxyBank() = default;

    // -1 (nothing changes) when the id is present already.
    int32_t AddProxy(MCControlProxy* proxy);
    // -1 when the id is absent.
    int32_t RemoveProxy(int32_t controlId);
    MCControlProxy* FindProxy(int32_t controlId) const;
    bool HasProxy(int32_t controlId) const { return m_proxies.count(controlId) != 0; }
    int32_t ClearProxies();
    // The proxies that mode selects (flag set, flag clear, all; any other mode
    // none), sorted by the ids they carry now. Always 0.
    int32_t GetProxies(int32_t mode, std::vector<MCControlProxy*>& out) const;

private:
    std::map<int32_t, MCControlProxy*> m_proxies;
};
