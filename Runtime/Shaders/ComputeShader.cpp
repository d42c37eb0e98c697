/*
 * Loads stored compute shader variants, builds device programs for the one matching the current
 * renderer, and dispatches its kernels. Setters write values into one CPU-side constant block and
 * resources into per-kernel slots, and an explicit set takes that name out of the fallback maps.
 * Before a dispatch the remaining names are filled from a property sheet, the slots are validated,
 * and constant data goes to the device with a mask of changed buffers. Kernel records and the
 * active variant's kernel descriptions are parallel arrays, so both must come from the same
 * variant and be rebuilt together.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Word.h"

LUDEX_IMPLEMENT_CLASS(ComputeShader, NamedObject, 72, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

// ---- stored form

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(generatedName, "generatedName");
    transfer.Transfer(bindPoint, "bindPoint");
    transfer.Transfer(samplerBindPoint, "samplerBindPoint");
    transfer.Transfer(texDimension, "texDimension");
}

template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cbs, "cbs");
    // The Align calls after the arrays are part of the stored layout. Adding or dropping one
    // shifts the fields that are read after it in binary data.
    transfer.Align();
    transfer.Transfer(textures, "textures");
    transfer.Align();
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Align();
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Align();
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Align();
    transfer.Transfer(code, "code");
    transfer.Align();
    transfer.Transfer(threadGroupSize, "threadGroupSize");
    transfer.Align();
}

template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
    transfer.Align();
}

template<class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    transfer.Transfer(kernels, "kernels");
    transfer.Align();
    transfer.Transfer(constantBuffers, "constantBuffers");
    transfer.Align();
    transfer.Transfer(resourcesResolved, "resourcesResolved");
    transfer.Align();
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Variants, "variants");
    transfer.Align();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ComputeShader)

// ---- object

ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Variants(kMemShader)
    , m_Kernels(kMemShader)
    , m_ConstantBlock(kMemShader)
    , m_ResourceFallbacks(kMemShader)
{
}

ComputeShader::~ComputeShader()
{
    // Only CPU-side records are freed here. The device programs they point to are released earlier
    // by WillDestroy, which still needs the records to find them.
    DestroyRuntimeData();
}

void ComputeShader::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Device objects must go before the runtime data, because DestroyGPUPrograms walks m_Kernels
    // and m_CBCount and DestroyRuntimeData empties both. In the other order the programs and
    // constant buffers would leak on a reload.
    DestroyGPUPrograms();
    DestroyRuntimeData();
    CreateGPUPrograms();
}

void ComputeShader::WillDestroy()
{
    DestroyGPUPrograms();
    Super::WillDestroy();
}

namespace
{
    bool IsComputeOpenGLFamily(int renderer)
    {
        return renderer == kComputeRendererGLES20 || renderer == kComputeRendererGLES3 ||
            renderer == kComputeRendererGLCore;
    }

    bool IsMemorylessTexture(const Texture& texture)
    {
        return texture.Is<RenderTexture>() && static_cast<const RenderTexture&>(texture).IsMemoryless();
    }

    const char* ComputePropertyName(const FastPropertyName& name)
    {
        // An id without text yields an empty string, so the result can go straight into a %s
        // format or strstr.
        const char* text = name.GetName();
        return text != nullptr ? text : "";
    }
}

ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int renderer, int level)
{
    // Closest-level matching is used only when the caller asks for the current renderer and that
    // renderer is of the OpenGL family. A request that names a renderer outright has to match the
    // level exactly within that family.
    bool fallback = false;
    int familyLow = 1, familyHigh = 5;
    if (renderer == kComputeRendererCurrent)
    {
        renderer = int(GetGfxDevice().GetRenderer());
        if (IsComputeOpenGLFamily(renderer))
        {
            level = GetComputeShaderLevel();
            fallback = true;
            // Levels 1 to 5 and 6 to 13 form two separate families, and a fallback stays inside
            // its own. A device at level 7 can take a level 6 variant but not a level 5 one.
            if (level < 1 || level > 5)
            {
                familyLow = 6;
                familyHigh = 13;
            }
        }
    }
    int found = -1;
    for (size_t i = 0; i < m_Variants.size(); ++i)
    {
        const ComputeShaderVariant& variant = m_Variants[i];
        if (variant.targetRenderer != renderer)
            continue;
        // Outside the OpenGL family the level plays no part, so the first variant for the renderer
        // wins. Inside it, an exact level match ends the search at once.
        if (!IsComputeOpenGLFamily(renderer) || variant.targetLevel == level)
            return m_Variants[i];
        const int candidate = variant.targetLevel;
        // Keeps the highest level below the wanted one. With stored levels 1, 3 and 5 and a device
        // at level 4, the search passes over 5 and settles on 3.
        if (fallback && candidate >= familyLow && candidate <= familyHigh && candidate < level &&
            (found < 0 || candidate > m_Variants[size_t(found)].targetLevel))
            found = int(i);
    }
    if (found >= 0)
        return m_Variants[size_t(found)];
    // With no match, an empty variant is appended, so callers get a valid reference with zero
    // kernels, and a repeated call finds this entry instead of adding another. The push_back may
    // move the array, which invalidates references and pointers into m_Variants taken earlier.
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(empty);
    return m_Variants.back();
}

void ComputeShader::InitKernelRecord(KernelRecord& record, const ComputeShaderKernel& kernel,
    ResourceFallbackMap& fallback)
{
    const char* shaderName = GetName();
    const char* kernelName = ComputePropertyName(kernel.name);
    // The record's slot arrays have fixed sizes, so a longer list is reported and cut to the
    // limit. Entries past the limit get no slot and are not bound.
    auto clamp = [&](size_t count, int limit, const char* what) {
        if (count > size_t(limit))
            LUDEX_LOG_ERROR("There are more %s (%d) than the maximum supported (%d) in ComputeShader '%s' kernel '%s'.",
                what, int(count), limit, shaderName, kernelName);
        return int(std::min(count, size_t(limit)));
    };
    const ComputeShaderVariant& variant = *ActiveVariant();
    const int cbCount = clamp(kernel.cbs.size(), kComputeMaxConstantBuffers, "constant buffers");
    for (int i = 0; i < cbCount; ++i)
    {
        // Bind points are stored by the buffer's position in the variant, not in the kernel. If
        // the variant lists A and B and the kernel binds only B at 3, the record holds -1 for A
        // and 3 for B. Matching is by name, and a kernel buffer the variant does not list is
        // ignored.
        for (size_t v = 0; v < variant.constantBuffers.size() && v < size_t(kComputeMaxConstantBuffers); ++v)
        {
            if (variant.constantBuffers[v].name == kernel.cbs[size_t(i)].name)
            {
                record.cbBindPoints[v] = kernel.cbs[size_t(i)].bindPoint;
                break;
            }
        }
    }
    record.textureCount = clamp(kernel.textures.size(), kComputeMaxTextures, "textures");
    for (int i = 0; i < record.textureCount; ++i)
    {
        const ComputeShaderResource& texture = kernel.textures[size_t(i)];
        record.textures[i] = ComputeTextureSlot{texture.bindPoint, texture.samplerBindPoint, 0, 2};
        record.textureDimensions[i] = texture.texDimension;
        // Each resource starts out as a fallback, to be looked up in the property sheet at
        // dispatch. The entry disappears once the resource is set explicitly for this kernel.
        fallback[texture.name.index] = kFallbackTexture;
    }
    record.samplerCount = clamp(kernel.builtinSamplers.size(), kComputeMaxBuiltinSamplers, "texture samplers");
    for (int i = 0; i < record.samplerCount; ++i)
        record.samplers[i] = ComputeBuiltinSamplerSlot{kernel.builtinSamplers[size_t(i)].sampler,
            kernel.builtinSamplers[size_t(i)].bindPoint};
    record.bufferCount = clamp(kernel.inBuffers.size(), kComputeMaxBuffers, "buffers");
    for (int i = 0; i < record.bufferCount; ++i)
    {
        const ComputeShaderResource& buffer = kernel.inBuffers[size_t(i)];
        record.buffers[i] = ComputeBufferSlot{buffer.bindPoint, buffer.detail, 0};
        fallback[buffer.name.index] = kFallbackBuffer;
    }
    record.uavCount = clamp(kernel.outBuffers.size(), kComputeMaxUAVs, "uavs");
    for (int i = 0; i < record.uavCount; ++i)
    {
        const ComputeShaderResource& uav = kernel.outBuffers[size_t(i)];
        // The flag bit in a bind point marks an output slot as holding a texture. Slots start with
        // it cleared, as buffers; SetTextureParam sets it and SetBufferParam clears it again.
        record.uavs[i] = ComputeUAVSlot{uint32_t(uav.bindPoint) & ~kComputeBindPointFlag, uav.detail, 0, 0, 2, 0};
        record.uavDimensions[i] = uav.texDimension;
        // Outputs are registered as buffer fallbacks only, so an output texture is not picked up
        // from the sheet and has to be set through SetTextureParam.
        fallback[uav.name.index] = kFallbackBuffer;
    }
}

// A device that reflects its programs gives the variant's constant buffers.
void ComputeShader::TakeReflection(ComputeShaderVariant& variant, ComputeProgramReflection& reflection)
{
    if (!reflection.reflected)
        return;
    for (const ComputeConstantBufferInfo& info : reflection.constantBuffers)
    {
        const FastPropertyName name(info.name.c_str());
        bool known = false;
        // This runs once per kernel on the same variant. A buffer shared by several kernels is
        // added by the first one that reports it and skipped afterwards, so the first reported
        // layout is the one kept.
        for (const ComputeShaderCB& cb : variant.constantBuffers)
            known = known || cb.name == name;
        if (known)
            continue;
        ComputeShaderCB cb;
        cb.name = name;
        cb.byteSize = info.byteSize;
        for (const ComputeConstantBufferParamInfo& p : info.params)
        {
            ComputeShaderParam param;
            param.name = FastPropertyName(p.name.c_str());
            param.type = p.type;
            param.offset = p.offset;
            param.arraySize = p.arraySize;
            param.rowCount = p.rowCount;
            param.colCount = p.colCount;
            cb.params.push_back(param);
        }
        variant.constantBuffers.push_back(cb);
    }
}

namespace
{
    ComputeShaderResource* FindComputeResource(dynamic_array<ComputeShaderResource>& list, int32_t nameID)
    {
        for (ComputeShaderResource& resource : list)
            if (resource.name.index == nameID)
                return &resource;
        return nullptr;
    }

    const ComputeProgramResource* FindProgramResource(const dynamic_array<ComputeProgramResource>& list, int32_t nameID)
    {
        for (const ComputeProgramResource& resource : list)
            if (resource.nameID == nameID)
                return &resource;
        return nullptr;
    }

    // The name a texture has in the program's code.
    int32_t ShaderSideName(const ComputeShaderResource& texture)
    {
        const FastPropertyName& generated = texture.generatedName;
        // The generated name is used when it is present and not empty; otherwise the code is taken
        // to use the texture's own name.
        return generated.IsValid() && generated.GetName()[0] != '\0' ? generated.index : texture.name.index;
    }

    ComputeShaderResource ResourceOfProgram(const ComputeProgramResource& from)
    {
        ComputeShaderResource resource;
        resource.name.index = from.nameID;
        resource.bindPoint = from.bindPoint;
        resource.texDimension = from.dimension;
        return resource;
    }

    // The kernel's resources as the device's program has them. Resolved resources
    // take the program's bindings (a texture keeps the upper half of its stored binding) and a texture
    // the program does not use is dropped; unresolved ones are the program's own.
    void ApplyProgramResources(ComputeShaderKernel& kernel, const ComputeProgramReflection& reflection, bool resolved)
    {
        // A first component of zero means the device reported no group size, and the stored one
        // stays.
        if (reflection.threadGroupSize[0] != 0)
            std::copy(reflection.threadGroupSize, reflection.threadGroupSize + 3, kernel.threadGroupSize.values);
        // The program's uniform blocks at the bindings it declares.
        kernel.cbs.clear();
        for (const ComputeConstantBufferInfo& info : reflection.constantBuffers)
        {
            ComputeShaderResource cb;
            cb.name = FastPropertyName(info.name.c_str());
            cb.bindPoint = info.bindPoint;
            kernel.cbs.push_back(cb);
        }
        if (!resolved)
        {
            kernel.textures.clear();
            kernel.inBuffers.clear();
            kernel.outBuffers.clear();
            for (const ComputeProgramResource& texture : reflection.textures)
            {
                kernel.textures.push_back(ResourceOfProgram(texture));
                kernel.textures.back().samplerBindPoint = -1;
            }
            for (const ComputeProgramResource& buffer : reflection.buffers)
                kernel.inBuffers.push_back(ResourceOfProgram(buffer));
            for (const ComputeProgramResource& image : reflection.images)
                kernel.outBuffers.push_back(ResourceOfProgram(image));
            return;
        }
        for (const ComputeProgramResource& buffer : reflection.buffers)
        {
            // The program reports its buffers in one list, while the kernel splits them into
            // inputs and outputs, so both are searched, inputs first. A buffer found in neither is
            // ignored.
            ComputeShaderResource* entry = FindComputeResource(kernel.inBuffers, buffer.nameID);
            if (entry == nullptr)
                entry = FindComputeResource(kernel.outBuffers, buffer.nameID);
            if (entry != nullptr)
                entry->bindPoint = buffer.bindPoint;
        }
        // Walking from the end lets an entry be erased without shifting those still to be visited.
        for (size_t i = kernel.textures.size(); i-- > 0;)
        {
            ComputeShaderResource& texture = kernel.textures[i];
            const ComputeProgramResource* used = FindProgramResource(reflection.textures, ShaderSideName(texture));
            if (used == nullptr)
            {
                kernel.textures.erase(kernel.textures.begin() + i);
                continue;
            }
            // Only the low 16 bits are replaced. A stored binding of 0x00030001 with a program
            // binding of 5 becomes 0x00030005.
            texture.bindPoint = int32_t(
                (uint32_t(texture.bindPoint) & 0xFFFF0000u) | (uint32_t(used->bindPoint) & 0xFFFFu));
        }
        for (const ComputeProgramResource& image : reflection.images)
            if (ComputeShaderResource* entry = FindComputeResource(kernel.outBuffers, image.nameID))
                entry->bindPoint = image.bindPoint;
    }
}

void ComputeShader::CreateGPUPrograms()
{
    GfxDevice& device = GetGfxDevice();
    // The level argument of 0 has no effect: for the current renderer the OpenGL family asks the
    // device for its level, and other renderers ignore it.
    ComputeShaderVariant& chosen = GetCompatibleVariant(kComputeRendererCurrent, 0);
    // The choice is kept as an index, which stays correct when m_Variants is reallocated, as a
    // pointer would not.
    m_ActiveVariant = int(&chosen - m_Variants.data());
    ComputeShaderVariant& variant = m_Variants[size_t(m_ActiveVariant)];
    // The OpenGL family's constant buffers come from the device's reflection of its programs; a
    // device that cannot reflect them (the threaded client's) keeps the stored ones.
    dynamic_array<ComputeShaderCB> stored(kMemTempAlloc);
    if (IsComputeOpenGLFamily(variant.targetRenderer))
    {
        // The list has to be emptied before the kernels are reflected, because TakeReflection
        // skips names it already finds there and the stored sizes would win over the reflected
        // ones.
        stored = variant.constantBuffers;
        variant.constantBuffers.clear();
    }
    bool reflected = false;

    // The new pointers hold garbage until the loop below assigns them, so each index must receive
    // a record.
    m_Kernels.resize_uninitialized(variant.kernels.size());
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        KernelRecord* record = LUDEX_NEW(KernelRecord, kMemShader)();
        // A bind point of -1 says the kernel does not use that constant buffer. Later code tests
        // only the sign.
        std::fill(record->cbBindPoints, record->cbBindPoints + kComputeMaxConstantBuffers, -1);
        m_Kernels[k] = record;
        ComputeShaderKernel& kernel = variant.kernels[k];
        const core::string programName = FormatString("%s.%s", GetName(), ComputePropertyName(kernel.name));
        // A kernel without code gets a record but no program, which keeps the kernel indices
        // aligned. PrepareDispatch refuses such a kernel with an error.
        if (!kernel.code.empty())
            record->program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size(), programName.c_str());
        ComputeProgramReflection reflection;
        reflection.resourcesResolved = variant.resourcesResolved;
        if (record->program != nullptr)
            ResolveComputeProgramResources(record->program, reflection);
        TakeReflection(variant, reflection);
        if (reflection.reflected)
            ApplyProgramResources(kernel, reflection, variant.resourcesResolved);
        // One reflected kernel is enough to keep the reflected buffers. The stored list comes back
        // only when no kernel could be reflected.
        reflected = reflected || reflection.reflected;
        record->uniforms.assign(reflection.uniforms.begin(), reflection.uniforms.end());
    }
    if (!reflected && !stored.empty())
        variant.constantBuffers = stored;
    // Bind points and fallbacks once the constant buffers are known.
    m_ResourceFallbacks.clear();
    // This needs a second pass over the kernels, since a later kernel may still add constant
    // buffers to the variant and the bind points are indexed by that list.
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        ResourceFallbackMap fallback;
        InitKernelRecord(*m_Kernels[k], variant.kernels[k], fallback);
        m_ResourceFallbacks.push_back(fallback);
    }

    m_CBCount = int(std::min(variant.constantBuffers.size(), size_t(kComputeMaxConstantBuffers)));
    m_ConstantTotalSize = 0;
    uint32_t sizes[kComputeMaxConstantBuffers] = {};
    for (int i = 0; i < m_CBCount; ++i)
    {
        // The buffers lie back to back in one block, without padding between them. Sizes 64 and 16
        // give offsets 0 and 64 and a total of 80.
        m_CBOffsets[i] = m_ConstantTotalSize;
        // A stored size beyond what a device binds is refused rather than allocated.
        const int32_t maxSize = GetGraphicsCaps().maxConstantBufferSize > 0
            ? GetGraphicsCaps().maxConstantBufferSize
            : kComputeMaxConstantBufferSize;
        const int32_t byteSize = variant.constantBuffers[size_t(i)].byteSize;
        // A negative or oversized buffer is kept with size 0, so the indices of the others do not
        // move. SetValueParam then finds its parameters out of range and writes nothing.
        m_CBSizes[i] = byteSize >= 0 && byteSize <= maxSize ? byteSize : 0;
        if (m_CBSizes[i] != byteSize)
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Constant buffer '%s' of ComputeShader '%s' has a size of %d bytes; at most %d are supported.",
                ComputePropertyName(variant.constantBuffers[size_t(i)].name), GetName(), int(byteSize), int(maxSize));
        sizes[i] = uint32_t(m_CBSizes[i]);
        m_ConstantTotalSize += m_CBSizes[i];
        // Each buffer starts dirty, so its zeroed contents are uploaded even if no value is ever
        // set. The mask has one bit per buffer, which limits kComputeMaxConstantBuffers to 32.
        m_DirtyMask |= 1u << i;
    }
    m_ConstantBlock.resize_initialized(size_t(m_ConstantTotalSize), uint8_t(0));
    if (m_CBCount > 0)
        device.CreateComputeConstantBuffers(m_CBCount, sizes, m_CBHandles);

    for (int i = 0; i < m_CBCount; ++i)
    {
        for (const ComputeShaderParam& param : variant.constantBuffers[size_t(i)].params)
        {
            // When two buffers declare the same name, the first one owns the fallback. This agrees
            // with SetValueParam, which also writes only the first match.
            if (m_ParamFallbacks.count(param.name.index) != 0)
                continue;
            // The column count is tested first. One column is a float, one row with several
            // columns a vector, and anything else a matrix; 1 row by 4 columns is a vector and 4
            // by 4 a matrix.
            const int kind = param.colCount == 1 ? kFallbackFloat
                : param.rowCount == 1
                ? kFallbackVector
                : kFallbackMatrix;
            m_ParamFallbacks[param.name.index] = ParamFallback{kind, param.arraySize > 1 ? param.arraySize : 1, i};
        }
    }
}

void ComputeShader::DestroyGPUPrograms()
{
    GfxDevice* device = &GetGfxDevice();
    for (KernelRecord* record : m_Kernels)
    {
        if (record != nullptr && record->program != nullptr && device != nullptr)
            device->DestroyComputeProgram(record->program);
        if (record != nullptr)
        {
            // The records stay allocated until DestroyRuntimeData runs, so the pointer is cleared
            // to keep a second call from destroying the same program again. The uniform locations
            // belong to that program and go with it.
            record->program = nullptr;
            record->uniforms.clear();
        }
    }
    if (m_CBCount > 0 && device != nullptr)
        device->DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
    std::fill(m_CBHandles, m_CBHandles + kComputeMaxConstantBuffers, ConstantBufferHandle(0));
}

void ComputeShader::DestroyRuntimeData()
{
    for (KernelRecord* record : m_Kernels)
        LUDEX_DELETE(record, kMemShader);
    m_Kernels.clear();
    m_ConstantBlock.clear();
    m_ConstantTotalSize = 0;
    m_DirtyMask = 0;
    m_CBCount = 0;
    m_ParamFallbacks.clear();
    m_ResourceFallbacks.clear();
}

int ComputeShader::FindKernel(int32_t nameID) const
{
    // The position in the active variant is the index that the other methods take as their kernel
    // argument. A miss logs an error and returns -1, which those methods reject as out of range.
    if (const ComputeShaderVariant* variant = ActiveVariant())
    {
        for (size_t k = 0; k < variant->kernels.size(); ++k)
        {
            if (variant->kernels[k].name.index == nameID)
                return int(k);
        }
    }
    FastPropertyName name;
    name.index = nameID;
    LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Kernel '%s' not found", ComputePropertyName(name));
    return -1;
}

const ComputeThreadGroupSize* ComputeShader::GetKernelThreadGroupSize(int kernel) const
{
    const ComputeShaderVariant* variant = ActiveVariant();
    if (variant == nullptr || kernel < 0 || size_t(kernel) >= variant->kernels.size())
        return nullptr;
    // The pointer refers into the stored variant, so it must not be kept across a reload or a
    // change to m_Variants.
    return &variant->kernels[size_t(kernel)].threadGroupSize;
}

// ---- values and resources

bool ComputeShader::SetValueParam(int32_t nameID, size_t length, const void* data, bool fromSheet)
{
    // A value set explicitly stops being a fallback, so property sheets no longer overwrite it at
    // dispatch. A value that comes from a sheet keeps its entry and is refreshed at the next
    // dispatch.
    if (!fromSheet)
        m_ParamFallbacks.erase(nameID);
    const ComputeShaderVariant* variant = ActiveVariant();
    for (int i = 0; variant != nullptr && i < m_CBCount; ++i)
    {
        for (const ComputeShaderParam& param : variant->constantBuffers[size_t(i)].params)
        {
            if (param.name.index != nameID)
                continue;
            uint8_t converted[4];
            const void* source = data;
            // Sheet values are floats, while parameter types 1, 4 and 5 are written as integers,
            // so the number is converted rather than its bits copied. A sheet value of 3.7 is
            // stored as the integer 3. Explicit calls are copied unchanged and must already have
            // the right type.
            if (fromSheet && length >= 4 && (param.type == 1 || param.type == 4 || param.type == 5))
            {
                float value;
                std::memcpy(&value, data, 4);
                if (param.type == 5)
                {
                    // Converting a float outside the integer's range is undefined in C++, hence
                    // the limits: 4294967040 and 2147483520 are the largest floats below 2^32 and
                    // 2^31. For the unsigned type, negative values and NaN become 0.
                    const uint32_t u = value > 0.0f ? uint32_t(std::min(value, 4294967040.0f)) : 0u;
                    std::memcpy(converted, &u, 4);
                }
                else
                {
                    const int32_t s = int32_t(std::max(std::min(value, 2147483520.0f), -2147483648.0f));
                    std::memcpy(converted, &s, 4);
                }
                source = converted;
                length = 4;
            }
            size_t size;
            // Matrices take 16 bytes per column and arrays 16 bytes per element, while a single
            // vector or scalar is packed. A 4 by 4 matrix takes 64 bytes, a float array of 3 takes
            // 48, and a lone three-component vector 12.
            if (param.rowCount > 1)
                size = size_t(param.colCount) * 16 * (param.arraySize >= 1 ? size_t(param.arraySize) : 1);
            else if (param.arraySize >= 1)
                size = size_t(param.arraySize) * 16;
            else
                size = size_t(param.colCount) * 4;
            // The caller may pass less than the parameter holds; the rest then keeps its earlier
            // contents. Extra input is cut off.
            size = std::min(size, length);
            // Never past the buffer, whatever the stored layout says.
            if (param.offset < 0 || size_t(param.offset) >= size_t(m_CBSizes[i]))
                return true;
            // A parameter that starts inside the buffer but runs over its end is shortened. With
            // 16 bytes at offset 56 of a 64-byte buffer, only 8 are written, so the next buffer in
            // the shared block is untouched.
            size = std::min(size, size_t(m_CBSizes[i]) - size_t(param.offset));
            uint8_t* target = m_ConstantBlock.data() + m_CBOffsets[i] + param.offset;
            // A buffer that is already dirty will be uploaded anyway, so the comparison is
            // skipped. For a clean one it avoids an upload when the same value is set again.
            if ((m_DirtyMask & (1u << i)) != 0)
                std::memcpy(target, source, size);
            else if (std::memcmp(target, source, size) != 0)
            {
                std::memcpy(target, source, size);
                m_DirtyMask |= 1u << i;
            }
            return true;
        }
    }
    // A name found in no constant buffer is treated as a loose uniform and sent at once to each
    // kernel program that declares it. Nothing is kept on the CPU side, and an unknown name still
    // returns true.
    GfxDevice& device = GetGfxDevice();
    for (KernelRecord* record : m_Kernels)
    {
        for (const ComputeUniformBinding& binding : record->uniforms)
        {
            if (binding.propertyID == nameID && record->program != nullptr)
                device.SetComputeUniform(record->program, binding.location, data, length);
        }
    }
    return true;
}

bool ComputeShader::SetTextureParam(int kernel, int32_t nameID, TextureID texture, int dimension, int mip,
    bool fromSheet, bool rejectUAV)
{
    if (kernel < 0 || kernel >= GetKernelCount())
        return false;
    // Fallbacks are tracked per kernel, so setting a texture for one kernel leaves the others
    // reading theirs from the sheet.
    if (!fromSheet)
        m_ResourceFallbacks[size_t(kernel)].erase(nameID);
    // A memoryless render texture has no memory to read or write: it is never bound.
    if (texture != 0 && Texture::TestTextureByID(texture, &IsMemorylessTexture))
        return true;
    KernelRecord& record = *m_Kernels[size_t(kernel)];
    const ComputeShaderKernel& description = ActiveVariant()->kernels[size_t(kernel)];
    // The loop has no early exit, so each entry with this name gets the texture. The outputs below
    // stop at the first match.
    for (int i = 0; i < record.textureCount; ++i)
    {
        if (description.textures[size_t(i)].name.index == nameID)
        {
            record.textures[i].textureID = texture;
            record.textures[i].dimension = dimension;
        }
    }
    for (int i = 0; i < record.uavCount; ++i)
    {
        if (description.outBuffers[size_t(i)].name.index != nameID)
            continue;
        // The refusal applies only when the name really is an output of the kernel; a texture that
        // is just sampled passes whatever the flag says.
        if (rejectUAV)
        {
            LUDEX_LOG_ERROR(
                "Attempting to bind Texture ID %d as UAV, the texture wasn't created with the UAV usage flag set!",
                int(texture));
            return false;
        }
        record.uavs[i].textureID = texture;
        // With the flag set, validation checks the texture id of this slot and disregards any
        // buffer id left from an earlier call.
        record.uavs[i].bindPoint |= kComputeBindPointFlag;
        record.uavs[i].dimension = dimension;
        record.uavs[i].mip = uint8_t(mip);
        break;
    }
    return true;
}

bool ComputeShader::SetBufferParam(int kernel, int32_t nameID, uint32_t bufferID, bool fromSheet)
{
    if (kernel < 0 || kernel >= GetKernelCount())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Kernel index (%i) out of range", kernel);
        return false;
    }
    if (!fromSheet)
        m_ResourceFallbacks[size_t(kernel)].erase(nameID);
    KernelRecord& record = *m_Kernels[size_t(kernel)];
    const ComputeShaderKernel& description = ActiveVariant()->kernels[size_t(kernel)];
    for (int i = 0; i < record.bufferCount; ++i)
    {
        if (description.inBuffers[size_t(i)].name.index == nameID)
        {
            record.buffers[i].bufferID = bufferID;
            break;
        }
    }
    for (int i = 0; i < record.uavCount; ++i)
    {
        if (description.outBuffers[size_t(i)].name.index == nameID)
        {
            record.uavs[i].bufferID = bufferID;
            // Clearing the flag turns the slot back into a buffer after a texture was bound to it.
            // An id of 0 is accepted here and reported only when the kernel is dispatched.
            record.uavs[i].bindPoint &= ~kComputeBindPointFlag;
            break;
        }
    }
    return true;
}

// ---- dispatch

bool ComputeShader::ValidateKernelResources(int kernel) const
{
    const KernelRecord& record = *m_Kernels[size_t(kernel)];
    const ComputeShaderKernel& description = ActiveVariant()->kernels[size_t(kernel)];
    const char* shaderName = GetName();
    // Returns false so that callers can report and leave in one statement. Validation stops at the
    // first problem, so one dispatch reports at most one property.
    auto notSet = [&](const FastPropertyName& name) {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Compute shader (%s): Property (%s) at kernel index (%i) is not set",
            shaderName, ComputePropertyName(name), kernel);
        return false;
    };
    for (int i = 0; i < record.textureCount; ++i)
    {
        const ComputeTextureSlot& slot = record.textures[i];
        if (slot.textureID == 0)
            return notSet(description.textures[size_t(i)].name);
        // An expected dimension of -1 accepts a texture of any dimension.
        if (record.textureDimensions[i] != -1 && record.textureDimensions[i] != slot.dimension)
        {
            LUDEX_LOG_ERROR(
                "Compute shader (%s): Property (%s) at kernel index (%i) has mismatching texture dimension "
                "(expected %d, got %d)",
                shaderName, ComputePropertyName(description.textures[size_t(i)].name), kernel,
                record.textureDimensions[i], slot.dimension);
            return false;
        }
    }
    for (int i = 0; i < record.bufferCount; ++i)
    {
        if (record.buffers[i].bufferID == 0)
            return notSet(description.inBuffers[size_t(i)].name);
    }
    for (int i = 0; i < record.uavCount; ++i)
    {
        const ComputeUAVSlot& slot = record.uavs[i];
        const FastPropertyName& name = description.outBuffers[size_t(i)].name;
        // The flag decides which id has to be set, texture or buffer. A buffer output whose name
        // contains "_counterBuf" may stay unset without failing the dispatch.
        if (slot.bindPoint & kComputeBindPointFlag)
        {
            if (slot.textureID == 0)
                return notSet(name);
            if (record.uavDimensions[i] != -1 && record.uavDimensions[i] != slot.dimension)
            {
                LUDEX_LOG_ERROR(
                    "Compute shader (%s): Property (%s) at kernel index (%i) has mismatching output "
                    "texture dimension (expected %d, got %d)",
                    shaderName, ComputePropertyName(name), kernel, record.uavDimensions[i], slot.dimension);
                return false;
            }
        }
        else if (slot.bufferID == 0 && std::strstr(ComputePropertyName(name), "_counterBuf") == nullptr)
            return notSet(name);
    }
    return true;
}

void ComputeShader::ApplyParamFallbacks(int kernel, const ShaderPropertySheet& sheet)
{
    const KernelRecord& record = *m_Kernels[size_t(kernel)];
    const GfxDevice& device = GetGfxDevice();
    // SetValueParam never removes entries when fed from a sheet, so the walk stays valid.
    for (const auto& entry : m_ParamFallbacks)
    {
        const int32_t id = entry.first;
        const ParamFallback& fallback = entry.second;
        // A parameter is skipped when this kernel does not bind its buffer. PrepareDispatch also
        // makes the bind points of externally replaced buffers negative for this call, so no
        // values are gathered for those.
        if (fallback.buffer >= m_CBCount || record.cbBindPoints[fallback.buffer] < 0)
            continue;
        if (FastPropertyName::IsBuiltinId(id))
        {
            // The top two bits of a built-in id select the kind and the low 30 the index.
            // 0x40000005 is vector 5, copied as 16 bytes, and 0x80000002 is matrix 2, copied as
            // 64. These values come from the device, not from the sheet.
            const uint32_t tag = uint32_t(id) >> 30;
            const int index = int(uint32_t(id) & 0x3FFFFFFFu);
            const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
            if (tag == 1 && index < kBuiltinVectorCount)
                SetValueParam(id, 16, &values.GetVectorParam(index), true);
            else if (tag == 2 && index < kBuiltinMatrixCount)
                SetValueParam(id, 64, &values.GetMatrixParam(index), true);
            continue;
        }
        const int type = fallback.kind == kFallbackFloat ? kShaderPropFloat
            : fallback.kind == kFallbackVector
            ? kShaderPropVector
            : kShaderPropMatrix;
        int found = sheet.Find(ShaderPropertyType(type), id);
        int foundType = type;
        // A vector parameter may also be fed by a matrix of the same name. For an array of 4
        // vectors and a single matrix, the count is 1 and the element size 64 bytes, which fills
        // all four vectors.
        if (found < 0 && fallback.kind == kFallbackVector)
        {
            found = sheet.Find(kShaderPropMatrix, id);
            foundType = kShaderPropMatrix;
        }
        // A name missing from the sheet leaves the block as it is, so the value from an earlier
        // dispatch, or the initial zero, remains in effect.
        if (found < 0)
            continue;
        const int32_t word = sheet.GetOffsetWord(found);
        // The smaller of the two lengths is used, and a sheet entry that reports no elements
        // counts as one. A parameter of 8 elements with 3 in the sheet receives 3.
        const int count = std::min(fallback.count, std::max(ShaderPropertySheet::ElementCountOf(word), 1));
        if (foundType == kShaderPropFloat)
        {
            if (count <= 1)
            {
                const float value = sheet.GetFloatAt(found);
                SetValueParam(id, 4, &value, true);
                continue;
            }
            // Float arrays take one float per 16 bytes.
            dynamic_array<float> expanded(size_t(count) * 4, 0.0f, kMemTempAlloc);
            const float* values = static_cast<const float*>(sheet.GetValueData(word));
            // Two values 1 and 2 become 1, 0, 0, 0, 2, 0, 0, 0, which is 32 bytes. If the sheet
            // returns no data, zeros are written.
            for (int i = 0; values != nullptr && i < count; ++i)
                expanded[size_t(i) * 4] = values[i];
            SetValueParam(id, size_t(count) * 16, expanded.data(), true);
        }
        else if (const void* data = sheet.GetValueData(word))
            SetValueParam(id, size_t(count) * (foundType == kShaderPropVector ? 16 : 64), data, true);
    }
}

void ComputeShader::ApplyResourceFallbacks(int kernel, const ShaderPropertySheet& sheet)
{
    // The setters are called with fromSheet true, so they erase nothing from the map being walked.
    // A resource absent from the sheet keeps the binding its slot already had.
    for (const auto& entry : m_ResourceFallbacks[size_t(kernel)])
    {
        if (entry.second == kFallbackBuffer)
        {
            const int found = sheet.Find(kShaderPropBuffer, entry.first);
            if (found >= 0)
                SetBufferParam(kernel, entry.first, sheet.GetBuffer(found).bufferID, true);
        }
        else
        {
            const int found = sheet.Find(kShaderPropTexture, entry.first);
            if (found >= 0)
            {
                const ShaderTextureProperty texture = sheet.GetTexture(found);
                SetTextureParam(kernel, entry.first, texture.textureId, texture.textureDimension, 0, true, false);
            }
        }
    }
}

bool ComputeShader::PrepareDispatch(int kernel, const ShaderPassContext* context)
{
    if (!SupportsComputeShaders())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Platform does not support compute shaders");
        return false;
    }
    if (kernel < 0 || kernel >= GetKernelCount())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Kernel index (%i) out of range", kernel);
        return false;
    }
    KernelRecord& record = *m_Kernels[size_t(kernel)];
    if (record.program == nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Kernel at index (%i) is invalid", kernel);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(record.program);
    // Without a context of its own, the dispatch reads the global properties.
    const ShaderPropertySheet& sheet = (context != nullptr ? *context : GetGlobalPassContext()).properties;

    ConstantBufferHandle handles[kComputeMaxConstantBuffers];
    int32_t bindPoints[kComputeMaxConstantBuffers];
    int32_t offsets[kComputeMaxConstantBuffers];
    int32_t sizes[kComputeMaxConstantBuffers];
    const ComputeShaderVariant& variant = *ActiveVariant();
    for (int i = 0; i < m_CBCount; ++i)
    {
        // Working copies are used because an external buffer replaces the shader's own for this
        // dispatch only; m_CBHandles, m_CBOffsets and m_CBSizes stay unchanged.
        handles[i] = m_CBHandles[i];
        bindPoints[i] = record.cbBindPoints[i];
        offsets[i] = m_CBOffsets[i];
        sizes[i] = m_CBSizes[i];
        // Every buffer named in the sheet is replaced and marked dirty, also one this kernel does not
        // bind: the next kernel that binds it uploads the block again.
        const int found = sheet.Find(kShaderPropBuffer, variant.constantBuffers[size_t(i)].name.index);
        if (found >= 0)
        {
            const ShaderPropertyBuffer external = sheet.GetBuffer(found);
            if (external.bufferID != 0)
            {
                handles[i] = external.bufferID;
                offsets[i] = external.offset;
                // An external size of zero or less keeps the size the shader declares.
                if (external.size > 0)
                    sizes[i] = external.size;
                bindPoints[i] = int32_t(uint32_t(bindPoints[i]) | kComputeBindPointFlag);
                m_DirtyMask |= 1u << i;
            }
        }
    }
    // Buffers replaced by an external buffer are skipped: their kernel bind point is negative now.
    int32_t saved[kComputeMaxConstantBuffers];
    // ApplyParamFallbacks reads the bind points from the record, so this dispatch's versions are
    // swapped in around that call. They are restored before validation can return early, and
    // ClearDirtyConstantBuffers later relies on the originals.
    std::memcpy(saved, record.cbBindPoints, sizeof(saved));
    for (int i = 0; i < m_CBCount; ++i)
        record.cbBindPoints[i] = bindPoints[i];
    ApplyParamFallbacks(kernel, sheet);
    std::memcpy(record.cbBindPoints, saved, sizeof(saved));
    ApplyResourceFallbacks(kernel, sheet);
    // Validation has to follow both fallback passes, since a resource that was not set explicitly
    // may just have been filled in from the sheet.
    if (!ValidateKernelResources(kernel))
        return false;
    device.SetComputeConstantBuffers(m_CBCount, handles, int(m_DirtyMask), size_t(m_ConstantTotalSize),
        m_ConstantBlock.data(), offsets, sizes, bindPoints);
    ComputeBufferBindings bindings;
    // The bindings point into the kernel record instead of copying its slots, so the record has to
    // stay alive and unchanged during the call.
    bindings.textures = record.textures;
    bindings.textureCount = record.textureCount;
    bindings.samplers = record.samplers;
    bindings.samplerCount = record.samplerCount;
    bindings.buffers = record.buffers;
    bindings.bufferCount = record.bufferCount;
    bindings.uavs = record.uavs;
    bindings.uavCount = record.uavCount;
    device.SetComputeResources(bindings);
    return true;
}

void ComputeShader::ClearDirtyConstantBuffers(int kernel)
{
    const KernelRecord& record = *m_Kernels[size_t(kernel)];
    for (int i = 0; i < m_CBCount; ++i)
    {
        // Only buffers this kernel binds are marked clean. With both of two buffers dirty and a
        // kernel that binds just the first, the mask goes from 3 to 2, and the second is still
        // uploaded for the kernel that uses it.
        if (record.cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
    }
}

bool ComputeShader::Dispatch(int kernel, int x, int y, int z, const ShaderPassContext* context)
{
    if (!PrepareDispatch(kernel, context))
        return false;
    // The group counts are checked after preparation, so a refused dispatch has already set the
    // program and resources on the device. Its dirty bits are not cleared, and the next dispatch
    // passes them again.
    if (x < 1 || y < 1 || z < 1)
    {
        LUDEX_LOG_ERROR("Thread group size must be above zero");
        return false;
    }
    if (x > kComputeMaxThreadGroups || y > kComputeMaxThreadGroups || z > kComputeMaxThreadGroups)
    {
        LUDEX_LOG_ERROR(
            "Thread group count is above the maximum allowed limit. Maximum allowed thread group count is "
            "65535.");
        return false;
    }
    GetGfxDevice().DispatchComputeProgram(m_Kernels[size_t(kernel)]->program, uint32_t(x), uint32_t(y), uint32_t(z));
    ClearDirtyConstantBuffers(kernel);
    return true;
}

bool ComputeShader::DispatchIndirect(int kernel, uint32_t argumentBufferID, uint32_t offset,
    const ShaderPassContext* context)
{
    if (!PrepareDispatch(kernel, context))
        return false;
    // The group counts are read from the argument buffer at the given offset, so the range checks
    // made in Dispatch have no counterpart here.
    GetGfxDevice().DispatchComputeProgramIndirect(m_Kernels[size_t(kernel)]->program, argumentBufferID, offset);
    ClearDirtyConstantBuffers(kernel);
    return true;
}
