/*
 * Builds a shader's drawable form from its loaded source and lends it the error shader's form when
 * the build fails. Transfer only fills in the parsed form and the program blob of one renderer and
 * sets m_NeedsParse; AwakeFromLoad or BuildIfPending then builds the ShaderLabShader and drops the
 * source. m_OwnsShaderLab separates an own form from a borrowed one, and ReleaseShaderLab deletes
 * only the former. Shaders with failing programs are queued by instance ID, and HandleShaderErrors
 * later strips them and rebuilds their materials. The default shader and the last script pass are
 * kept as instance IDs at file level.
 */
#include "Runtime/Shaders/Shader.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTargetClear.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassNameIndices.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassState.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RuntimeStatic.h"

LUDEX_IMPLEMENT_CLASS(Shader, NamedObject, 48, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Shader)

namespace
{
    // An ID and not a pointer, so a destroyed error shader is simply no longer found. Zero means
    // none has been fetched.
    int32_t s_DefaultShaderID = 0;
    int32_t s_LastScriptPassShaderID = 0;
    int32_t s_LastScriptPassChannels = 0;

    void ForgetLastScriptPassOf(const Shader& shader)
    {
        // Marks the remembered channels as gone with -1 but leaves the ID in place. Other shaders'
        // releases do not disturb the record, and a zero ID matches no shader.
        if (s_LastScriptPassShaderID != 0 && s_LastScriptPassShaderID == shader.GetInstanceID())
            s_LastScriptPassChannels = -1;
    }
    Shader::DefaultShaderLoader s_DefaultShaderLoader = nullptr;

    bool ShaderBinaryData(void* userData, int32_t index, const uint8_t** data, size_t* size)
    {
        // The cast relies on MakeVariantSource, which puts the shader itself into userData. The
        // shader must therefore outlive any use of that source.
        return static_cast<const Shader*>(userData)->GetBinaryData(index, data, size);
    }

    // Forms of destroyed error shaders, which the shaders that fell back to them still draw with;
    // freed at shutdown.
    dynamic_array<ShaderLabShader*>& OrphanedDefaultForms()
    {
        static dynamic_array<ShaderLabShader*> forms(kMemShader);
        return forms;
    }

    // The error shader's compiled form, which unusable shaders share; null before it is fetched.
    const ShaderLabShader* DefaultCompiledShader()
    {
        // Asks only for a shader that is already loaded, so a mere comparison such as the one in
        // IsSupported never starts a load.
        const Shader* fallback = Shader::GetDefaultIfLoaded();
        if (fallback != nullptr)
            return fallback->GetShaderLabShader();
        // Several error shaders may have been destroyed in turn; the form of the latest is used.
        return OrphanedDefaultForms().empty() ? nullptr : OrphanedDefaultForms().back();
    }

    bool IsOrphanedDefaultForm(const ShaderLabShader* form)
    {
        const dynamic_array<ShaderLabShader*>& forms = OrphanedDefaultForms();
        return form != nullptr && std::find(forms.begin(), forms.end(), form) != forms.end();
    }

    // Engine shutdown: the error queue is emptied and its memory freed.
    void FreeShaderErrorQueue(void*)
    {
        FreeShaderRevalidationList();
    }

    RegisterRuntimeInitializeAndCleanup s_ShaderErrorQueueRegistration(nullptr, FreeShaderErrorQueue, 0);
}

