// Adding, finding, removing and listing the control proxies of the bank.

#include "hosting/MCControlProxyBank.h"

#include <algorithm>

int32_t MCControlProxyBank::AddProxy(MCControlProxy* proxy)
{
    if (proxy == nullptr)
        return -1;
    // Keyed by the id the proxy carries now. If m_control_id changes later the key stays, so
    // FindProxy and RemoveProxy still need the old id.
    return m_proxies.emplace(proxy->m_control_id, proxy).second ? 0 : -1;
}

int32_t MCControlProxyBank::RemoveProxy(int32_t controlId) { return m_proxies.erase(controlId) != 0 ? 0 : -1; }

MCControlProxy* MCControlProxyBank::FindProxy(int32_t controlId) const
{
    const auto found = m_proxies.find(controlId);
    return found == m_proxies.end() ? nullptr : found->second;
}

int32_t MCControlProxyBank::ClearProxies()
{
    m_proxies.clear();
    return 0;
}

int32_t MCControlProxyBank::GetProxies(int32_t mode, std::vector<MCControlProxy*>& out) const
{
    out.clear();
    for (const auto& [id, proxy] : m_proxies) {
        const bool set = proxy->m_flag != 0;
        // A mode outside the three constants matches no branch and leaves out empty.
        if (mode == kSelectAll || (mode == kSelectFlagSet && set) || (mode == kSelectFlagClear && !set))
            out.push_back(proxy);
    }
    // A proxy's id may have changed since it was added.
    std::stable_sort(out.begin(), out.end(), [](const MCControlProxy* a, const MCControlProxy* b) {
        // Proxies that now share an id keep the order of their map keys, because the sort is
        // stable.
        return a->m_control_id < b->m_control_id;
    });
    return 0;
}
