// The scale factors that render surfaces marked for dynamic resolution follow, the set of such
// surfaces, and the ring of frame-timing records handed to the device.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

struct RenderSurfaceBase;

struct DynamicResolutionFrameInfo
{
    float widthScale;
    float heightScale;
    int32_t syncInterval;
};

class DynamicResolutionScaler
{
public:
    explicit DynamicResolutionScaler(MemLabelId label);

    // The instance, created on first use (which also hands the device its first frame record).
    static DynamicResolutionScaler& Get();
    static void EnsureCreated() { Get(); }
    static bool IsCreated();
    // The vertical-sync count of the quality level in force; the quality settings install it. Answers
    // the function it replaces.
    typedef int (*VSyncCountFunction)();
    static VSyncCountFunction SetVSyncCountFunction(VSyncCountFunction function);

    // Inserts the surface once; the set stays sorted by address.
    void RegisterSurface(RenderSurfaceBase* surface);
    // Removes the surface; answers whether it was registered.
    bool UnregisterSurface(RenderSurfaceBase* surface, bool restore = false);
    bool IsRegistered(const RenderSurfaceBase* surface) const;
    size_t GetRegisteredCount() const { return m_Surfaces.size(); }

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }

    // Writes the current scales and vertical-sync count into the next ring record and returns it;
    // the ring of three keeps the record handed out valid while the next one is written.
    DynamicResolutionFrameInfo* FillFrameTimingInfo();

private:
    float m_WidthScale;
    float m_HeightScale;
    dynamic_array<RenderSurfaceBase*> m_Surfaces;
    DynamicResolutionFrameInfo m_FrameInfo[3];
    int32_t m_FrameInfoIndex;
};
