// The analytics client's memory of the installation between runs, and its compact JSON text.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Containers/String.h"

namespace LudexEngine::Analytics
{
    class PersistentValues
    {
    public:
        // "app_info_hash", "app_installed" and "config_etag" back to their defaults.
        void Clear()
        {
            appInfoHash = 0;
            appInstalled = false;
            configEtag.clear();
        }
        // One compact object: "config_etag", "app_info_hash", "app_installed", "engine_ver",
        // "app_ver", "registered_events".
        core::string ToText() const;

        core::string configEtag;
        core::string engineVersion;
        core::string appVersion;
        uint32_t appInfoHash = 0;
        bool appInstalled = false;
        std::map<std::string, uint32_t> registeredEvents;
    };
}
