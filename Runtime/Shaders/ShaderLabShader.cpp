/*
 * Builds a shader from its serialized form and works out which subshader serves each render path.
 * CreateShaderLabShader creates subshaders and passes, fills entry 0 of the pass state caches,
 * appends the fallback's subshaders and then strips what the device cannot run; stripping reads
 * those cached states, so the order matters. PostLoad is a separate step that derives queue,
 * render path and batching data from tags and from pass flags set while stripping. Passes are
 * reference counted and can be shared between subshaders, whereas a shader owns its subshaders
 * outright.
 */
#include "Runtime/Shaders/ShaderLabShader.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    // Starts at the largest int, so no subshader is excluded by LOD. PostLoad reads it only for
    // shaders whose own maximumLOD is -1, and a change reaches a shader at its next PostLoad.
    int s_GlobalMaximumLOD = 2147483647;

    core::string& GlobalRenderPipelineName()
    {
        // A function-local static is constructed on first use, so the name does not depend on the
        // order in which files initialize their globals.
        static core::string name(kMemShader);
        return name;
    }

    int32_t StatePropertyId(const core::string& name)
    {
        if (name.empty())
            return kShaderPropertyIdUnset;
        FastPropertyName property;
        property.Init(name.c_str());
        return property.index;
    }

    ShaderStateValue ConvertValue(const SerializedShaderFloatValue& source)
    {
        ShaderStateValue value;
        value.property = source.name.index;
        // A state value is either bound to a property or a literal. When bound, the literal is
        // zeroed, and readers must test property before they trust value.
        value.value = value.property == kShaderPropertyIdUnset ? source.val : 0.0f;
        return value;
    }

    ShaderStencilOpValues ConvertStencilOp(const SerializedStencilOp& source)
    {
        ShaderStencilOpValues op;
        op.comp = ConvertValue(source.comp);
        op.pass = ConvertValue(source.pass);
        op.fail = ConvertValue(source.fail);
        op.zFail = ConvertValue(source.zFail);
        return op;
    }

    bool IsOrdinaryProperty(int32_t id)
    {
        return id != kShaderPropertyIdUnset && !FastPropertyName::IsBuiltinId(id);
    }

    void CopyTags(const SerializedTagMap& source, ShaderTagMap& out)
    {
        // Both the tag names and their values become ids. A tag already in the output is
        // overwritten.
        for (const auto& tag : source)
            out[ShaderTags::NameToID(tag.first)] = ShaderTags::NameToID(tag.second);
    }

    bool IsLiteral(const ShaderStateValue& value, float literal)
    {
        return value.property == kShaderPropertyIdUnset && value.value == literal;
    }

    void ConvertState(const SerializedShaderState& source, const ShaderTagMap& tags, ShaderPassState& state)
    {
        state.separateBlend = source.rtSeparateBlend ? 1 : 0;
        // Without separate blending only target 0 is converted, and the other targets keep the
        // values they were constructed with.
        const int targetCount = source.rtSeparateBlend ? 8 : 1;
        for (int t = 0; t < targetCount; ++t)
        {
            const SerializedShaderRTBlendState& rt = source.rtBlend[t];
            ShaderTargetBlendValues& target = state.targets[t];
            target.srcBlend = ConvertValue(rt.srcBlend);
            target.destBlend = ConvertValue(rt.destBlend);
            target.srcBlendAlpha = ConvertValue(rt.srcBlendAlpha);
            target.destBlendAlpha = ConvertValue(rt.destBlendAlpha);
            target.blendOp = ConvertValue(rt.blendOp);
            target.blendOpAlpha = ConvertValue(rt.blendOpAlpha);
            target.colMask = ConvertValue(rt.colMask);
        }
        state.zClip = ConvertValue(source.zClip);
        state.zTest = ConvertValue(source.zTest);
        state.zWrite = ConvertValue(source.zWrite);
        state.culling = ConvertValue(source.culling);
        state.offsetFactor = ConvertValue(source.offsetFactor);
        state.offsetUnits = ConvertValue(source.offsetUnits);
        state.alphaToMask = ConvertValue(source.alphaToMask);
        state.stencilRef = ConvertValue(source.stencilRef);
        state.readMask = ConvertValue(source.stencilReadMask);
        state.writeMask = ConvertValue(source.stencilWriteMask);
        state.stencilOp = ConvertStencilOp(source.stencilOp);
        state.stencilOpFront = ConvertStencilOp(source.stencilOpFront);
        state.stencilOpBack = ConvertStencilOp(source.stencilOpBack);
        state.gpuProgramId = source.gpuProgramID;
        // A shadow caster pass with the literal offset 1, 1 has it replaced by 0, 0. Offsets bound
        // to properties, or any other pair such as 1, 2, are kept. The test reads the converted
        // state, so it has to come after the ConvertValue calls above.
        if (IsLiteral(state.offsetFactor, 1.0f) && IsLiteral(state.offsetUnits, 1.0f) &&
            FindShaderTag(tags, ShaderTags::kLightModeID) == ShaderTags::kShadowCasterID)
        {
            state.offsetFactor.value = 0.0f;
            state.offsetUnits.value = 0.0f;
        }
    }

    ProgramVariantSet* CreateProgramVariantSet(const std::vector<SerializedSubProgram>& programs, int stage,
        int32_t gpuProgramId, Shader* owner, GpuProgramUsedNames& parameterProperties)
    {
        ProgramVariantSet* set = LUDEX_NEW(ProgramVariantSet, kMemShader)();
        set->stageIndex = stage;
        set->gpuProgramId = gpuProgramId;
        ProgramVariantSource source;
        // Without an owner the variants are created from a default-constructed source.
        if (owner != nullptr)
            source = owner->MakeVariantSource();
        for (const SerializedSubProgram& program : programs)
        {
            // A program for which no variant is created is skipped, so the set may end up with
            // fewer variants than the list has programs, or with none.
            if (ProgramVariant* variant = CreateProgramVariant(program, &parameterProperties, source))
                set->AddVariant(variant);
        }
        return set;
    }

    // Null means the pass is left out, not that the subshader fails; CreateSubShader simply goes
    // on to the next pass.
    ShaderPass* CreateNormalPass(const SerializedPass& source, Shader* owner)
    {
        ShaderTagMap tags;
        CopyTags(source.m_State.m_Tags, tags);
        // Deferred passes only where the device has the deferred shading path.
        if (FindShaderTag(tags, ShaderTags::kLightModeID) == ShaderTags::kLightModeValueIDs[10] &&
            !GetGraphicsCaps().deferredShadingSupported)
            return nullptr;
        // A pass with lighting but no LightMode is treated as a Vertex pass. This must precede the
        // copy into pass->tags, since BuildLightModeToPass, Strip and PostLoad all classify the
        // pass by that tag.
        if (source.m_State.lighting && FindShaderTag(tags, ShaderTags::kLightModeID) == 0)
            tags[ShaderTags::kLightModeID] = ShaderTags::kVertexID;

        ShaderPass* pass = LUDEX_NEW(ShaderPass, kMemShader)(kShaderPassKindNormal);
        pass->tags = tags;
        ConvertState(source.m_State, tags, pass->state);
        // The stencil reference is recorded beside the properties the program variants add below,
        // but only when it is bound to a property that is not built in.
        if (IsOrdinaryProperty(pass->state.stencilRef.property))
            pass->parameterProperties.insert(pass->state.stencilRef.property);
        pass->hasInstancingVariant = source.m_HasInstancingVariant;
        pass->hasProceduralInstancingVariant = source.m_HasProceduralInstancingVariant;
        pass->name = source.m_State.m_Name;
        for (int stage = 0; stage < kShaderPassStageCount; ++stage)
        {
            // Bit n of the mask stands for stage n, so a mask of 6 builds stages 1 and 2, the pair
            // IsSupported demands.
            if ((source.m_ProgramMask & (1u << stage)) == 0)
                continue;
            ProgramVariantSet* set = CreateProgramVariantSet(source.m_Programs[stage], stage, pass->state.gpuProgramId,
                owner, pass->parameterProperties);
            if (set->HasUsableVariants())
                pass->state.SetStage(stage, set);
            else
                pass->state.hasUnsupportedProgram = true;
            // Gives up this function's own reference on both branches, so the set must not be
            // touched after this line.
            set->Release();
        }
        pass->state.FinishStages();
        return pass;
    }

    ShaderPass* CreateGrabPass(const SerializedPass& source)
    {
        ShaderPass* pass = LUDEX_NEW(ShaderPass, kMemShader)(kShaderPassKindGrab);
        pass->name = source.m_Name;
        CopyTags(source.m_Tags, pass->tags);
        // A grab pass with no texture name keeps the unset id from the constructor.
        if (!source.m_TextureName.empty())
            pass->grabTextureName = StatePropertyId(source.m_TextureName);
        return pass;
    }

    core::string UpperAscii(const core::string& text)
    {
        core::string upper(text);
        // The cast to unsigned char is required: std::toupper has undefined behaviour for negative
        // values, which bytes above 127 become where char is signed.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }

    // Whether the UsePass added a pass.
    bool AddUsePasses(const SerializedPass& source, SubShader& subShader, dynamic_array<int32_t>& referenced,
        bool resolveFromList)
    {
        const core::string& useName = source.m_UseName;
        // The last slash separates the two names, because shader names contain slashes themselves:
        // "Custom/Lit/BASE" means pass BASE of shader "Custom/Lit". A name without a slash, or
        // whose only slash comes first, fails.
        const size_t slash = useName.rfind('/');
        if (slash == core::string::npos || slash == 0)
            return false;
        core::string shaderName = useName.substr(0, slash);
        if (shaderName.size() > 255)
            shaderName.resize(255);
        const core::string passName = UpperAscii(useName.substr(slash + 1));
        Shader* shader = FindReferencedShader(shaderName.c_str(), referenced, resolveFromList);
        if (shader == nullptr || shader->GetShaderLabShader() == nullptr ||
            shader->GetShaderLabShader()->GetSubShaderCount() == 0)
            return false;
        // Only the first subshader of the other shader is searched. Its passes are compared by
        // upper-cased name, and each match is added, so one UsePass can bring in several passes.
        const SubShader& target = shader->GetShaderLabShader()->GetSubShader(0);
        bool added = false;
        for (ShaderPass* pass : target.passes)
        {
            if (UpperAscii(pass->name) != passName)
                continue;
            // The pass now belongs to two subshaders. This extra reference is the one that
            // ~SubShader of the new owner releases.
            pass->Retain();
            subShader.AddPass(pass);
            added = true;
        }
        return added;
    }

    SubShader* CreateSubShader(const SerializedSubShader& source, dynamic_array<int32_t>& referenced,
        bool resolveFromList, Shader* owner)
    {
        SubShader* subShader = LUDEX_NEW(SubShader, kMemShader)();
        for (const SerializedPass& pass : source.m_Passes)
        {
            switch (pass.m_Type)
            {
                case kSerializedPassNormal:
                    if (ShaderPass* created = CreateNormalPass(pass, owner))
                        subShader->AddPass(created);
                    break;
                case kSerializedPassGrab: subShader->AddPass(CreateGrabPass(pass)); break;
                case kSerializedPassUse:
                    if (!AddUsePasses(pass, *subShader, referenced, resolveFromList))
                    {
                        // An unresolved UsePass discards the whole subshader, including the passes
                        // already added, which its destructor releases. The caller then continues
                        // with the next subshader.
                        LUDEX_DELETE(subShader, kMemShader);
                        return nullptr;
                    }
                    break;
                default: break;
            }
        }
        CopyTags(source.m_Tags, subShader->tags);
        subShader->lod = source.m_LOD;
        // Comes after all passes are added, since the table stores positions in the pass list.
        subShader->BuildLightModeToPass();
        return subShader;
    }

    void AddDefaultProperties(const SerializedProperties& info, ShaderPropertySheet& sheet)
    {
        for (const SerializedProperty& property : info.m_Props)
        {
            FastPropertyName name;
            name.Init(property.m_Name.c_str());
            const float* d = property.m_DefValue;
            const bool gammaBit = (property.m_Flags & kSerializedPropFlagGamma) != 0;
            switch (property.m_Type)
            {
                case kSerializedPropColor:
                {
                    // Colors carry the gamma flag by default and lose it only when marked HDR
                    // without the gamma bit. Vectors, floats and ranges work the other way round
                    // and carry it only when the gamma bit is set.
                    const bool hdrOnly = (property.m_Flags & kSerializedPropFlagHDR) != 0 && !gammaBit;
                    sheet.SetVector(name.index, Vector4f(d[0], d[1], d[2], d[3]),
                        hdrOnly ? 0 : kShaderPropFlagGammaColor);
                    break;
                }
                case kSerializedPropVector:
                    sheet.SetVector(name.index, Vector4f(d[0], d[1], d[2], d[3]),
                        gammaBit ? kShaderPropFlagGammaColor : 0);
                    break;
                case kSerializedPropFloat:
                case kSerializedPropRange:
                    sheet.SetFloat(name.index, d[0], gammaBit ? kShaderPropFlagGammaColor : 0);
                    break;
                case kSerializedPropTexture:
                {
                    // Every default name gets its id, the empty one included (an ordinary name).
                    FastPropertyName defaultName(property.m_DefTexture.m_DefaultName.c_str());
                    const ShaderTextureDeclaration declaration = {defaultName.index, property.m_DefTexture.m_TexDim};
                    // A texture property that is already in the sheet keeps its first declaration.
                    if (sheet.Find(kShaderPropTexture, name.index) < 0)
                        sheet.AddNewTextureProperty(name.index, &declaration);
                    break;
                }
                default: break;
            }
        }
    }

    void ApplyFallback(ShaderLabShader& shader, const SerializedShader& source, dynamic_array<int32_t>& referenced,
        bool resolveFromList)
    {
        // The name is empty both when the source names no fallback and when it names the shader
        // itself, as CreateShaderLabShader drops a self-reference.
        if (shader.fallbackName.empty())
            return;
        Shader* fallback = FindReferencedShader(shader.fallbackName.c_str(), referenced, resolveFromList);
        if (fallback == nullptr)
        {
            ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", source.m_Name.c_str(),
                shader.fallbackName.c_str());
            return;
        }
        ShaderLabShader* compiled = fallback->GetShaderLabShader();
        if (compiled == nullptr)
        {
            ConsolePrintf("Shader '%s': failed to set fallback shader '%s'\n", source.m_Name.c_str(),
                shader.fallbackName.c_str());
            return;
        }
        for (SubShader* subShader : compiled->subShaders)
        {
            // The fallback shader keeps its own subshaders; the clones share only the passes. They
            // are appended at the end, so in PostLoad the shader's own subshaders are considered
            // first.
            SubShader* copy = subShader->Clone();
            copy->fromFallback = true;
            shader.subShaders.push_back(copy);
        }
    }

    void ResolveDependenciesAndStrip(ShaderLabShader& shader, const SerializedShader& source,
        dynamic_array<int32_t>& referenced, bool resolveFromList)
    {
        for (const auto& dependency : shader.dependencies)
        {
            // A missing dependency is only reported and the shader is still built.
            if (FindReferencedShader(dependency.second.c_str(), referenced, resolveFromList) == nullptr)
                ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", source.m_Name.c_str(),
                    dependency.first.c_str(), dependency.second.c_str());
        }
        // Runs from the back so that erasing entry i leaves the indices still to be visited
        // unchanged.
        for (int i = shader.GetSubShaderCount() - 1; i >= 0; --i)
        {
            SubShader* subShader = shader.subShaders[i];
            if (subShader->Strip(source.m_Name.c_str()))
                continue;
            shader.removedSubShaders.push_back(subShader);
            shader.subShaders.erase(shader.subShaders.begin() + i);
        }
        for (SubShader* removed : shader.removedSubShaders)
            LUDEX_DELETE(removed, kMemShader);
        shader.removedSubShaders.clear();
        // Collected after stripping, so only passes that survived contribute properties.
        for (SubShader* subShader : shader.subShaders)
        {
            for (ShaderPass* pass : subShader->passes)
                pass->state.CollectReferencedProperties(*shader.defaultProperties, shader.stateProperties);
        }
    }

    bool TagValueIs(const ShaderTagMap& tags, int32_t tag, const char* upperText)
    {
        const int32_t value = FindShaderTag(tags, tag);
        // Tag value 0 means the tag is absent and never matches. Only the tag's text is
        // upper-cased, so upperText has to be given in capitals.
        return value != 0 && UpperAscii(ShaderTags::IDToName(value)) == upperText;
    }

    bool TagValueContains(const ShaderTagMap& tags, int32_t tag, const char* upperText)
    {
        const int32_t value = FindShaderTag(tags, tag);
        return value != 0 && UpperAscii(ShaderTags::IDToName(value)).find(upperText) != core::string::npos;
    }

    bool BlendOpsSupported(const GfxBlendState& blend)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (blend.separateMRTBlend && !caps.hasIndependentBlend)
            return false;
        // Without separate blending the first target speaks for all, as only that one was
        // converted.
        const int targets = blend.separateMRTBlend ? 8 : 1;
        for (int t = 0; t < targets; ++t)
        {
            const int op = blend.renderTarget[t].blendOp;
            const int opAlpha = blend.renderTarget[t].blendOpAlpha;
            if ((op == 3 || op == 4 || opAlpha == 3 || opAlpha == 4) && !caps.hasBlendMinMax)
                return false;
            if (op >= 5 && op <= 20 && !caps.hasBlendLogicOps)
                return false;
            // Operations 21 to 35 must be the same for color and alpha. The check after this one
            // catches the reverse case, an alpha operation in that range beside a color operation
            // outside it.
            if (op >= 21 && op <= 35 && (op != opAlpha || !caps.hasAdvancedBlend))
                return false;
            if (opAlpha >= 21 && opAlpha <= 35 && opAlpha != op)
                return false;
        }
        return true;
    }
}

