// Texture streaming's settings: whether it runs, its memory budget and how many renderers it
// visits per frame. Main thread.
#pragma once

#include <cstdint>

class TextureStreamingManager
{
public:
    bool GetActive() const { return m_Active; }
    void SetActive(bool active) { m_Active = active; }
    // The budget is given in megabytes and kept in bytes.
    void SetMemoryBudget(float megabytes);
    uint64_t GetMemoryBudgetBytes() const { return m_MemoryBudgetBytes; }
    int32_t GetRenderersPerFrame() const { return m_RenderersPerFrame; }
    // Taken only while streaming is active.
    void SetRenderersPerFrame(int32_t count);

private:
    bool m_Active = false;
    uint64_t m_MemoryBudgetBytes = 512ull * 1024 * 1024;
    int32_t m_RenderersPerFrame = 512;
};

TextureStreamingManager& GetTextureStreamingManager();
