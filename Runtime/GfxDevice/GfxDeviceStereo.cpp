// The device's stereo operations: they forward to its stereo state.
#include "Runtime/GfxDevice/GfxDevice.h"

void GfxDevice::UpdateStereoViewProjectionMatrix(StereoscopicEye eye)
{
    m_StereoSupport.UpdateStereoViewProjectionMatrix(eye);
}

void GfxDevice::SetStereoMatrix(StereoscopicEye eye, int kind, const Matrix4x4f& matrix)
{
    m_StereoSupport.SetStereoMatrix(eye, kind, matrix);
}

void GfxDevice::GetStereoMatrix(StereoscopicEye eye, int kind, Matrix4x4f& outMatrix) const
{
    m_StereoSupport.GetStereoMatrix(eye, kind, outMatrix);
}

void GfxDevice::SetStereoViewport(StereoscopicEye eye, const RectInt& rect)
{
    m_StereoSupport.SetStereoViewport(eye, rect);
}

void GfxDevice::SetStereoScissorRects(const RectInt* rects)
{
    m_StereoSupport.SetStereoScissorRects(rects);
}

void GfxDevice::PushStereoState()
{
    m_StereoSupport.PushStereoState();
}

void GfxDevice::PopStereoState()
{
    m_StereoSupport.PopStereoState();
}

void GfxDevice::SetSinglePassStereo(int mode)
{
    m_StereoSupport.SetSinglePassStereo(mode);
}

namespace
{
    // The one set of hooks lives in a function-local static, so it is constructed on first use and
    // is ready even for a caller that runs during static initialisation.
    VREyeSurfaceHooks& EyeSurfaceHooks()
    {
        static VREyeSurfaceHooks hooks;
        return hooks;
    }
}

// Hands out a reference to the shared set, not a copy, so a caller that keeps it sees later
// replacements.
const VREyeSurfaceHooks& GetVREyeSurfaceHooks()
{
    return EyeSurfaceHooks();
}

void SetVREyeSurfaceHooks(const VREyeSurfaceHooks& hooks)
{
    // Assigns the whole set at once: a hook the caller left at its default replaces the one stored
    // before.
    EyeSurfaceHooks() = hooks;
}
