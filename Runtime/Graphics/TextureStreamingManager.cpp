#include "Runtime/Graphics/TextureStreamingManager.h"

void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    m_MemoryBudgetBytes = megabytes > 0.0f ? uint64_t(double(megabytes) * 1024.0 * 1024.0) : 0;
}

void TextureStreamingManager::SetRenderersPerFrame(int32_t count)
{
    if (m_Active)
        m_RenderersPerFrame = count;
}

TextureStreamingManager& GetTextureStreamingManager()
{
    static TextureStreamingManager s_TextureStreamingManager;
    return s_TextureStreamingManager;
}
