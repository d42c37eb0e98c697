// Network reachability flags of the all-zero IPv4 address (the default route), as the phone's
// reachability query reports them. On Linux: reachable when some interface other than loopback
// is up and running with an IPv4 or IPv6 address; there is no carrier network, so the WWAN flag
// is never set. The query itself can be replaced.
#pragma once

#include <cstdint>

namespace plat
{
    enum ReachabilityFlags : uint32_t
    {
        kReachabilityReachable = 0x2,
        kReachabilityConnectionRequired = 0x4,
        kReachabilityIsWWAN = 0x40000,
    };

    // False when the flags cannot be read.
    bool GetDefaultRouteReachabilityFlags(uint32_t& flags);
    // Replaces the system's reachability query (the interfaces' state); null restores it.
    void SetReachabilityQuery(bool (*query)(uint32_t& flags));
}