int32_t FindShaderTag(const ShaderTagMap& tags, int32_t tag)
{
    ShaderTagMap::const_iterator it = tags.find(tag);
    // Callers read 0 as "no such tag".
    return it != tags.end() ? it->second : 0;
}

int GetPassTypeForLightMode(int32_t valueId)
{
    // A pass without a LightMode counts as type 0, while a LightMode value not in the table
    // becomes type 13.
    if (valueId == 0)
        return 0;
    for (int type = 0; type < ShaderTags::kLightModeCount; ++type)
    {
        if (ShaderTags::kLightModeValueIDs[type] == valueId)
            return type;
    }
    return 13;
}

int GetRenderPathForPassType(int passType)
{
    // Several types can share a path, and Strip relies on this: types 4 and 5 both map to path 2,
    // so losing one removes the other. Types without a case belong to no path.
    switch (passType)
    {
        case 1: return 0;
        case 2:
        case 3: return 1;
        case 4:
        case 5: return 2;
        case 6:
        case 7: return 3;
        case 10: return 4;
        case 12: return 5;
        default: return kRenderPathNone;
    }
}

int GetGlobalMaximumShaderLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumShaderLOD(int lod)
{
    s_GlobalMaximumLOD = lod;
}

const core::string& GetGlobalRenderPipeline()
{
    return GlobalRenderPipelineName();
}