Shader* ShaderFromInstanceID(int32_t instanceID)
{
    // Zero is answered without a lookup. An ID that belongs to an object of another type gives
    // null as well, so callers need a single test.
    Object* object = instanceID != 0 ? Object::IDToPointerThreadSafe(instanceID, false) : nullptr;
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_ShaderLab(nullptr)
    , m_OwnsShaderLab(false)
    , m_StartsWithDefaultForm(false)
    , m_ShadowCasterPass(nullptr)
    , m_ShadowCasterPassIndex(0)
    , m_ShaderIsBaked(false)
    , m_NeedsParse(false)
{
    m_KeywordSpace.global = GetGlobalKeywordMap();
    // A new shader draws with the error shader's form until it has its own. The loading thread's
    // shaders are read and built before anything draws with them, so they start with none.
    if (mode != kCreateObjectFromNonMainThread)
        if (const Shader* fallback = GetDefaultIfLoaded())
        {
            // The form is borrowed: m_OwnsShaderLab stays false, so this shader will not delete
            // it. m_StartsWithDefaultForm lets the first real build skip telling the materials
            // that a form went away.
            m_ShaderLab = fallback->GetShaderLabShader();
            m_StartsWithDefaultForm = m_ShaderLab != nullptr;
            FindShadowCasterPass();
        }
}

Shader::~Shader()
{
    // After WillDestroy this finds nothing left to delete. It matters for a shader that is
    // destructed without that call.
    ReleaseShaderLab();
}

void Shader::WillDestroy()
{
    // Materials are told first, while the form they may refer to still exists.
    Material::OnShaderDestroyed(this);
    if (s_DefaultShaderID == GetInstanceID())
    {
        s_DefaultShaderID = 0;
        // Its form is the one unusable shaders share: it stays theirs until shutdown.
        if (m_OwnsShaderLab && m_ShaderLab != nullptr)
        {
            // Ownership moves to the list, so the ReleaseShaderLab below only clears this shader's
            // pointer and the borrowers keep a live form.
            OrphanedDefaultForms().push_back(m_ShaderLab);
            m_OwnsShaderLab = false;
        }
    }
    // ReleaseShaderLab does this only for an owned form, and a form handed to the orphan list no
    // longer counts as owned, so it is done here for every case.
    ForgetLastScriptPassOf(*this);
    ReleaseShaderLab();
    Super::WillDestroy();
}

void Shader::SetLastScriptPass(int32_t shaderInstanceID, int32_t channels)
{
    s_LastScriptPassShaderID = shaderInstanceID;
    s_LastScriptPassChannels = channels;
}

void Shader::ForgetLastScriptPassShader()
{
    // The reverse of ForgetLastScriptPassOf: the ID is cleared and the channels keep their value,
    // so a later release of that shader no longer sets them to -1.
    s_LastScriptPassShaderID = 0;
}

int32_t Shader::GetLastScriptPassChannels()
{
    return s_LastScriptPassChannels;
}

// Deletes an own form and merely lets go of a borrowed one. The shadow caster pass points into the
// form, so it has to be cleared along with it. Calling this twice is harmless, as the first call
// leaves a null, unowned form.
void Shader::ReleaseShaderLab()
{
    if (m_OwnsShaderLab)
    {
        ForgetLastScriptPassOf(*this);
        LUDEX_DELETE(m_ShaderLab, kMemShader);
    }
    m_ShaderLab = nullptr;
    m_OwnsShaderLab = false;
    m_StartsWithDefaultForm = false;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

bool Shader::SetParsedForm(const SerializedShader& form, const std::vector<std::vector<uint8_t>>& binaryEntries)
{
    // The form taken over in the constructor does not count as a form of this shader's own, so
    // materials are not told about it. A form borrowed after a failed build does count, because
    // ReleaseShaderLab cleared the flag before it was borrowed.
    if (m_ShaderLab != nullptr && !m_StartsWithDefaultForm)
        Material::OnShaderDestroyed(this);
    ReleaseShaderLab();
    m_ParsedForm = form;
    m_SourceDropped = false;
    // Set before the build, because GetBinaryData prefers these entries to the loaded blob
    // whenever there are any.
    m_BinaryEntries = binaryEntries;
    for (SerializedSubShader& subShader : m_ParsedForm.m_SubShaders)
    {
        for (SerializedPass& pass : subShader.m_Passes)
            ResolvePassNames(pass, m_KeywordSpace);
    }
    dynamic_array<int32_t> referenced(kMemShader);
    m_ShaderLab = CreateShaderLabShader(m_ParsedForm, referenced, false, this);
    m_OwnsShaderLab = m_ShaderLab != nullptr;
    // Runs before the null test, so the constant buffer information is handled for a failed build
    // too and is not skipped by the early return.
    AnalyzeConstantBuffers(m_ShaderLab, m_ConstantBufferInfo);
    if (m_ShaderLab == nullptr)
    {
        // On failure the shader draws with the error shader's form, unowned, and still returns
        // false. The test against this keeps the error shader from borrowing from itself, which
        // would leave it with its own null form anyway.
        Shader* fallback = GetDefault();
        if (fallback != nullptr && fallback != this)
            m_ShaderLab = fallback->GetShaderLabShader();
        return false;
    }
    m_ShaderLab->PostLoad(this);
    FindShadowCasterPass();
    return true;
}

bool Shader::UsesDefaultForm() const
{
    // The error shader itself answers false, and so does a shader that borrows a form while no
    // error shader is loaded.
    const Shader* fallback = GetDefaultIfLoaded();
    return m_ShaderLab != nullptr && !m_OwnsShaderLab && fallback != nullptr && fallback != this;
}

void Shader::AwakeFromLoadThreaded()
{
    // Lets go of a borrowed form without telling materials, and requests a build. An own form is
    // left for BuildAfterLoad to replace.
    if (m_ShaderLab != nullptr && !m_OwnsShaderLab)
    {
        m_ShaderLab = nullptr;
        m_StartsWithDefaultForm = false;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParse = true;
    }
}

void Shader::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // A shader that was already built and has nothing new to read keeps its form. A null form is
    // built even if no parse is pending.
    if (!m_NeedsParse && m_ShaderLab != nullptr)
        return;
    BuildAfterLoad();
}

void Shader::BuildIfPending()
{
    // Does nothing once a build has run, so it can be called repeatedly. It picks up shaders whose
    // data was read but whose AwakeFromLoad has not built them yet.
    if (m_NeedsParse)
        BuildAfterLoad();
}

void Shader::BuildAfterLoad()
{
    // Without a graphics device (no graphics at all) nothing draws: the source is kept unbuilt.
    if (IsNullGfxDevice())
    {
        // The request stays pending and the source is not dropped, so a later call can still build
        // from it.
        m_NeedsParse = true;
        return;
    }
    // Cleared before the build, so one that fails is not tried again until new data is read.
    m_NeedsParse = false;
    if (m_ShaderLab != nullptr && !m_StartsWithDefaultForm)
        Material::OnShaderDestroyed(this);
    ReleaseShaderLab();
    if (!m_ParsedForm.m_Name.empty())
        SetName(m_ParsedForm.m_Name.c_str());
    // Entries left by an earlier SetParsedForm would take precedence in GetBinaryData and hide the
    // blob just loaded, so they go before the build.
    m_BinaryEntries.clear();

    // The known dependencies go into the build as instance IDs, and the same array is read back
    // afterwards to rebuild m_Dependencies. Whatever the build adds or removes thus ends up in the
    // member list.
    dynamic_array<int32_t> referenced(kMemShader);
    for (const PPtr<Shader>& dependency : m_Dependencies)
        referenced.push_back(dependency.GetInstanceID());
    m_ShaderLab = CreateShaderLabShader(m_ParsedForm, referenced, m_ShaderIsBaked, this);
    m_OwnsShaderLab = m_ShaderLab != nullptr;
    m_Dependencies.clear();
    for (int32_t id : referenced)
    {
        PPtr<Shader> dependency;
        dependency.SetInstanceID(id);
        m_Dependencies.push_back(dependency);
    }
    AnalyzeConstantBuffers(m_ShaderLab, m_ConstantBufferInfo);

    // A loaded shader keeps no source: the programs hold their own code from here on.
    m_ParsedForm = SerializedShader();
    // Makes a later streamed write report that the source is gone. From here on GetSubProgramBlob
    // also finds no entry, since the blob is emptied on the next line.
    m_SourceDropped = true;
    m_CompiledBlob.clear_dealloc();
    if (m_ShaderLab == nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Setting to default shader.\n", GetName());
        // GetDefault may load the error shader at this point, unlike GetDefaultIfLoaded. The
        // borrowed form is already complete, so PostLoad is not called on it again.
        Shader* fallback = GetDefault();
        if (fallback != nullptr && fallback != this)
            m_ShaderLab = fallback->GetShaderLabShader();
        return;
    }
    m_ShaderLab->PostLoad(this);
    FindShadowCasterPass();
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    constexpr bool kReading = TransferFunction::kIsReading;
    if constexpr (std::is_same_v<TransferFunction, StreamedWriteTransfer>)
    {
        // The copy reads an empty form and draws with the error shader.
        if (m_SourceDropped)
        {
            LUDEX_LOG_ERROR(
                "Trying to clone shader (%s) at runtime.\nAs we unload shader source data after loading "
                "it, we cannot create a copy, so error shader will be used instead.",
                GetName());
            // Clearing the flag keeps the message from being repeated on later writes of the same
            // shader.
            m_SourceDropped = false;
        }
    }
    if constexpr (!kReading)
    {
        // The indices are built from the passes just before they are written. A write that only
        // remaps references leaves them as they are.
        if (!transfer.IsRemapPPtrTransfer())
            for (SerializedSubShader& subShader : m_ParsedForm.m_SubShaders)
                for (SerializedPass& pass : subShader.m_Passes)
                    BuildPassNameIndices(pass, m_KeywordSpace);
    }
    transfer.Transfer(m_ParsedForm, "m_ParsedForm");
    if constexpr (kReading)
    {
        // Names are resolved only after the whole form has been read, since this needs complete
        // passes.
        for (SerializedSubShader& subShader : m_ParsedForm.m_SubShaders)
            for (SerializedPass& pass : subShader.m_Passes)
                ResolvePassNames(pass, m_KeywordSpace);
    }

    // The blobs are read into a temporary and only the running renderer's entry is kept.
    ShaderPlatformBlobs blobs;
    if constexpr (!kReading)
        blobs = m_BlobsForWriting;
    // The first four lists run in parallel: entry i of each describes the same platform, and its
    // offset counts from the start of compressedBlob. Each list is padded before the next begins.
    transfer.Transfer(blobs.platforms, "platforms");
    transfer.Align();
    transfer.Transfer(blobs.offsets, "offsets");
    transfer.Align();
    transfer.Transfer(blobs.compressedLengths, "compressedLengths");
    transfer.Align();
    transfer.Transfer(blobs.decompressedLengths, "decompressedLengths");
    transfer.Align();
    transfer.Transfer(blobs.compressedBlob, "compressedBlob");
    transfer.Align();
    if constexpr (kReading)
    {
        // The old blob goes first, so data without platforms leaves the shader with no program
        // code instead of the previous code.
        m_CompiledBlob.clear_dealloc();
        if (!blobs.platforms.empty())
        {
            // Only one platform is unpacked. An unlisted platform gives index 0 with a logged
            // error, and a failed unpack leaves the blob empty, so later entry lookups return
            // false.
            const size_t index = ChooseShaderPlatformIndex(blobs.platforms, GetRealGfxDevice().GetRenderer());
            if (!UnpackShaderPlatformBlob(blobs, index, m_CompiledBlob))
                m_CompiledBlob.clear_dealloc();
        }
        // Reading only stores data; the form is built later, from AwakeFromLoad or BuildIfPending.
        m_NeedsParse = true;
    }

    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Align();
    transfer.Transfer(m_NonModifiableTextures, "m_NonModifiableTextures");
    // Writes store true whatever the member holds. A read starts from the member's current value,
    // which remains if the transfer does not set the field.
    bool baked = kReading ? m_ShaderIsBaked : true;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    transfer.Align();
    if constexpr (kReading)
        m_ShaderIsBaked = baked;
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Shader)

bool Shader::GetSubProgramBlob(int32_t index, const uint8_t** data, size_t* size) const
{
    // The returned pointer leads into m_CompiledBlob, so it is good only until the blob is
    // cleared, which BuildAfterLoad does after the build.
    return GetShaderBlobEntry(m_CompiledBlob, index, data, size);
}

uint32_t GetShaderCompilerPlatform(int rendererCode)
{
    // Indexed by renderer code. Code 8 gives 5, codes 2 and 18 both give 4, and a code outside 0
    // to 23 gives 21, as several codes within the table do. Extending the table means changing the
    // bound in the return line too.
    static const uint32_t kPlatforms[24] = {21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 21, 11, 12, 21, 14, 15, 4, 21,
        21, 18, 19, 20};
    return rendererCode >= 0 && rendererCode < 24 ? kPlatforms[rendererCode] : 21;
}

size_t ChooseShaderPlatformIndex(const std::vector<uint32_t>& platforms, int rendererCode)
{
    // The null renderer needs no particular platform, so it takes the first entry and logs
    // nothing.
    if (rendererCode == kGfxRendererNull)
        return 0;
    // With platforms {4, 18}, renderer code 21 maps to 18 and gives index 1. Code 8 maps to 5,
    // which is not listed, so the error is logged and index 0 is used. An empty list also gives 0,
    // so the result still has to be checked against the lists.
    const uint32_t platform = GetShaderCompilerPlatform(rendererCode);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == platform)
            return i;
    LUDEX_LOG_ERROR("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

bool UnpackShaderPlatformBlob(const ShaderPlatformBlobs& blobs, size_t index, dynamic_array<uint8_t>& out)
{
    out.clear();
    // The lists are read separately and may differ in length, so the index is checked against each
    // one that is used here.
    if (index >= blobs.decompressedLengths.size() || index >= blobs.compressedLengths.size() ||
        index >= blobs.offsets.size())
        return false;
    // Kept in 64 bits so that the sum below cannot wrap: offset 4294967280 plus length 32 is
    // 4294967312, while 32 bits would give 16 and pass the bounds test.
    const uint64_t offset = blobs.offsets[index];
    const uint64_t compressed = blobs.compressedLengths[index];
    const uint32_t decompressed = blobs.decompressedLengths[index];
    // LZ4 takes its sizes as int, hence the two upper limits. They also make the casts in the call
    // below exact.
    if (compressed == 0 || decompressed == 0 || offset + compressed > blobs.compressedBlob.size() ||
        compressed > static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE) || decompressed > static_cast<uint32_t>(INT32_MAX))
        return false;
    out.resize_uninitialized(decompressed);
    const int written = LZ4_decompress_safe(reinterpret_cast<const char*>(blobs.compressedBlob.data() + offset),
        reinterpret_cast<char*>(out.data()), static_cast<int>(compressed), static_cast<int>(decompressed));
    // The decoder returns the number of bytes written, or a negative number for malformed input.
    // Either a short result or an error therefore differs from the stated size, and the partly
    // filled output is discarded.
    if (written != static_cast<int>(decompressed))
    {
        LUDEX_LOG_ERROR("Shader program blob does not decompress to its stated size");
        out.clear_dealloc();
        return false;
    }
    return true;
}

bool GetShaderBlobEntry(const dynamic_array<uint8_t>& blob, int32_t index, const uint8_t** data, size_t* size)
{
    // The blob starts with a 4-byte count, followed by one 8-byte pair of offset and size per
    // entry. Offsets count from the start of the blob. On any failure the two outputs are left
    // untouched.
    if (index < 0 || blob.size() < 4)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, blob.data(), 4);
    // The table must reach past the wanted entry: index 2 needs 4 + 3 * 8 = 28 bytes. The product
    // is formed in 64 bits so a large index cannot wrap.
    if (static_cast<uint32_t>(index) >= count || 4 + (static_cast<uint64_t>(index) + 1) * 8 > blob.size())
        return false;
    uint32_t entry[2];
    // For index 2 the pair lies at byte 20. Copying avoids any assumption about the alignment of
    // the bytes.
    std::memcpy(entry, blob.data() + 4 + static_cast<size_t>(index) * 8, 8);
    if (static_cast<uint64_t>(entry[0]) + entry[1] > blob.size())
        return false;
    *data = blob.data() + entry[0];
    *size = entry[1];
    return true;
}

