// The "connect" section of the remote configuration as the analytics client reads it, with its
// defaults; a missing document leaves every value here.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/String.h"

struct ConnectConfig
{
    bool enabled = true;
    // Below 0: keep the service's default event version.
    int32_t protocolVersion = -1;
    bool limitUserTracking = false;
    core::string configEndPoint;
    core::string eventsEndPoint;
    core::string eventsNewEndPoint;
    std::vector<int32_t> appRunningTimeoutSeconds = {60, 120, 120, 300, 600, 900};
    int32_t maxKbytesInGroup = 300;
    int32_t maxNumInGroup = 30;
    int32_t archivedSessionExpirySeconds = 2592000;
    int32_t maxContinuousRequest = 20;
    int32_t maxContinuousRequestTimeoutSeconds = 60;
    std::vector<int32_t> dispatchRetrySeconds = {1, 2, 30, 60, 120, 300};
    int32_t maxNumInQueue = 300;
    int32_t maxTimeoutSeconds = 300;
};