void SetGlobalRenderPipeline(const char* name)
{
    GlobalRenderPipelineName() = name != nullptr ? name : "";
}

bool ParseQueue(const char* text, int& outValue)
{
    static const struct
    {
        const char* name;
        int value;
    } kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000},
        {"OVERLAY", 4000}};
    const core::string upper = UpperAscii(core::string(text != nullptr ? text : ""));
    for (const auto& queue : kQueues)
    {
        const size_t length = std::strlen(queue.name);
        // A prefix match, so an offset may follow the name: "Geometry+10" gives 2000 + 10 = 2010
        // and "Transparent-5" gives 2995. Text after the digits is ignored.
        if (std::strncmp(upper.c_str(), queue.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            outValue = queue.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise
        // look like a failure here.
        errno = 0;
        const long long offset = std::strtoll(rest, &end, 10);
        // No number follows the name, as in "GeometryX". No later entry matches either, and the
        // function returns false with outValue untouched.
        if (end == rest)
            continue;
        // A sum outside the int range has no queue: refused rather than wrapped.
        const long long sum = queue.value + offset;
        if (errno == ERANGE || sum > INT32_MAX || sum < INT32_MIN)
            return false;
        outValue = static_cast<int>(sum);
        return true;
    }
    return false;
}

// Passes.

ShaderPass::ShaderPass(int passKind)
    : kind(passKind)
    , name(kMemShader)
    , grabTextureName(kShaderPropertyIdUnset)
    , hasInstancingVariant(false)
    , hasProceduralInstancingVariant(false)
    , passType(0)
    , passFlags(0)
    , m_RefCount(1)
{
}

void ShaderPass::Release()
{
    // The count starts at 1 for the creator. The pass deletes itself when the last reference goes,
    // so a caller must not use it afterwards.
    if (--m_RefCount == 0)
        LUDEX_DELETE(this, kMemShader);
}

// Strip uses the answer to decide whether the pass stays. Grab passes need no program and always
// qualify; other passes need stages 1 and 2, no stage marked unsupported, and blend operations the
// device offers.
bool ShaderPass::IsSupported(const char* shaderName) const
{
    if (kind == kShaderPassKindGrab)
        return true;
    if (kind == kShaderPassKindUse)
        return false;
    if (state.stages[1] == nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, name.c_str());
        return false;
    }
    if (state.stages[2] == nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, name.c_str());
        return false;
    }
    if (state.hasUnsupportedProgram)
        return false;
    // Entry 0 is the one CreateShaderLabShader prepares before stripping. When it or its blend
    // state is absent, the blend check is skipped.
    const ShaderDeviceStates* states = state.FindStates(0);
    if (states != nullptr && states->blend != nullptr && !BlendOpsSupported(states->blend->sourceState))
        return false;
    return true;
}

