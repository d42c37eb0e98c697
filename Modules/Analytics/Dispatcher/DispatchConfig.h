// How the dispatcher groups, names and retries uploads, and the fixed headers of every upload.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/String.h"

struct DispatchConfig
{
    int32_t format = 1;
    int32_t maxKbytesInGroup = 1;
    int32_t maxNumInGroup = 1;
    int32_t archivedSessionExpirySeconds = 2592000;
    int32_t maxContinuousRequest = 20;
    int32_t maxContinuousRequestTimeoutSeconds = 60;
    core::string headerName = core::string("header");
    core::string commonName = core::string("common");
    core::string eventsName = core::string("events");
    core::string eventsUrl;
    core::string eventsUrlNew;
    std::vector<int32_t> retryIntervals;
};

struct DispatchHeader
{
    core::string name;
    core::string value;
};
