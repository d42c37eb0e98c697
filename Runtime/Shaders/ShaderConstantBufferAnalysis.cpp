/*
 * Walks the program variants of a shader's subshaders to find where their constant buffers and
 * textures bind, and whether each subshader's buffer layout is compatible. Run visits subshader,
 * pass, stage and variant in turn; AnalyzeVariant fills that variant's binding tables and passes
 * problems to the subshader's verdict, where code 0 means compatible. The material texture list,
 * the per-material layout and its size are shared by the whole shader, while the verdict and its
 * per-draw builder start afresh for each subshader. The builder is finished only after the last
 * variant, because it gathers members from all of them.
 */
#include "Runtime/Shaders/ShaderConstantBufferAnalysis.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/ShaderLabShader.h"

namespace
{
    // The position in this array is the slot number BuiltinTextureSlot returns and the index into
    // a variant's builtinTextures table, so reordering the names changes what those tables mean.
    const char* const kBuiltinTextureNames[kBuiltinTextureSlotCount] = {"ludex_DynamicLightmap",
        "ludex_DynamicDirectionality", "ludex_Lightmap", "ludex_LightmapInd", "ludex_ProbeVolumeSH", "ludex_SpecCube0",
        "ludex_SpecCube1", "ludex_ShadowMask"};

    const char* AnalysisNameOf(int32_t id)
    {
        FastPropertyName property;
        property.index = id;
        return property.GetName();
    }