// Subshaders.

SubShader::SubShader()
    : passes(kMemShader)
    , lod(0)
    , lightModeToPass(kMemShader)
    , fromFallback(false)
    , renderPathMask(0)
    , hasLitPath(false)
    , hasForwardAdd(false)
    , forwardBaseOnlyDirectional(false)
    , forwardAddShadows(false)
    , castsShadows(true)
    , shadowCasterPass(-1)
    , queue(-1)
{
}

SubShader::~SubShader()
{
    // Releases rather than deletes, because a clone or a UsePass in another shader may still hold
    // the pass.
    for (ShaderPass* pass : passes)
        pass->Release();
}

// Copies the lists but shares the passes, each with an added reference. The queue, the render path
// mask and the forward flags are not copied; they start at the constructor's values until PostLoad
// computes them.
SubShader* SubShader::Clone() const
{
    SubShader* copy = LUDEX_NEW(SubShader, kMemShader)();
    for (ShaderPass* pass : passes)
    {
        pass->Retain();
        copy->passes.push_back(pass);
    }
    copy->tags = tags;
    copy->lod = lod;
    copy->lightModeToPass.assign(lightModeToPass.begin(), lightModeToPass.end());
    copy->castsShadows = castsShadows;
    copy->shadowCasterPass = shadowCasterPass;
    return copy;
}

