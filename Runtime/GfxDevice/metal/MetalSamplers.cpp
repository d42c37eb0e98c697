// The binding half of the texture store: per-stage texture and sampler slots with dirty ranges,
// the sampler-state cache and the default texture.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"

namespace
{
    // Wrap values outside 1 to 3, including 0, end at repeat, so any byte taken from the texture
    // parameters still gives a valid Metal mode.
    uint64_t SamplerAddressMode(uint8_t wrap)
    {
        if (wrap == 1)
            return mtl::kSamplerAddressModeClampToEdge;
        if (wrap == 2 || wrap == 3)
            return mtl::kSamplerAddressModeMirrorRepeat;
        return mtl::kSamplerAddressModeRepeat;
    }

    // The slots to send: first and count, count 0 when none.
    void SamplerBindingSpan(const MetalBindingRange& range, bool all, int32_t* first, int32_t* count)
    {
        // An encoder that has just been opened holds no bindings, so it needs the whole ever-set
        // range; one that already received the earlier slots needs only the dirty range. Low 3 and
        // high 5 give first 3, count 3; a low of -1 gives count 0.
        const int32_t low = all ? range.everMin : range.dirtyMin;
        const int32_t high = all ? range.everMax : range.dirtyMax;
        *first = low;
        *count = low < 0 ? 0 : high - low + 1;
    }
}

void MetalBindingRange::Widen(int32_t slot)
{
    // A negative minimum marks an empty range, so a negative slot must not get into one.
    if (slot < 0)
        return;
    // The minimum alone says whether the range is empty. The maximum is not read in that state,
    // which is why resetting it to 0 does no harm.
    if (dirtyMin < 0)
        dirtyMin = dirtyMax = slot;
    else
    {
        dirtyMin = std::min(dirtyMin, slot);
        dirtyMax = std::max(dirtyMax, slot);
    }
    // The dirty range already contains the slot, so merging it is enough. Slots 4 and 2 give dirty
    // 2..4 and ever 2..4; after the dirty range is reset, slot 7 gives dirty 7..7 and ever 2..7.
    // Slots inside a range that were not set are sent along with the others.
    if (everMin < 0)
    {
        everMin = dirtyMin;
        everMax = dirtyMax;
    }
    else
    {
        everMin = std::min(everMin, dirtyMin);
        everMax = std::max(everMax, dirtyMax);
    }
}

bool MetalTextureStore::EnsureDefaultTexture()
{
    // Made on first need and then kept. A failed creation leaves the entry empty, so the next call
    // tries again.
    if (m_DefaultEntry.texture)
        return true;
    mtl::Ref<mtl::TextureDescriptor> descriptor = MakeMetalTextureDescriptor(2, kMTLPixelFormatRGBA8Unorm, 4, 4, 1, 1);
    m_DefaultEntry.texture = m_Device.newTextureWithDescriptor(descriptor);
    if (!m_DefaultEntry.texture)
        return false;
    // 4 x 4 texels of 4 bytes are 64 bytes in rows of 16. A new Metal texture has undefined
    // contents, so the zeros have to be written.
    const std::vector<uint8_t> zeros(64, 0);
    mtl::Region region;
    region.width = region.height = 4;
    m_DefaultEntry.texture->replaceRegion(region, 0, 0, zeros.data(), 16, 64);
    m_DefaultEntry.samplerKey = MetalSamplerKey();
    m_DefaultEntry.samplerKey.wrapU = m_DefaultEntry.samplerKey.wrapV = m_DefaultEntry.samplerKey.wrapW = 1;
    return true;
}

