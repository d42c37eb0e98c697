/*
 * Keeps an atlas record's flags and system count in step with the systems drawn into it. Each
 * system gives up its share in its destructor, and a GPU update raises the record's flags for the
 * two output textures. The record's textures can be destroyed only after the count has dropped
 * below one.
 */
#include "Runtime/GI/Enlighten/AtlasedSystem.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GI/Enlighten/LudexGPUTexture.h"
#include "Runtime/Logging/LogAssert.h"

void AtlasTextureRecord::Init()
{
    for (int i = 0; i < 3; ++i)
    {
        textures[i] = 0;
        dirty[i].store(false, std::memory_order_relaxed);
        uploaded[i].store(false, std::memory_order_relaxed);
    }
    systemCount.store(1, std::memory_order_seq_cst);
}

void AtlasTextureRecord::Release()
{
    if (systemCount.load(std::memory_order_seq_cst) >= 1)
    {
        LUDEX_LOG_ERROR("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t& id : textures)
    {
        if (Object* texture = id != 0 ? Object::FindInstanceIDInMemory(id, true) : nullptr)
            Object::DestroyObject(texture);
        // A cleared ID makes a repeated release pass over this texture.
        id = 0;
    }
}

AtlasedSystem::~AtlasedSystem()
{
    if (m_AtlasRecord != nullptr)
        m_AtlasRecord->systemCount.fetch_sub(1, std::memory_order_seq_cst);
    if (m_IrradianceTexture != nullptr)
        m_IrradianceTexture->Release();
    if (m_DirectionalityTexture != nullptr)
        m_DirectionalityTexture->Release();
}

bool AtlasedSystem::UpdateGpuTextures()
{
    Enlighten::CpuSystemSolutionSpace* space = GetSolutionSpace();
    if (space == nullptr || !space->IsGpuTextureUpdateRequired())
        return false;
    // The update comes before the flags, whose release stores let a thread that acquires them see
    // what it wrote.
    space->PerformGpuTextureUpdate();
    if (m_AtlasRecord != nullptr)
        for (int output = 0; output < 2; ++output)
        {
            m_AtlasRecord->dirty[output].store(true, std::memory_order_release);
            m_AtlasRecord->uploaded[output].store(space->updated[output] != 0, std::memory_order_release);
        }
    return space->updated[1] != 0;
}