void SubShader::BuildLightModeToPass()
{
    int32_t largest = 0;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (ShaderPass* pass : passes)
    {
        int32_t id = FindShaderTag(pass->tags, ShaderTags::kLightModeID);
        if (id == 0)
            id = ShaderTags::kLightModeValueIDs[14];
        ids.push_back(id);
        if (id > largest)
            largest = id;
    }
    // Slot id - 1 holds the pass for an id, so the table is as long as the largest id in use: with
    // ids 3 and 7 it has seven slots, five of them -1.
    lightModeToPass.resize_uninitialized(static_cast<size_t>(largest));
    for (int16_t& entry : lightModeToPass)
        entry = -1;
    // Walking backwards lets the earliest pass write last, so it wins when several passes share a
    // LightMode.
    for (int i = static_cast<int>(passes.size()) - 1; i >= 0; --i)
    {
        if (ids[i] <= 0)
        {
            LUDEX_LOG_WARNING("Pass '%s' has unknown LightMode\n", passes[i]->name.c_str());
            continue;
        }
        lightModeToPass[ids[i] - 1] = static_cast<int16_t>(i);
    }
}

int SubShader::FindPassForLightMode(int32_t valueId) const
{
    // Ids beyond the table belong to no pass here; the check also covers an empty table and the
    // value 0 of an absent tag.
    if (valueId <= 0 || static_cast<size_t>(valueId) > lightModeToPass.size())
        return -1;
    return lightModeToPass[valueId - 1];
}