// Only records what a stage should use; BindStageTextures sends it to an encoder later. An unknown
// nonzero id falls back to the default texture, while id 0 without a texture returns false and
// leaves the slots as they were.
bool MetalTextureStore::SetTexture(int stage, int textureSlot, int samplerSlot, int mipLevel, TextureID id)
{
    const MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr || !entry->texture)
    {
        if (id == 0 || !EnsureDefaultTexture())
            return false;
        entry = &m_DefaultEntry;
    }
    // Tested after the lookup, so a stage without slots still reports that a texture was found.
    if (stage < 0 || stage >= kStageCount)
        return true;
    if (textureSlot >= 0 && textureSlot < kTextureSlots)
    {
        // A texture written by shaders is bound at one level as a view of that level (a new view
        // each time).
        mtl::Ref<mtl::Texture> bound = entry->texture;
        if (mipLevel >= 0 && (bound->usage() & mtl::kTextureUsageShaderWrite) != 0)
        {
            // The view narrows the mip levels to one but keeps all slices, so a shader can still
            // write to each layer.
            mtl::Range levels, slices;
            levels.location = static_cast<uint64_t>(mipLevel);
            levels.length = 1;
            slices.length = bound->sliceCount();
            bound = bound->newTextureViewWithPixelFormat(bound->pixelFormat(), bound->textureType(), levels, slices);
        }
        // Setting the texture a slot already holds leaves the dirty range alone. A fresh view is a
        // different object, so it marks the slot even when the level is the same as before.
        if (m_Bound[stage][textureSlot] != bound)
        {
            m_Bound[stage][textureSlot] = bound;
            m_TextureRanges[stage].Widen(textureSlot);
        }
    }
    // The null test matters because ResetBindings drops the sampler states but not the keys: with
    // the key test alone, an equal key would leave the slot without a sampler.
    if (samplerSlot >= 0 && samplerSlot < kSamplerSlots &&
        (m_SamplerKeys[stage][samplerSlot] != entry->samplerKey || !m_Samplers[stage][samplerSlot]))
    {
        m_SamplerKeys[stage][samplerSlot] = entry->samplerKey;
        m_Samplers[stage][samplerSlot] = GetSamplerState(entry->samplerKey);
        m_SamplerRanges[stage].Widen(samplerSlot);
    }
    return true;
}

// Sampler states cannot change once made, so textures with equal keys share one.
mtl::Ref<mtl::SamplerState> MetalTextureStore::GetSamplerState(const MetalSamplerKey& key)
{
    auto found = m_SamplerStates.find(key);
    if (found != m_SamplerStates.end())
        return found->second;
    mtl::Ref<mtl::SamplerDescriptor> descriptor = mtl::Make<mtl::SamplerDescriptor>();
    // Filter 0 is nearest throughout, 1 is linear within a level but nearest between levels, and 2
    // is linear in both.
    const uint64_t minMag = key.filter == 0 ? mtl::kSamplerMinMagFilterNearest : mtl::kSamplerMinMagFilterLinear;
    descriptor->setMinFilter(minMag);
    descriptor->setMagFilter(minMag);
    descriptor->setMipFilter(key.filter == 2 ? mtl::kSamplerMipFilterLinear : mtl::kSamplerMipFilterNearest);
    // Metal accepts 1 to 16 here, so 0 keeps the descriptor's default and 32 becomes 16.
    if (key.anisotropy != 0)
        descriptor->setMaxAnisotropy(std::min<uint64_t>(key.anisotropy, 16));
    descriptor->setSAddressMode(SamplerAddressMode(key.wrapU));
    descriptor->setTAddressMode(SamplerAddressMode(key.wrapV));
    descriptor->setRAddressMode(SamplerAddressMode(key.wrapW));
    char label[64];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", key.filter, key.wrapU, key.wrapV, key.wrapW);
    descriptor->setLabel(label);
    mtl::Ref<mtl::SamplerState> state = m_Device.newSamplerStateWithDescriptor(descriptor);
    m_SamplerStates.emplace(key, state);
    return state;
}

