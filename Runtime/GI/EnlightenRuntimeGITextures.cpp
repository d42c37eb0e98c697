/*
 * Builds the key for one system's texture of a given kind and runs a job that creates it. The kind
 * picks which update counter joins the key, so a key changes when its counter moves; kinds outside
 * both groups depend on system and kind alone.
 */
#include "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Utilities/SpookyV2.h"

Hash128 EnlightenRuntimeManager::GetGITextureHash(const Hash128& systemHash, int32_t kind) const
{
    Hash128 key = systemHash;
    // The two halves of the key are both seed and result, so each call chains onto the hash before
    // it.
    SpookyHash::Hash128(&kind, sizeof(kind), &key.u64[0], &key.u64[1]);
    const int32_t* counter = nullptr;
    if (kind == kGITextureTypeAlbedo || kind == kGITextureTypeEmissive)
        counter = &m_AlbedoAppliedCounter;
    else if (kind == kGITextureTypeIrradiance || kind == kGITextureTypeDirectionality ||
        kind == kGITextureTypeInputWorkspace)
        counter = &m_OutputUpdateCounter;
    if (counter != nullptr)
        SpookyHash::Hash128(counter, sizeof(*counter), &key.u64[0], &key.u64[1]);
    return key;
}

Texture2D* EnlightenRuntimeManager::CreateGITexture(const Hash128& systemHash, int32_t kind)
{
    CreateEnlightenRuntimeTextureJob job(*this, kind, GetGITextureHash(systemHash, kind), systemHash);
    return job.Run();
}