void SubShader::FindShadowCasterPass()
{
    shadowCasterPass = -1;
    for (int i = 0; i < GetPassCount(); ++i)
    {
        if (FindShaderTag(passes[i]->tags, ShaderTags::kLightModeID) == ShaderTags::kShadowCasterID)
        {
            shadowCasterPass = i;
            return;
        }
    }
}

// Answers whether the subshader is still usable. It drops unsupported passes, then every pass
// related to a dropped one, and false tells the caller to discard the subshader. It also sets
// passType and passFlags, which PostLoad reads later.
bool SubShader::Strip(const char* shaderName)
{
    bool removedAny = false;
    bool removedPath[kRenderPathCount + 1] = {};
    bool removedType[ShaderTags::kLightModeCount] = {};
    if (!passes.empty())
    {
        for (size_t i = 0; i < passes.size();)
        {
            ShaderPass* pass = passes[i];
            const int32_t lightMode = FindShaderTag(pass->tags, ShaderTags::kLightModeID);
            pass->passType = GetPassTypeForLightMode(lightMode);
            pass->passFlags = 0;
            if (TagValueContains(pass->tags, ShaderTags::kRequireOptionsID, "SOFTVEGETATION"))
                pass->passFlags |= 1;
            if (TagValueContains(pass->tags, ShaderTags::kPassFlagsID, "ONLYDIRECTIONAL"))
                pass->passFlags |= 2;
            if (pass->IsSupported(shaderName))
            {
                ++i;
                continue;
            }
            // Losing an untagged or vertex-lit pass makes the whole subshader unusable. The list
            // may already be partly stripped at this point, which is harmless only because the
            // caller deletes the subshader on false.
            if (pass->tags.empty() || lightMode == 0 || lightMode == ShaderTags::kVertexID ||
                lightMode == ShaderTags::kVertexLMID || lightMode == ShaderTags::kVertexLMRGBMID)
                return false;
            removedPath[GetRenderPathForPassType(pass->passType)] = true;
            removedType[pass->passType] = true;
            pass->Release();
            // The index is not advanced, since the next pass has moved into this position.
            passes.erase(passes.begin() + i);
            removedAny = true;
        }
        if (removedAny && !passes.empty())
        {
            // A path is kept whole or not at all. With types 4, 5 and 8 where 5 is unsupported,
            // path 2 is marked and 4 goes as well, while 8 stays because it has no path and its
            // own type was not removed.
            for (size_t i = 0; i < passes.size();)
            {
                ShaderPass* pass = passes[i];
                const int path = GetRenderPathForPassType(pass->passType);
                if ((path != kRenderPathNone && removedPath[path]) || removedType[pass->passType])
                {
                    pass->Release();
                    passes.erase(passes.begin() + i);
                    continue;
                }
                ++i;
            }
        }
        if (removedAny)
        {
            // Erasing shifts pass positions, so both the table and the shadow caster index have to
            // be rebuilt.
            BuildLightModeToPass();
            FindShadowCasterPass();
        }
        if (passes.size() >= 2)
            return true;
        if (passes.size() == 1)
        {
            // A grab pass on its own does not make a subshader usable, so it is released and the
            // subshader reported as empty.
            if (passes[0]->kind != kShaderPassKindGrab)
                return true;
            passes[0]->Release();
            passes.clear();
        }
    }
    ConsolePrintf("WARNING: Shader ");
    ConsolePrintf("Unsupported: '%s' - All passes removed\n", shaderName);
    ConsolePrintf("WARNING: Shader ");
    ConsolePrintf("Did you use #pragma only_renderers and omit this platform?\n");
    return false;
}

// Shaders.

ShaderLabShader::ShaderLabShader()
    : subShaders(kMemShader)
    , removedSubShaders(kMemShader)
    , name(kMemShader)
    , customEditorName(kMemShader)
    , fallbackName(kMemShader)
    , defaultProperties(LUDEX_NEW(ShaderPropertySheet, kMemShader)(kMemShader))
    , stateProperties(kMemShader)
    , firstUsableSubShader(0)
    , queue(kDefaultShaderQueue)
    , maximumLOD(-1)
    , ignoreProjector(false)
    , disableBatching(0)
    , hasLitPath(false)
{
    // -1 means no subshader serves the path; PostLoad fills in the real indices.
    for (int& index : renderPathSubShader)
        index = -1;
}

