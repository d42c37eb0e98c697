#include "Runtime/Camera/SharedLightData.h"

#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"

SharedLightData::SharedLightData(MemLabelId owner) : label(owner), refCount(1)
{
    Precalc();
}

SharedLightData* SharedLightData::Create(MemLabelId owner)
{
    return LUDEX_NEW(SharedLightData, owner)(owner);
}

void SharedLightData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedLightData* self = this;
        LUDEX_DELETE(self, label);
    }
}

void SharedLightData::Precalc()
{
    const double halfAngle = double(m_SpotAngle) * 0.5 * 3.14159265358979323846 / 180.0;
    spotCotangent = float(std::cos(halfAngle) / std::sin(halfAngle));
    spotSecant = float(1.0 / std::cos(halfAngle));
    if (m_Type == kLightRectangle)
        boundingRadius = 0.5f * std::sqrt(m_AreaSize.x * m_AreaSize.x + m_AreaSize.y * m_AreaSize.y) + m_Range;
    else if (m_Type == kLightDisc)
        boundingRadius = 0.5f * m_AreaSize.x + m_Range;
    else
        boundingRadius = 0.0f;
}
