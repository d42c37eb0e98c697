/*
 * Takes one or two temporary textures from the render buffer pool and gives them back, at the
 * latest in the destructor. The allocated flag guards both directions: a second allocation or a
 * release without one logs an error and changes nothing.
 */
#include "Runtime/Graphics/StereoRenderTexture.h"

#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VR/VRDevice.h"

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        ReleaseTemp();
}

void StereoRenderTexture::AllocateTemp(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        LUDEX_LOG_ERROR("StereoRenderTexture already allocated.");
        return;
    }
    m_Allocated = true;
    IVRDevice& vr = GetVRDevice();
    const bool twoTextures = desc.vrUsage == 1 || (desc.vrUsage == 3 && vr.IsRegistered() && !vr.IsSinglePassStereo());
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTextureDesc first = desc;
    m_Eyes[0] = pool.GetTempBufferFromDesc(first);
    if (twoTextures)
    {
        // A fresh copy, so the second request starts from desc whatever happened to the first.
        RenderTextureDesc second = desc;
        m_Eyes[1] = pool.GetTempBufferFromDesc(second);
    }
    else
    {
        m_Eyes[1] = nullptr;
    }
}

void StereoRenderTexture::ReleaseTemp()
{
    if (!m_Allocated)
    {
        LUDEX_LOG_ERROR("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    RenderBufferManager& pool = GetRenderBufferManager();
    // Iterates by reference so that clearing eye clears the member itself.
    for (RenderTexture*& eye : m_Eyes)
    {
        if (eye != nullptr)
            pool.ReleaseTempBuffer(eye);
        eye = nullptr;
    }
    m_Allocated = false;
}