void Shader::QueueShaderWithErrors(Shader* shader)
{
    // A null shader is queued as ID 0, which HandleShaderErrors resolves to null and skips.
    AddShaderToRevalidationList(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::HandleShaderErrors()
{
    if (!IsShaderRevalidationPending())
        return;
    // The queue is taken over as a whole, so the loop works on its own list. It holds IDs because
    // a shader may be destroyed between queuing and this call.
    const dynamic_array<int32_t> queued = TakeShaderRevalidationList();
    if (queued.empty())
        return;
    dynamic_array<Shader*> changed(kMemTempAlloc);
    for (int32_t id : queued)
    {
        Shader* shader = ShaderFromInstanceID(id);
        // The error shader's own form is the shared default one: it is never stripped.
        if (shader == nullptr || shader->m_ShaderLab == nullptr || !shader->m_OwnsShaderLab ||
            shader->m_ShaderLab == DefaultCompiledShader())
            continue;
        // A shader may be queued more than once; it is listed once here, so its materials are
        // rebuilt once.
        if (std::find(changed.begin(), changed.end(), shader) == changed.end())
            changed.push_back(shader);
        ShaderLabShader& compiled = *shader->m_ShaderLab;
        // Walks from the end, so erasing an element shifts only those already visited. With three
        // subshaders i takes the values 2, 1 and 0.
        for (size_t i = compiled.subShaders.size(); i-- > 0;)
        {
            SubShader* subShader = compiled.subShaders[i];
            bool failed = false;
            for (ShaderPass* pass : subShader->passes)
                failed = failed || pass->state.hasUnsupportedProgram;
            if (failed)
            {
                // One failing pass takes the whole subshader out. It is moved to another list of
                // the same form and not deleted here.
                compiled.removedSubShaders.push_back(subShader);
                compiled.subShaders.erase(compiled.subShaders.begin() + i);
            }
        }
        // The cached pass may belong to a subshader just removed. If there was none before,
        // removing subshaders cannot produce one, so no search is needed.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->FindShadowCasterPass();
        if (compiled.subShaders.empty())
        {
            Material::OnShaderDestroyed(shader);
            // This deletes the form that compiled refers to, so compiled must not be used after it
            // in this branch.
            shader->ReleaseShaderLab();
            Shader* fallback = GetDefault();
            if (fallback != nullptr && fallback != shader)
                shader->m_ShaderLab = fallback->GetShaderLabShader();
        }
        else
            compiled.PostLoad(shader);
    }
    // Materials are rebuilt only after the whole queue is processed, so they see the final form of
    // every shader in it.
    for (Shader* shader : changed)
        Material::RebuildMaterialsUsingShader(shader);
}

void ProcessPendingShaderChanges()
{
    Shader::HandleShaderErrors();
}

void Shader::FindShadowCasterPass()
{
    // The first match in subshader order wins. The index counts within that pass's own subshader:
    // pass 2 of the second subshader is stored as 2, however many passes the first one has.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ShaderLab == nullptr)
        return;
    for (SubShader* subShader : m_ShaderLab->subShaders)
    {
        for (int i = 0; i < subShader->GetPassCount(); ++i)
        {
            if (FindShaderTag(subShader->GetPass(i)->tags, ShaderTags::kLightModeID) == ShaderTags::kShadowCasterID)
            {
                m_ShadowCasterPass = subShader->GetPass(i);
                m_ShadowCasterPassIndex = i;
                return;
            }
        }
    }
}

ShaderPass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int& outPassIndex) const
{
    outPassIndex = 0;
    if (m_ShaderLab == nullptr || subShaderIndex < 0 || subShaderIndex >= m_ShaderLab->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_ShaderLab->GetSubShader(subShaderIndex);
    if (!subShader.castsShadows)
        return nullptr;
    // A subshader that casts shadows but has no valid pass of its own uses the one found for the
    // whole shader. The index returned then belongs to the subshader where that pass was found,
    // and the pass may still be null.
    if (subShader.shadowCasterPass < 0 || subShader.shadowCasterPass >= subShader.GetPassCount())
    {
        outPassIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    outPassIndex = subShader.shadowCasterPass;
    return subShader.GetPass(subShader.shadowCasterPass);
}

int Shader::GetSubShaderWithTagValue(int32_t tag, int32_t value) const
{
    if (m_ShaderLab == nullptr)
        return -1;
    for (int i = 0; i < m_ShaderLab->GetSubShaderCount(); ++i)
    {
        const ShaderTagMap& tags = m_ShaderLab->GetSubShader(i).tags;
        // A subshader without the tag is passed over, and the first one with the matching value
        // wins. No match gives -1.
        const ShaderTagMap::const_iterator it = tags.find(tag);
        if (it != tags.end() && it->second == value)
            return i;
    }
    return -1;
}

bool Shader::IsSupported() const
{
    // The error shader itself draws with the default form, so it answers false too.
    return m_ShaderLab != DefaultCompiledShader() && !IsOrphanedDefaultForm(m_ShaderLab);
}

const char* Shader::GetShaderName() const
{
    // The parsed form is emptied after a build from loaded data, so the object's own name is used
    // then. BuildAfterLoad copied the parsed name there beforehand.
    return m_ParsedForm.m_Name.empty() ? Super::GetName() : m_ParsedForm.m_Name.c_str();
}

bool Shader::GetBinaryData(int32_t index, const uint8_t** data, size_t* size) const
{
    // The two sources are never mixed: once there are explicit entries, an index beyond them fails
    // and does not fall through to the blob.
    if (m_BinaryEntries.empty())
        return GetSubProgramBlob(index, data, size);
    if (index < 0 || static_cast<size_t>(index) >= m_BinaryEntries.size())
        return false;
    *data = m_BinaryEntries[index].data();
    *size = m_BinaryEntries[index].size();
    return true;
}

ProgramVariantSource Shader::MakeVariantSource() const
{
    // The source borrows from this shader: the keyword space and userData point into it, so it
    // must not outlive the shader. The casts drop const because the fields take plain pointers.
    ProgramVariantSource source;
    source.shaderName = GetShaderName();
    source.instanceID = GetInstanceID();
    source.keywordSpace = const_cast<ShaderKeywordSpace*>(&m_KeywordSpace);
    source.getBinaryData = &ShaderBinaryData;
    source.userData = const_cast<Shader*>(this);
    source.deviceTier = GetGraphicsCaps().activeTier;
    // The capability record names no shader requirement a device here lacks.
    source.deviceRequirements = ~0u;
    return source;
}

Shader* Shader::GetDefaultIfLoaded()
{
    return s_DefaultShaderID != 0 ? ShaderFromInstanceID(s_DefaultShaderID) : nullptr;
}

Shader* Shader::GetDefault()
{
    // A default that was destroyed is no longer found by its ID, so the loader runs again. While
    // the loader is missing or returns null the ID stays 0, and the next call tries once more.
    if (Shader* shader = GetDefaultIfLoaded())
        return shader;
    Shader* loaded = s_DefaultShaderLoader != nullptr ? s_DefaultShaderLoader() : nullptr;
    s_DefaultShaderID = loaded != nullptr ? loaded->GetInstanceID() : 0;
    return loaded;
}

void Shader::SetDefaultShaderLoader(DefaultShaderLoader loader)
{
    s_DefaultShaderLoader = loader;
    // The cached ID came from the previous loader; clearing it makes the next GetDefault ask the
    // new one.
    s_DefaultShaderID = 0;
}

void Shader::ForgetDefault()
{
    s_DefaultShaderID = 0;
}

void Shader::UnloadDefaultShaders()
{
    // Works on a copy and empties the shared list first, so the orphaned forms cannot be handed
    // out again while they are being freed.
    dynamic_array<ShaderLabShader*> forms(OrphanedDefaultForms());
    OrphanedDefaultForms().clear();
    if (Shader* fallback = GetDefaultIfLoaded())
        if (fallback->m_OwnsShaderLab && fallback->m_ShaderLab != nullptr)
            forms.push_back(fallback->m_ShaderLab);
    if (!forms.empty())
    {
        // No shader keeps a form freed here.
        dynamic_array<Object*> shaders(kMemTempAlloc);
        // Any shader may be borrowing one of these forms, so all are searched and their pointers
        // cleared before the forms are deleted.
        Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
        for (Object* object : shaders)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (std::find(forms.begin(), forms.end(), shader->m_ShaderLab) == forms.end())
                continue;
            ForgetLastScriptPassOf(*shader);
            shader->m_ShaderLab = nullptr;
            // Clearing this on the error shader as well keeps its own ReleaseShaderLab from
            // deleting the form a second time.
            shader->m_OwnsShaderLab = false;
            shader->m_StartsWithDefaultForm = false;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
        }
        for (ShaderLabShader* form : forms)
            LUDEX_DELETE(form, kMemShader);
    }
    // Comes after the lookup above, which needs the ID to find the error shader and its form.
    ForgetDefault();
    SetClearShaderLoader(nullptr);
    // This is the largest signed 32-bit value, so no LOD held in an int exceeds it.
    SetGlobalMaximumShaderLOD(2147483647);
}