ShaderLabShader::~ShaderLabShader()
{
    // The shader owns the property sheet and the subshaders in both lists. A subshader must
    // therefore be in only one of them, which is why stripping erases it from the first after
    // moving it to the second.
    LUDEX_DELETE(defaultProperties, kMemShader);
    for (SubShader* subShader : subShaders)
        LUDEX_DELETE(subShader, kMemShader);
    for (SubShader* subShader : removedSubShaders)
        LUDEX_DELETE(subShader, kMemShader);
}

ShaderPropertySheet* ShaderLabShader::CloneDefaultProperties(MemLabelId label) const
{
    // The caller owns the returned copy, and changes to it do not reach the shader's defaults.
    ShaderPropertySheet* sheet = LUDEX_NEW(ShaderPropertySheet, label)(label);
    *sheet = *defaultProperties;
    return sheet;
}

int32_t ShaderLabShader::GetTagValue(int32_t tag, bool activeSubShaderOnly) const
{
    if (subShaders.empty())
        return 0;
    // Reads only the subshader PostLoad selected; otherwise the first subshader that has the tag
    // answers. The index is valid for any non-empty list, as it starts at 0 and PostLoad never
    // leaves it at -1.
    if (activeSubShaderOnly)
        return FindShaderTag(subShaders[firstUsableSubShader]->tags, tag);
    for (SubShader* subShader : subShaders)
    {
        if (const int32_t value = FindShaderTag(subShader->tags, tag))
            return value;
    }
    return 0;
}

int ShaderLabShader::GetSubShaderQueue(int index) const
{
    const int subQueue = subShaders[index]->queue;
    // A subshader without a queue of its own, stored as -1, takes the shader's queue.
    return subQueue != -1 ? subQueue : queue;
}

void ShaderLabShader::PrepareStateCaches(int32_t key, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global)
{
    for (SubShader* subShader : subShaders)
    {
        for (ShaderPass* pass : subShader->passes)
            pass->state.GetOrCreateStates(key, material, global);
    }
}

// Recomputes everything it derives, so it can be called again after the LOD limit or the pipeline
// name changes. It works in two stages: first each subshader's own data, then the choice of
// subshader per path and the values taken from the active one. The owner is used only for error
// messages and may be null.
void ShaderLabShader::PostLoad(const Shader* owner)
{
    const char* ownerName = owner != nullptr ? owner->GetShaderName() : "Unknown";
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    hasLitPath = false;
    for (SubShader* subShader : subShaders)
    {
        SubShader& s = *subShader;
        s.renderPathMask = 0;
        s.hasLitPath = s.hasForwardAdd = s.forwardBaseOnlyDirectional = s.forwardAddShadows = false;
        bool anyAlways = false;
        for (ShaderPass* pass : s.passes)
        {
            pass->passType = GetPassTypeForLightMode(FindShaderTag(pass->tags, ShaderTags::kLightModeID));
            const int path = GetRenderPathForPassType(pass->passType);
            if (path != kRenderPathNone)
                s.renderPathMask |= 1u << path;
            if (pass->passType == 0)
                anyAlways = true;
            // Bit 2 of passFlags is set by Strip from the ONLYDIRECTIONAL pass flag, so stripping
            // has to come first.
            if (pass->passType == 4 && (pass->passFlags & 2) != 0)
                s.forwardBaseOnlyDirectional = true;
            if (pass->passType == 5)
            {
                s.hasForwardAdd = true;
                // An additive pass supports shadows either through its tag or because a variant
                // set of any stage uses shadow keywords; one such pass is enough for the
                // subshader.
                bool shadows = FindShaderTag(pass->tags, ShaderTags::kShadowSupportID) != 0;
                for (ProgramVariantSet* set : pass->state.stages)
                    shadows = shadows || (set != nullptr && set->UsesShadowKeywords());
                s.forwardAddShadows = s.forwardAddShadows || shadows;
            }
        }
        // 5 is bits 0 and 2: a subshader that names no path but has a type 0 pass becomes a
        // candidate for paths 0 and 2.
        if (s.renderPathMask == 0 && anyAlways)
            s.renderPathMask = 5;
        // 0xD is bits 0, 2 and 3, so a subshader serving only path 1, 4 or 5 does not count as
        // lit.
        s.hasLitPath = (s.renderPathMask & 0xD) != 0;
        hasLitPath = hasLitPath || s.hasLitPath;
        s.FindShadowCasterPass();
        s.castsShadows = !TagValueIs(s.tags, ShaderTags::kForceNoShadowCastingID, "TRUE");
        s.queue = -1;
        if (const int32_t queueTag = FindShaderTag(s.tags, ShaderTags::kQueueID))
        {
            const core::string text = ShaderTags::IDToName(queueTag);
            int value = 0;
            if (ParseQueue(text.c_str(), value))
                s.queue = value;
            else
                LUDEX_LOG_ERROR_OBJECT(ownerID, "Shader %s uses undefined Queue: '%s'", ownerName, text.c_str());
        }
    }

    const int limit = maximumLOD != -1 ? maximumLOD : s_GlobalMaximumLOD;
    firstUsableSubShader = -1;
    const core::string& pipeline = GlobalRenderPipelineName();
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        renderPathSubShader[path] = -1;
        for (int i = 0; i < GetSubShaderCount(); ++i)
        {
            const SubShader& s = *subShaders[i];
            // A subshader with no passes or an LOD above the limit is passed over for every path.
            // With a limit of 200, one of LOD 300 is skipped and one of LOD 200 accepted.
            if (s.passes.empty() || s.lod > limit)
                continue;
            const int32_t pipelineTag = FindShaderTag(s.tags, ShaderTags::kRenderPipelineID);
            // An untagged subshader fits any pipeline. A tagged one must match the current name
            // exactly, without the upper-casing used for other tags.
            if (pipelineTag != 0 && ShaderTags::IDToName(pipelineTag) != pipeline)
                continue;
            // Set before the path test, so the first subshader that passes the filters is active
            // even if it serves no path.
            if (firstUsableSubShader == -1)
                firstUsableSubShader = i;
            if ((s.renderPathMask & (1u << path)) != 0)
            {
                renderPathSubShader[path] = i;
                break;
            }
        }
    }
    // Drops a path when an earlier one found a better, lower-numbered subshader. With entries 1,
    // -1, 0, 2, path 2 keeps subshader 0, but path 3 is cleared because path 0 uses 1, which comes
    // before 2. Path 1 is never cleared, though it still counts against later paths.
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        if (path == 1 || renderPathSubShader[path] == -1)
            continue;
        for (int earlier = 0; earlier < path; ++earlier)
        {
            if (renderPathSubShader[earlier] != -1 && renderPathSubShader[earlier] < renderPathSubShader[path])
            {
                renderPathSubShader[path] = -1;
                break;
            }
        }
    }
    // Keeps the index usable for a non-empty list even when every subshader was filtered out. For
    // an empty list it is 0 too, hence the check before the access below.
    if (firstUsableSubShader == -1)
        firstUsableSubShader = 0;

    queue = kDefaultShaderQueue;
    ignoreProjector = false;
    disableBatching = 0;
    if (subShaders.empty())
        return;
    const SubShader& active = *subShaders[firstUsableSubShader];
    if (const int32_t queueTag = FindShaderTag(active.tags, ShaderTags::kQueueID))
    {
        const core::string text = ShaderTags::IDToName(queueTag);
        int value = 0;
        if (ParseQueue(text.c_str(), value))
            queue = value;
        else
            LUDEX_LOG_ERROR_OBJECT(ownerID, "Shader %s uses undefined Queue: '%s'", ownerName, text.c_str());
    }
    ignoreProjector = TagValueIs(active.tags, ShaderTags::kIgnoreProjectorID, "TRUE");
    // 0 leaves batching on, 1 stands for the tag value TRUE and 2 for LODFADING; other texts stay
    // at 0.
    if (TagValueIs(active.tags, ShaderTags::kDisableBatchingID, "TRUE"))
        disableBatching = 1;
    else if (TagValueIs(active.tags, ShaderTags::kDisableBatchingID, "LODFADING"))
        disableBatching = 2;
}

