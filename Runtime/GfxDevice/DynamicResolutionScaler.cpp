/*
 * Serves one lazily created scaler. Registering, removing and looking up a surface all
 * binary-search the same sorted pointer array, and frame records are filled in turn from the
 * scales and the installed callback. The first Get also passes a record to the device, unless that
 * is the null device.
 */
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Kept outside the instance, so installing a function neither needs nor creates the scaler.
    DynamicResolutionScaler::VSyncCountFunction s_VSyncCount = nullptr;
    RuntimeStatic<DynamicResolutionScaler> s_Scaler(kMemManager, 16, "GfxDevice", "DynamicResolutionScaler");
}

DynamicResolutionScaler::DynamicResolutionScaler(MemLabelId label)
    : m_WidthScale(1.0f), m_HeightScale(1.0f), m_Surfaces(label), m_FrameInfo{}, m_FrameInfoIndex(0)
{
}

DynamicResolutionScaler& DynamicResolutionScaler::Get()
{
    // Sampled before the Get below creates the instance; read afterwards, it would be true every
    // time and the first record would never be sent.
    const bool created = s_Scaler.GetInstance() != nullptr;
    DynamicResolutionScaler& scaler = *s_Scaler.Get();
    if (!created)
    {
        DynamicResolutionFrameInfo* info = scaler.FillFrameTimingInfo();
        if (!IsNullGfxDevice())
            GetGfxDevice().UpdateFrameTimingInfo(info);
    }
    return scaler;
}

bool DynamicResolutionScaler::IsCreated()
{
    return s_Scaler.GetInstance() != nullptr;
}

DynamicResolutionScaler::VSyncCountFunction DynamicResolutionScaler::SetVSyncCountFunction(VSyncCountFunction function)
{
    const VSyncCountFunction previous = s_VSyncCount;
    s_VSyncCount = function;
    return previous;
}

void DynamicResolutionScaler::RegisterSurface(RenderSurfaceBase* surface)
{
    // Finds the first element not below the surface: either the surface itself, so a repeat
    // changes nothing, or the place that keeps the order.
    auto at = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surface);
    if (at == m_Surfaces.end() || *at != surface)
        m_Surfaces.insert(at, surface);
}

bool DynamicResolutionScaler::UnregisterSurface(RenderSurfaceBase* surface, bool /*restore*/)
{
    auto at = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surface);
    if (at == m_Surfaces.end() || *at != surface)
        return false;
    m_Surfaces.erase(at);
    return true;
}

bool DynamicResolutionScaler::IsRegistered(const RenderSurfaceBase* surface) const
{
    return std::binary_search(m_Surfaces.begin(), m_Surfaces.end(), const_cast<RenderSurfaceBase*>(surface));
}

DynamicResolutionFrameInfo* DynamicResolutionScaler::FillFrameTimingInfo()
{
    DynamicResolutionFrameInfo* info = &m_FrameInfo[m_FrameInfoIndex];
    info->widthScale = m_WidthScale;
    info->heightScale = m_HeightScale;
    info->syncInterval = s_VSyncCount ? s_VSyncCount() : 0;
    // Indices run 0, 1, 2, 0, so the third call after this one overwrites this record.
    m_FrameInfoIndex = (m_FrameInfoIndex + 1) % 3;
    return info;
}
