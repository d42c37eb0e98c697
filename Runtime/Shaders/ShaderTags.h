// Tag names and values of shaders, subshaders and passes as small ids: dense from 0, compared
// without case; 0 is the invalid id and the id of the empty name.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

namespace ShaderTags
{
    int32_t NameToID(const core::string& name);
    // The first registered spelling; "" for 0 and "<unknown tag>" for an id that names nothing.
    core::string IDToName(int32_t id);

    void StaticInitialize();
    void StaticCleanup();

    // The built-in ids, fixed by registration order.
    extern int32_t kInvalidID;
    extern int32_t kLightModeID;
    extern int32_t kShadowCasterID;
    extern int32_t kShadowCollectorID;
    extern int32_t kVertexID;
    extern int32_t kVertexLMID;
    extern int32_t kVertexLMRGBMID;
    extern int32_t kTrueID;
    extern int32_t kQueueID;
    extern int32_t kRequireOptionsID;
    extern int32_t kForceNoShadowCastingID;
    extern int32_t kIgnoreProjectorID;
    extern int32_t kShadowSupportID;
    extern int32_t kPassFlagsID;
    extern int32_t kRenderTypeID;
    extern int32_t kDisableBatchingID;
    extern int32_t kLodFadingID;
    extern int32_t kRenderPipelineID;

    enum
    {
        kLightModeCount = 15
    };
    // The LightMode value ids by pass type.
    extern int32_t kLightModeValueIDs[kLightModeCount];
}