ShaderLabShader* CreateShaderLabShader(const SerializedShader& source, dynamic_array<int32_t>& referenced,
    bool resolveFromList, Shader* owner)
{
    // With resolveFromList the caller's list is kept for the lookups below; otherwise it starts
    // empty.
    if (!resolveFromList)
        referenced.clear();
    ShaderLabShader* shader = LUDEX_NEW(ShaderLabShader, kMemShader)();
    shader->name = source.m_Name;
    shader->customEditorName = source.m_CustomEditorName;
    // A shader naming itself as fallback is treated as having none, which avoids looking up the
    // shader being built.
    if (source.m_FallbackName != source.m_Name)
        shader->fallbackName = source.m_FallbackName;
    shader->dependencies = source.m_Dependencies;
    AddDefaultProperties(source.m_PropInfo, *shader->defaultProperties);
    for (const SerializedSubShader& subShader : source.m_SubShaders)
    {
        if (SubShader* created = CreateSubShader(subShader, referenced, resolveFromList, owner))
            shader->subShaders.push_back(created);
    }
    // Entry 0 of every pass's state cache: the states for the global values of this moment.
    shader->PrepareStateCaches(0, nullptr, &GetGlobalPassContext().properties);
    // Appended before stripping, so the fallback's subshaders go through the same support checks
    // and can save a shader whose own subshaders all fail.
    ApplyFallback(*shader, source, referenced, resolveFromList);
    ResolveDependenciesAndStrip(*shader, source, referenced, resolveFromList);
    if (shader->subShaders.empty())
    {
        if (!source.m_DisableNoSubshadersMessage)
        {
            ConsolePrintf("ERROR: Shader ");
            ConsolePrintf("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        // Null tells the caller that nothing can run here. The console message may be switched off
        // by the source, but the result is the same.
        LUDEX_DELETE(shader, kMemShader);
        return nullptr;
    }
    return shader;
}
