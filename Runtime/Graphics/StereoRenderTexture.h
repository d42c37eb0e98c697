// The eye targets of a VR camera: one temporary render texture shared by both eyes, or one per eye,
// taken from and returned to the temporary pool.
#pragma once

#include "Runtime/Graphics/RenderTexture.h"

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    // Two textures for vrUsage 1, or for vrUsage 3 when a VR device renders the eyes apart.
    void AllocateTemp(const RenderTextureDesc& desc);
    void ReleaseTemp();
    // Forgets the textures without returning them, for a pool that is gone.
    void Abandon()
    {
        m_Eyes[0] = m_Eyes[1] = nullptr;
        m_Allocated = false;
    }
    bool IsEmpty() const { return m_Eyes[0] == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // The eye's texture; the shared one for either eye when there is one texture.
    RenderTexture* GetEye(int eye) const { return m_Eyes[1] != nullptr ? m_Eyes[eye != 0 ? 1 : 0] : m_Eyes[0]; }

private:
    RenderTexture* m_Eyes[2] = {nullptr, nullptr};
    bool m_Allocated = false;
};