// The stage selects the slot tables to read; the kind selects the receiver: 0 compute, 1 vertex, 2
// fragment. The casts below are unchecked, so the encoder must be of the class the kind implies.
void MetalTextureStore::BindStageTextures(int stage, int kind, mtl::CommandEncoder* encoder, bool all)
{
    if (encoder == nullptr || stage < 0 || stage >= kStageCount)
        return;
    int32_t texFirst = -1, texCount = 0, smpFirst = -1, smpCount = 0;
    SamplerBindingSpan(m_TextureRanges[stage], all, &texFirst, &texCount);
    SamplerBindingSpan(m_SamplerRanges[stage], all, &smpFirst, &smpCount);
    if (texCount == 0 && smpCount == 0)
        return;
    mtl::RenderCommandEncoder* render = kind == 0 ? nullptr : static_cast<mtl::RenderCommandEncoder*>(encoder);
    mtl::ComputeCommandEncoder* compute = kind == 0 ? static_cast<mtl::ComputeCommandEncoder*>(encoder) : nullptr;
    // The first slot is -1 when only samplers are to be sent; the clamp keeps the index valid, and
    // the pointer is then not used.
    const mtl::Ref<mtl::Texture>* textures = &m_Bound[stage][std::max(texFirst, 0)];
    if (texCount == 1)
    {
        if (kind == 2)
            render->setFragmentTexture(*textures, texFirst);
        else if (kind == 1)
            render->setVertexTexture(*textures, texFirst);
        else
            compute->setTexture(*textures, texFirst);
    }
    else if (texCount > 1)
    {
        if (kind == 2)
            render->setFragmentTextures(textures, texFirst, texCount);
        else if (kind == 1)
            render->setVertexTextures(textures, texFirst, texCount);
        else
            compute->setTextures(textures, texFirst, texCount);
    }
    const mtl::Ref<mtl::SamplerState>* samplers = &m_Samplers[stage][std::max(smpFirst, 0)];
    // A lone sampler takes the same loop as the one-by-one mode, so the array calls below see at
    // least two.
    if (smpCount == 1 || (smpCount > 1 && m_SamplersOneByOne))
    {
        for (int32_t i = 0; i < smpCount; ++i)
        {
            if (kind == 2)
                render->setFragmentSamplerState(samplers[i], smpFirst + i);
            else if (kind == 1)
                render->setVertexSamplerState(samplers[i], smpFirst + i);
            else
                compute->setSamplerState(samplers[i], smpFirst + i);
        }
    }
    else if (smpCount > 1)
    {
        if (kind == 2)
            render->setFragmentSamplerStates(samplers, smpFirst, smpCount);
        else if (kind == 1)
            render->setVertexSamplerStates(samplers, smpFirst, smpCount);
        else
            compute->setSamplerStates(samplers, smpFirst, smpCount);
    }
    // Dirty marks go only when a stage was sent to its own kind. A compute bind that reads stage 1
    // or 2 leaves them for the render encoder. The ever range stays for the next full bind.
    if (kind == stage)
    {
        m_TextureRanges[stage].dirtyMin = m_SamplerRanges[stage].dirtyMin = -1;
        m_TextureRanges[stage].dirtyMax = m_SamplerRanges[stage].dirtyMax = 0;
    }
}

void MetalTextureStore::BindRenderStageTextures(mtl::RenderCommandEncoder* encoder, bool all)
{
    // Without an encoder both calls return before the dirty ranges are cleared, so the changes are
    // still sent later.
    BindStageTextures(1, 1, encoder, all);
    BindStageTextures(2, 2, encoder, all);
}

void MetalTextureStore::BindComputeStageTextures(mtl::ComputeCommandEncoder* encoder, int stage)
{
    // Sends everything ever set, so nothing depends on what the encoder already holds.
    BindStageTextures(stage, 0, encoder, true);
}

void MetalTextureStore::ResetBindings(int firstStage, int lastStage)
{
    // Both ends are inclusive and clamped, so a range wider than the table is allowed.
    for (int stage = std::max(firstStage, 0); stage <= std::min(lastStage, kStageCount - 1); ++stage)
    {
        for (mtl::Ref<mtl::Texture>& texture : m_Bound[stage])
            texture = nullptr;
        for (mtl::Ref<mtl::SamplerState>& sampler : m_Samplers[stage])
            sampler = nullptr;
        // Clears the ever range as well: even a full bind then sends nothing until SetTexture
        // fills a slot again.
        m_TextureRanges[stage] = MetalBindingRange();
        m_SamplerRanges[stage] = MetalBindingRange();
    }
}

void MetalTextureStore::ClearSamplerCache()
{
    // Slots keep their own references, so bound samplers outlive the cache.
    m_SamplerStates.clear();
}
