/*
 * Answers through the replacement query when one is set, and otherwise by walking the system's
 * list of network interfaces.
 */
#include "Platform/UIKit/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace plat
{
    namespace
    {
        bool (*s_ReachabilityQuery)(uint32_t& flags) = nullptr;

        bool SystemReachabilityFlags(uint32_t& flags)
        {
            ifaddrs* list = nullptr;
            // On failure flags is left untouched and there is no list to free.
            if (getifaddrs(&list) != 0)
                return false;
            flags = 0;
            for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
            {
                if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0)
                    continue;
                // Both bits must be set: an interface that is up but not running does not count.
                if ((entry->ifa_flags & (IFF_UP | IFF_RUNNING)) != (IFF_UP | IFF_RUNNING))
                    continue;
                if (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)
                {
                    flags = kReachabilityReachable;
                    // One match settles the answer, and leaving by break still reaches
                    // freeifaddrs. Without a match the result is true with flags 0: read, but not
                    // reachable.
                    break;
                }
            }
            freeifaddrs(list);
            return true;
        }
    }

    bool GetDefaultRouteReachabilityFlags(uint32_t& flags)
    {
        return s_ReachabilityQuery != nullptr ? s_ReachabilityQuery(flags) : SystemReachabilityFlags(flags);
    }

    void SetReachabilityQuery(bool (*query)(uint32_t& flags))
    {
        s_ReachabilityQuery = query;
    }
}