    int32_t AnalysisIdOf(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    // Returns the index in kBuiltinTextureNames, or -1. The prefix test turns away names outside
    // the ludex_ group before the table is searched.
    int BuiltinTextureSlot(const char* name)
    {
        if (std::strncmp(name, "ludex_", 6) != 0)
            return -1;
        for (int i = 0; i < kBuiltinTextureSlotCount; ++i)
            if (std::strcmp(name, kBuiltinTextureNames[i]) == 0)
                return i;
        return -1;
    }

    // Bytes per component by data type; types outside the table count as 4.
    int32_t ComponentSize(int32_t type)
    {
        // Indexed by the type code: a member of type 3 with four components takes 4 * 2 = 8 bytes,
        // one of type 0 takes 16.
        static const int32_t kSizes[6] = {4, 4, 1, 2, 2, 4};
        return type >= 0 && type < 6 ? kSizes[type] : 4;
    }

    // Looks the id up as a float, a vector and a matrix. Textures do not count, and without
    // default properties nothing is a shader property.
    bool IsShaderProperty(const ShaderPropertySheet* defaults, int32_t id)
    {
        if (defaults == nullptr)
            return false;
        for (ShaderPropertyType kind : {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix})
            if (defaults->Find(kind, id) >= 0)
                return true;
        return false;
    }

    // The running result of one subshader: analysis errors replace it; the per-draw builder takes
    // members, and records its errors, only while it is 0; its finish step may replace any code.
    struct SubShaderVerdict
    {
        int32_t code = 0;
        core::string detail{kMemShader};
        BuiltinPerRendererValidator builder;

        // Overwrites whatever was there, so the last analysis error wins: code 10 followed by code
        // 9 leaves 9 with the second detail.
        void Error(int32_t newCode, const char* newDetail)
        {
            code = newCode;
            detail = newDetail;
        }
        void BeginBuilderBuffer(int32_t size)
        {
            // The builder is told of the buffer even when the verdict has already failed; only the
            // recording of its error depends on the code being 0.
            builder.BeginBuffer(size);
            if (code == 0 && builder.GetErrorCode() != 0)
                Error(builder.GetErrorCode(), builder.GetErrorName().c_str());
        }
        void AddToBuilder(const PerDrawBufferMember& member)
        {
            // Skipping members after an error leaves the builder incomplete, which does no harm
            // because Run stores its layout only when the final code is 0.
            if (code != 0)
                return;
            builder.AddMember(member);
            if (builder.GetErrorCode() != 0)
                Error(builder.GetErrorCode(), builder.GetErrorName().c_str());
        }
        void FinishBuilder()
        {
            if (builder.Finish() != 0)
                Error(builder.GetErrorCode(), builder.GetErrorName().c_str());
        }
    };

    // Made for a single Run: m_TextureIds starts empty here and is not cleared later. It keeps
    // references, so the shader and the info must outlive it.
    class ConstantBufferAnalysis
    {
    public:
        ConstantBufferAnalysis(ShaderLabShader& shader, ShaderConstantBufferInfo& info)
            : m_Shader(shader), m_Info(info), m_TextureIds(kMemTempAlloc)
        {
        }

        void Run();

    private:
        void AnalyzeVariant(ProgramVariant& variant, int slot, const ShaderPass& pass, SubShaderVerdict& verdict,
            int& builtinStage);
        void AnalyzeTextures(ProgramVariant& variant, int slot, SubShaderVerdict& verdict, int& builtinStage);
        void AnalyzePerMaterialBuffer(const GpuProgramConstantBuffer& buffer, int bindPoint, ProgramVariant& variant,
            const ShaderPass& pass, SubShaderVerdict& verdict);

        ShaderLabShader& m_Shader;
        ShaderConstantBufferInfo& m_Info;
        // Runs parallel to m_Info.materialTextures: the same position in both stands for the same
        // texture, so the two must grow together.
        dynamic_array<int32_t> m_TextureIds;
    };

    void ConstantBufferAnalysis::AnalyzeTextures(ProgramVariant& variant, int slot, SubShaderVerdict& verdict,
        int& builtinStage)
    {
        ProgramBindingTables& tables = variant.bindings;
        const ShaderPropertySheet* defaults = m_Shader.defaultProperties;
        for (const GpuProgramTextureParam& texture : variant.GetParameters().GetTextureParams())
        {
            const char* name = AnalysisNameOf(texture.nameID);
            const int builtin = BuiltinTextureSlot(name);
            if (builtin >= 0)
            {
                // The first stage that uses a built-in texture claims them for the whole
                // subshader, across its passes. If stage 0 claimed them and a variant of stage 1
                // uses one as well, the verdict becomes 12.
                if (builtinStage == -1)
                    builtinStage = slot;
                else if (builtinStage != slot)
                    verdict.Error(12, name);
                // The entry goes to the texture's own slot, not to the next free one, so the count
                // alone does not tell which slots are filled.
                tables.builtinTextures[builtin] = {builtin, texture.index, texture.samplerIndex};
                ++tables.builtinTextureCount;
                continue;
            }
            // A texture that is neither built in nor among the shader's default properties gets no
            // binding here, and this is not an error.
            if (defaults == nullptr || defaults->Find(kShaderPropTexture, texture.nameID) < 0)
                continue;
            int32_t position = -1;
            for (size_t i = 0; i < m_TextureIds.size(); ++i)
                if (m_TextureIds[i] == texture.nameID)
                    position = static_cast<int32_t>(i);
            if (position == -1)
            {
                // More distinct textures than the tables hold are not bound.
                if (m_Info.materialTextureCount >= kMaxMaterialTextureBindings)
                    continue;
                // The position is read before the push, so it is the index the new id is about to
                // get.
                position = static_cast<int32_t>(m_TextureIds.size());
                m_TextureIds.push_back(texture.nameID);
                m_Info.materialTextures[m_Info.materialTextureCount++] = {texture.nameID, texture.dimension};
            }
            // The variant's table refers to the shader-wide list by position. With textures A, B
            // and C listed, a variant using A and C stores positions 0 and 2 next to its own
            // texture and sampler indices.
            if (tables.materialTextureCount < kMaxMaterialTextureBindings)
                tables.materialTextures[tables.materialTextureCount++] = {position, texture.index,
                    texture.samplerIndex};
        }
    }

    void ConstantBufferAnalysis::AnalyzePerMaterialBuffer(const GpuProgramConstantBuffer& buffer, int bindPoint,
        ProgramVariant& variant, const ShaderPass& pass, SubShaderVerdict& verdict)
    {
        // The first per-material buffer met sets the size for the whole shader, since one layout
        // has to serve all its subshaders. A buffer of another size gives code 15 and adds neither
        // a bind point nor members.
        if (m_Info.perMaterialBufferSize == -1)
            m_Info.perMaterialBufferSize = buffer.size;
        if (buffer.size != m_Info.perMaterialBufferSize)
        {
            verdict.Error(15, pass.name.c_str());
            return;
        }
        if (variant.bindings.perMaterialBindPoint == -1)
            variant.bindings.perMaterialBindPoint = bindPoint;
        const ShaderPropertySheet* defaults = m_Shader.defaultProperties;
        for (const GpuProgramValueParam& member : buffer.values)
        {
            bool known = false;
            // The layout holds one entry per property id. A member already recorded by an earlier
            // variant is skipped, so the first description is the one kept.
            for (const PerMaterialLayoutEntry& entry : m_Info.perMaterialLayout)
                known = known || entry.propertyId == member.nameID;
            if (known)
                continue;
            // The number is cast to ShaderPropertyType below, so 0, 1 and 2 have to match the
            // float, vector and matrix kinds. A member with one row and four columns gives 1.
            const int32_t kind = member.isMatrix != 0 ? 2 : (member.columns > 1 ? 1 : 0);
            const char* name = AnalysisNameOf(member.nameID);
            // A property that exists only under another kind gives 16, for example a float
            // property declared with four columns. A member that is no property at all gives 19,
            // apart from the two names allowed below.
            if (IsShaderProperty(defaults, member.nameID))
            {
                if (defaults->Find(static_cast<ShaderPropertyType>(kind), member.nameID) < 0)
                    verdict.Error(16, name);
            }
            else if (std::strcmp(name, "_PassValue") != 0 && std::strcmp(name, "_ObjectId") != 0)
                verdict.Error(19, name);
            // In an array each row takes four components, whatever its column count. A single
            // float in an array of 3 counts 1 * 3 * 4 = 12 components, 48 bytes at 4 bytes each; a
            // plain 4x4 matrix counts 16.
            const int32_t components = member.arraySize > 0
                ? member.rows * member.arraySize * 4
                : member.rows * member.columns;
            m_Info.perMaterialLayout.push_back(PerMaterialLayoutEntry{member.nameID, kind, member.index, components,
                components * ComponentSize(member.type), member.type});
        }
    }

    void ConstantBufferAnalysis::AnalyzeVariant(ProgramVariant& variant, int slot, const ShaderPass& pass,
        SubShaderVerdict& verdict, int& builtinStage)
    {
        // The bind points below are filled only while they are -1, so results of an earlier
        // analysis must be cleared first.
        variant.bindings.Reset();
        AnalyzeTextures(variant, slot, verdict, builtinStage);

        const GpuProgramParameters& parameters = variant.GetParameters();
        const std::vector<GpuProgramConstantBuffer>& buffers = parameters.GetConstantBuffers();
        const ShaderPropertySheet* defaults = m_Shader.defaultProperties;
        for (size_t b = 0; b < buffers.size(); ++b)
        {
            const GpuProgramConstantBuffer& buffer = buffers[b];
            const int bindPoint = buffer.bindIndex;
            const char* bufferName = AnalysisNameOf(buffer.nameID);
            const bool perDraw = std::strcmp(bufferName, "LudexPerDraw") == 0;
            if (std::strcmp(bufferName, "LudexPerMaterial") == 0)
                AnalyzePerMaterialBuffer(buffer, bindPoint, variant, pass, verdict);
            else
            {
                // Shader properties belong in LudexPerMaterial; one found in any other buffer,
                // LudexPerDraw included, gives 10. One report per buffer is enough.
                for (const GpuProgramValueParam& member : buffer.values)
                    if (IsShaderProperty(defaults, member.nameID))
                    {
                        verdict.Error(10, AnalysisNameOf(member.nameID));
                        break;
                    }
            }
            if (perDraw)
            {
                // The buffer has to be opened before its members are added, and this also comes
                // before the world matrices, which are added after the buffer loop.
                verdict.BeginBuilderBuffer(buffer.size);
                for (const GpuProgramValueParam& member : buffer.values)
                    verdict.AddToBuilder(PerDrawBufferMember{member.nameID, member.index, member.arraySize, member.type,
                        member.rows, member.columns});
                if (variant.bindings.perDrawBindPoint == -1)
                    variant.bindings.perDrawBindPoint = bindPoint;
            }
            else
            {
                // Built-in per-draw values are accepted only in LudexPerDraw. This check covers
                // LudexPerMaterial too, and the last offending name stays as the detail.
                for (const GpuProgramValueParam& member : buffer.values)
                {
                    const char* name = AnalysisNameOf(member.nameID);
                    if (IsBuiltinPerDrawName(name))
                        verdict.Error(9, name);
                }
            }
            int32_t arraySize = 0;
            // The mask is 0 for a buffer that is not the instancing one, which leaves the
            // instancing fields as they were.
            const uint32_t mask = GetPerDrawInstancingLayout(buffer, arraySize);
            if (mask != 0)
            {
                if (variant.bindings.instancingBindPoint == -1)
                    variant.bindings.instancingBindPoint = bindPoint;
                variant.bindings.instancingMask = mask;
                variant.bindings.instancingArraySize = arraySize;
                // The shader-wide mask is the union over the variants of all subshaders, while the
                // variant keeps its own.
                m_Info.perDrawInstancingMask |= mask;
            }
        }

        // The world and inverse world matrices are kept apart from the buffer values.
        static const char* const kMatrixNames[2] = {"ludex_ObjectToWorld", "ludex_WorldToObject"};
        for (int m = 0; m < 2; ++m)
        {
            const GpuProgramBuiltinMatrixSlot& slot = parameters.GetBuiltinMatrixSlot(m);
            // An index outside the buffer list means the matrix lies in none of this variant's
            // constant buffers, so there is nothing to check.
            if (slot.constantBufferIndex < 0 || static_cast<size_t>(slot.constantBufferIndex) >= buffers.size())
                continue;
            const GpuProgramConstantBuffer& buffer = buffers[slot.constantBufferIndex];
            // A matrix in LudexPerDraw joins the same builder as the ordinary members, with its
            // slot offset in the place of the member index. In any other buffer it gives 9.
            if (std::strcmp(AnalysisNameOf(buffer.nameID), "LudexPerDraw") == 0)
                verdict.AddToBuilder(PerDrawBufferMember{AnalysisIdOf(kMatrixNames[m]), slot.offset, 0, 0,
                    static_cast<uint8_t>(slot.rows), static_cast<uint8_t>(slot.columns)});
            else
                verdict.Error(9, kMatrixNames[m]);
        }

        // Properties outside any constant buffer give 11, at most once for matrices and once for
        // other values in a variant.
        bool vectorReported = false, matrixReported = false;
        for (const GpuProgramValueParam& value : parameters.GetGlobalValues())
        {
            bool& reported = value.isMatrix != 0 ? matrixReported : vectorReported;
            if (!reported && IsShaderProperty(defaults, value.nameID))
            {
                reported = true;
                verdict.Error(11, AnalysisNameOf(value.nameID));
            }
        }
    }

    void ConstantBufferAnalysis::Run()
    {
        // Clears the results of a previous build; the -1 buffer size it sets is what lets the
        // first per-material buffer define the size.
        m_Info.Reset();
        bool anyPassed = false;
        for (SubShader* subShader : m_Shader.subShaders)
        {
            SubShaderVerdict verdict;
            subShader->compatibilityCode = 1;
            // -1 means no stage has used a built-in texture yet. It is declared outside the pass
            // loop, so the claim holds for the whole subshader.
            int builtinStage = -1;
            size_t count = 0;
            for (ShaderPass* pass : subShader->passes)
            {
                for (int slot = 0; slot < kShaderPassStageCount; ++slot)
                {
                    ProgramVariantSet* set = pass->state.stages[slot];
                    if (set == nullptr)
                        continue;
                    count += set->GetVariantCount();
                    for (size_t v = 0; v < set->GetVariantCount(); ++v)
                        AnalyzeVariant(*set->GetVariant(v), slot, *pass, verdict, builtinStage);
                }
            }
            // A subshader without a single variant cannot count as compatible, although no check
            // has failed.
            if (count == 0)
                verdict.Error(1, "");
            // Must come before the code is copied, because finishing can still turn a passing
            // verdict into a failure.
            verdict.FinishBuilder();
            subShader->compatibilityCode = verdict.code;
            subShader->compatibilityDetail = verdict.detail;
            if (verdict.code == 0)
            {
                verdict.builder.StoreLayout(subShader->perDrawLayout);
                anyPassed = true;
            }
        }
        // Entries were appended in the order they were met, across variants and subshaders, so
        // they can be put in offset order only now. Entries with equal offsets keep the order in
        // which they were found.
        std::stable_sort(m_Info.perMaterialLayout.begin(), m_Info.perMaterialLayout.end(),
            [](const PerMaterialLayoutEntry& a, const PerMaterialLayoutEntry& b) { return a.offset < b.offset; });
        // One passing subshader is enough; the others keep their own codes.
        m_Info.batchCompatible = anyPassed;
    }
}

void ShaderConstantBufferInfo::Reset()
{
    for (MaterialTextureRecord& record : materialTextures)
        record = MaterialTextureRecord{-1, 0};
    materialTextureCount = 0;
    perMaterialLayout.clear();
    perMaterialBufferSize = -1;
    perDrawInstancingMask = 0;
    batchCompatible = false;
}

// Returns one bit per recognised member, plus the non-standard bit when something does not fit, or
// 0 for a buffer of another name. The array size stays 0 unless the buffer holds exactly one
// struct.
uint32_t GetPerDrawInstancingLayout(const GpuProgramConstantBuffer& buffer, int32_t& outArraySize)
{
    outArraySize = 0;
    if (std::strcmp(AnalysisNameOf(buffer.nameID), "LudexInstancing_PerDraw0") != 0)
        return 0;
    if (buffer.structs.size() != 1)
        return kPerDrawInstancingNonStandard;
    // The standard layout is up to four matrices of 64 bytes, each at a fixed offset.
    static const struct
    {
        const char* name;
        int32_t offset;
        uint32_t bit;
    } kMembers[] = {{"ludex_ObjectToWorldArray", 0, kPerDrawInstancingObjectToWorld},
        {"ludex_WorldToObjectArray", 64, kPerDrawInstancingWorldToObject},
        {"ludex_PreviousMatrixArray", 128, kPerDrawInstancingPreviousMatrix},
        {"ludex_PreviousMatrixIArray", 192, kPerDrawInstancingPreviousMatrixI}};
    const GpuProgramStructParam& param = buffer.structs[0];
    uint32_t result = 0;
    for (const GpuProgramStructMember& member : param.members)
    {
        // Members may be named "struct.member".
        const char* name = AnalysisNameOf(member.nameID);
        if (const char* dot = std::strrchr(name, '.'))
            name = dot + 1;
        uint32_t bit = kPerDrawInstancingNonStandard;
        // Name and offset must both match: ludex_WorldToObjectArray at offset 64 sets its bit, but
        // at offset 0 it counts as non-standard.
        for (const auto& known : kMembers)
            if (std::strcmp(name, known.name) == 0 && member.offset == known.offset)
                bit = known.bit;
        result |= bit;
    }
    outArraySize = param.arraySize;
    return result;
}

Material* GetBuiltinDefaultMaterial(int index)
{
    static const char* const kGetters[] = {"get_defaultMaterial", "get_defaultParticleMaterial",
        "get_defaultLineMaterial", "get_defaultTerrainMaterial", "get_defaultUIMaterial",
        "get_defaultUIOverdrawMaterial", "get_defaultUIETC1SupportedMaterial", "get_default2DMaterial"};
    // The upper bound is the last index of kGetters and has to change with it.
    if (index < 0 || index > 7)
        return nullptr;
    ScriptingObjectPtr result = InvokeRenderPipelineAssetGetter(kGetters[index]);
    return dynamic_ludex_cast<Material>(static_cast<Object*>(ScriptingObjectGetNativePtr(result)));
}

void AnalyzeConstantBuffers(ShaderLabShader* shader, ShaderConstantBufferInfo& info)
{
    // Without a shader the info is left untouched, not reset.
    if (shader == nullptr)
        return;
    ConstantBufferAnalysis(*shader, info).Run();
}
