// What the material's sources share.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/FastPropertyName.h"

inline const char* PropertyNameOf(int32_t id)
{
    FastPropertyName property;
    property.index = id;
    return property.GetName();
}
