/*
 * Applies one shader pass to the graphics device: it picks program variants, hands over their
 * parameter values, then sets blend, depth, raster and stencil states. A state value is either a
 * literal or a property id resolved against the material and global sheets.
 * CollectReferencedProperties gathers those ids, ComputeStateKey hashes the values of such a list,
 * and GetOrCreateStates stores device states under a key, so that ApplyPass can look them up
 * instead of evaluating again. Shader values take one of two routes: threadable devices get
 * prepared bytes and a cheap path when nothing changed, others get the property sheets themselves.
 * The record of what was last applied lives in the pass state and is updated through const
 * references.
 */
#include <cstring>
#include <typeinfo>

#include <xxhash.h>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

namespace
{
    // Shared by ComputeStateKey and ComputeParameterHash; changing it changes the results of both.
    const uint32_t kStateKeySeed = 0x8F37154Bu;

    // Truncation toward zero, saturated to the int range; NaN reads as 0. Property values come from
    // materials and scripts, so out-of-range numbers must not reach a plain conversion.
    int TruncateToInt(float value)
    {
        // NaN is the one value that does not equal itself, so this catches it before the range
        // tests, which it would pass through.
        if (!(value == value))
            return 0;
        // The bound is 2^31 because 2147483647 has no exact float. The largest float below it is
        // 2147483520, which converts without overflow.
        if (value >= 2147483648.0f)
            return 2147483647;
        // The lowest int is written as a subtraction because 2147483648 does not fit an int
        // literal.
        if (value <= -2147483648.0f)
            return -2147483647 - 1;
        return static_cast<int>(value);
    }

    // Truncates first and clamps after, so with a range of 0 to 10 the value 10.9 gives 10, -0.9
    // gives 0 and 1e20 gives 10.
    int ClampInt(float value, int low, int high)
    {
        const int v = TruncateToInt(value);
        return v < low ? low : (v > high ? high : v);
    }

    // True only for four literals of 8, 0, 0 and 0. A value bound to a property counts as
    // non-default whatever the property holds, since no sheet is consulted here.
    bool IsDefaultStencilOp(const ShaderStencilOpValues& op)
    {
        const ShaderStateValue* values[4] = {&op.comp, &op.pass, &op.fail, &op.zFail};
        for (const ShaderStateValue* v : values)
        {
            if (v->property != kShaderPropertyIdUnset)
                return false;
        }
        return op.comp.value == 8.0f && op.pass.value == 0.0f && op.fail.value == 0.0f && op.zFail.value == 0.0f;
    }

    // The device as a threadable one, or null; the answer is remembered for the last device class.
    GfxThreadableDevice* AsThreadable(GfxDevice& device)
    {
        static const std::type_info* s_Class = nullptr;
        static bool s_Threadable = false;
        // Comparing type_info addresses keeps the dynamic_cast to the calls where the device class
        // differs from the previous one.
        const std::type_info* deviceClass = &typeid(device);
        if (deviceClass != s_Class)
        {
            s_Class = deviceClass;
            s_Threadable = dynamic_cast<GfxThreadableDevice*>(&device) != nullptr;
        }
        // The static_cast relies on the remembered answer being for exactly this dynamic class,
        // which the block above ensures.
        return s_Threadable ? static_cast<GfxThreadableDevice*>(&device) : nullptr;
    }

    // Values per stage for a threadable device; the main thread's scratch, reused without allocating.
    dynamic_array<uint8_t>& StageScratch(int stage)
    {
        // Each array is built with its memory label. The returned reference is to shared storage,
        // so its contents last only until the next use of the same stage.
        static dynamic_array<uint8_t> scratch[kShaderPassStageCount] = {dynamic_array<uint8_t>(kMemShader),
            dynamic_array<uint8_t>(kMemShader), dynamic_array<uint8_t>(kMemShader), dynamic_array<uint8_t>(kMemShader),
            dynamic_array<uint8_t>(kMemShader), dynamic_array<uint8_t>(kMemShader)};
        return scratch[stage];
    }

    // Records a property id that a state value depends on. Literals and builtin ids are skipped,
    // and an id is listed once. An id without a float default in the shader's own sheet also marks
    // the pass as reading global properties, which makes ApplyPassDeviceStates bypass the state
    // cache.
    void AddReferenced(const ShaderStateValue& value, const ShaderPropertySheet& defaults, ShaderPassState& state)
    {
        const int32_t id = value.property;
        if (id == kShaderPropertyIdUnset || FastPropertyName::IsBuiltinId(id))
            return;
        // A known id can return early because the global flag was already settled when the id was
        // first added.
        for (int32_t known : state.referencedProperties)
        {
            if (known == id)
                return;
        }
        state.referencedProperties.push_back(id);
        if (defaults.Find(kShaderPropFloat, id) < 0)
            state.readsGlobalProperties = true;
    }
}

// The single place where a state value is resolved: the literal when no property is bound,
// otherwise a float looked up through both sheets.
float ShaderPassState::ReadValue(const ShaderStateValue& value, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global)
{
    if (value.property == kShaderPropertyIdUnset)
        return value.value;
    return GetFirstFloatValue(material, global, value.property);
}

// Turns the pass's state values into plain descriptions without touching the device. Integer
// fields are clamped or masked before narrowing, so a stray property value cannot wrap: 300 as a
// blend factor becomes 10, where a bare cast to uint8_t would give 44.
ShaderStateDescriptions ShaderPassState::EvaluateDescriptions(const ShaderPropertySheet* material,
    const ShaderPropertySheet* global) const
{
    ShaderStateDescriptions out = {};
    GfxBlendState& blend = out.blend;
    // Every target gets a default first, because without separateBlend the loop below fills only
    // target 0.
    for (GfxRenderTargetBlendState& target : blend.renderTarget)
        target = GfxRenderTargetBlendState{15, 1, 0, 1, 0, 0, 0};
    const int targetCount = separateBlend ? 8 : 1;
    for (int t = 0; t < targetCount; ++t)
    {
        const ShaderTargetBlendValues& values = targets[t];
        // This out hides the outer description of the same name; inside the loop it means the one
        // render target.
        GfxRenderTargetBlendState& out = blend.renderTarget[t];
        out.srcBlend = static_cast<uint8_t>(ClampInt(ReadValue(values.srcBlend, material, global), 0, 10));
        out.dstBlend = static_cast<uint8_t>(ClampInt(ReadValue(values.destBlend, material, global), 0, 10));
        out.srcBlendAlpha = static_cast<uint8_t>(ClampInt(ReadValue(values.srcBlendAlpha, material, global), 0, 10));
        out.dstBlendAlpha = static_cast<uint8_t>(ClampInt(ReadValue(values.destBlendAlpha, material, global), 0, 10));
        out.blendOp = static_cast<uint8_t>(ClampInt(ReadValue(values.blendOp, material, global), 0, 35));
        out.blendOpAlpha = static_cast<uint8_t>(ClampInt(ReadValue(values.blendOpAlpha, material, global), 0, 35));
        out.writeMask = static_cast<uint8_t>(ClampInt(ReadValue(values.colMask, material, global), 0, 15));
    }
    blend.separateMRTBlend = separateBlend;
    // Any nonzero value switches this on, 0.5 included, as no truncation takes place. The same
    // holds for zWrite below.
    blend.alphaToMask = ReadValue(alphaToMask, material, global) != 0.0f ? 1 : 0;

    GfxDepthState& depth = out.depth;
    depth.depthWrite = ReadValue(zWrite, material, global) != 0.0f ? 1 : 0;
    depth.depthFunc = static_cast<uint8_t>(ClampInt(ReadValue(zTest, material, global), 0, 8));

    GfxRasterState& raster = out.raster;
    raster.cullMode = ClampInt(ReadValue(culling, material, global), 0, 2);
    // The units are cut to an integer while the slope factor on the next line stays a float, so an
    // offset of 1.5, 1.5 ends up as 1 unit and a factor of 1.5.
    raster.depthBias = TruncateToInt(ReadValue(offsetUnits, material, global));
    raster.slopeScaledDepthBias = ReadValue(offsetFactor, material, global);
    // Unlike alphaToMask and zWrite this truncates first and needs a positive result: 0.5 and -1
    // both give 0.
    raster.depthClip = TruncateToInt(ReadValue(zClip, material, global)) > 0 ? 1 : 0;

    GfxStencilState& stencil = out.stencil;
    // Masks keep their low eight bits instead of being clamped, so -1 becomes 255 and 256 becomes
    // 0.
    stencil.readMask = static_cast<uint8_t>(TruncateToInt(ReadValue(readMask, material, global)) & 0xFF);
    stencil.writeMask = static_cast<uint8_t>(TruncateToInt(ReadValue(writeMask, material, global)) & 0xFF);
    // Both functions start at 8, the comparison value of a default op, because the zeroed
    // description would otherwise leave 0 on a side that is skipped below.
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;
    const ShaderStencilOpValues* front = &stencilOpFront;
    const ShaderStencilOpValues* back = &stencilOpBack;
    // A non-default shared op replaces the per-face ones according to the evaluated cull mode: 0
    // uses it for both faces, 2 for the front only and 1 for the back only. With mode 2 the back
    // therefore still comes from stencilOpBack. A default shared op leaves both per-face ops in
    // force.
    if (!IsDefaultStencilOp(stencilOp))
    {
        front = raster.cullMode == 2 || raster.cullMode == 0 ? &stencilOp : &stencilOpFront;
        back = raster.cullMode == 1 || raster.cullMode == 0 ? &stencilOp : &stencilOpBack;
    }
    // Either face being non-default is enough to enable stencil. An op bound to properties enables
    // it even when they evaluate to 8, 0, 0 and 0.
    if (!IsDefaultStencilOp(*front))
    {
        stencil.stencilEnable = 1;
        stencil.stencilFuncFront = static_cast<uint8_t>(ClampInt(ReadValue(front->comp, material, global), 0, 8));
        stencil.stencilPassOpFront = static_cast<uint8_t>(ClampInt(ReadValue(front->pass, material, global), 0, 7));
        stencil.stencilFailOpFront = static_cast<uint8_t>(ClampInt(ReadValue(front->fail, material, global), 0, 7));
        stencil.stencilZFailOpFront = static_cast<uint8_t>(ClampInt(ReadValue(front->zFail, material, global), 0, 7));
    }
    if (!IsDefaultStencilOp(*back))
    {
        stencil.stencilEnable = 1;
        stencil.stencilFuncBack = static_cast<uint8_t>(ClampInt(ReadValue(back->comp, material, global), 0, 8));
        stencil.stencilPassOpBack = static_cast<uint8_t>(ClampInt(ReadValue(back->pass, material, global), 0, 7));
        stencil.stencilFailOpBack = static_cast<uint8_t>(ClampInt(ReadValue(back->fail, material, global), 0, 7));
        stencil.stencilZFailOpBack = static_cast<uint8_t>(ClampInt(ReadValue(back->zFail, material, global), 0, 7));
    }

    return out;
}

// Asks the current device for the four state objects. The key is not filled in here:
// GetOrCreateStates sets it on entries it caches, and a one-off evaluation has no use for it.
ShaderDeviceStates ShaderPassState::EvaluateStates(const ShaderPropertySheet* material,
    const ShaderPropertySheet* global) const
{
    const ShaderStateDescriptions described = EvaluateDescriptions(material, global);
    GfxDevice& device = GetGfxDevice();
    ShaderDeviceStates states;
    states.blend = device.CreateBlendState(described.blend);
    states.depth = device.CreateDepthState(described.depth);
    states.raster = device.CreateRasterState(described.raster);
    states.stencil = device.CreateStencilState(described.stencil);
    return states;
}

// Answers for the pass as a whole, across every variant now in its sets: one that may discard is
// enough for true. The read lock is held while the sets are walked.
bool ShaderPassState::MayDiscard() const
{
    ReadWriteSpinLock::AutoReadLock guard(lock);
    bool any = false;
    for (const ProgramVariantSet* stage : stages)
    {
        if (stage == nullptr)
            continue;
        for (size_t v = 0; v < stage->GetVariantCount(); ++v)
        {
            if (stage->GetVariant(v)->MayDiscard())
                return true;
            // Reached only for a variant that does not discard, so any ends up true when there
            // were programs and none of them discards.
            any = true;
        }
    }
    // Without programs the pass draws with the error shader, which this cannot tell of.
    return !any;
}

// True only if every variant of every stage places by transform, so one exception in any stage
// decides it. Missing or empty vertex sets give false, since the loops below would otherwise find
// nothing to object to and return true.
bool ShaderPassState::PlacesByTransform() const
{
    ReadWriteSpinLock::AutoReadLock guard(lock);
    const ProgramVariantSet* vertex = stages[kShaderVertex];
    if (vertex == nullptr || vertex->GetVariantCount() == 0)
        return false;
    for (const ProgramVariantSet* stage : stages)
    {
        if (stage == nullptr)
            continue;
        for (size_t v = 0; v < stage->GetVariantCount(); ++v)
            if (!stage->GetVariant(v)->PlacesByTransform())
                return false;
    }
    return true;
}

// Returns true only when a new entry was added. The key is trusted to stand for the values in the
// two sheets: if it is already cached, the sheets are not read at all. A caller that changes a
// referenced value must therefore pass a new key.
bool ShaderPassState::GetOrCreateStates(int32_t key, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global)
{
    for (const ShaderDeviceStates& entry : stateCache)
    {
        if (entry.key == key)
            return false;
    }
    ShaderDeviceStates states = EvaluateStates(material, global);
    states.key = key;
    stateCache.push_back(states);
    return true;
}

// An unknown key falls back to the first cached entry, and null is returned only for an empty
// cache. The pointer aims into stateCache, so use it before more states are added.
const ShaderDeviceStates* ShaderPassState::FindStates(int32_t key) const
{
    for (const ShaderDeviceStates& entry : stateCache)
    {
        if (entry.key == key)
            return &entry;
    }
    return stateCache.empty() ? nullptr : &stateCache[0];
}

// Rebuilds this pass's own list from scratch but only appends to shaderWide, so calls for several
// passes build up one list without duplicates. A state value added to EvaluateDescriptions must be
// added here too, or a change to its property would not be reflected in the key.
void ShaderPassState::CollectReferencedProperties(const ShaderPropertySheet& defaults,
    dynamic_array<int32_t>& shaderWide)
{
    referencedProperties.clear();
    readsGlobalProperties = false;
    // Same target count as in EvaluateDescriptions: values of targets that are not evaluated must
    // not influence the key.
    const int targetCount = separateBlend ? 8 : 1;
    for (int t = 0; t < targetCount; ++t)
    {
        const ShaderTargetBlendValues& v = targets[t];
        const ShaderStateValue* values[7] = {&v.srcBlend, &v.destBlend, &v.srcBlendAlpha, &v.destBlendAlpha, &v.colMask,
            &v.blendOp, &v.blendOpAlpha};
        for (const ShaderStateValue* value : values)
            AddReferenced(*value, defaults, *this);
    }
    // stencilRef is absent on purpose of the split: it is no part of the cached device states, and
    // ApplyPassDeviceStates reads it afresh on each apply.
    const ShaderStateValue* rest[] = {&alphaToMask, &zWrite, &zTest, &culling, &offsetUnits, &offsetFactor, &zClip,
        &readMask, &writeMask};
    for (const ShaderStateValue* value : rest)
        AddReferenced(*value, defaults, *this);
    const ShaderStencilOpValues* ops[3] = {&stencilOp, &stencilOpFront, &stencilOpBack};
    for (const ShaderStencilOpValues* op : ops)
    {
        AddReferenced(op->comp, defaults, *this);
        AddReferenced(op->pass, defaults, *this);
        AddReferenced(op->fail, defaults, *this);
        AddReferenced(op->zFail, defaults, *this);
    }
    // Ids are appended in first-seen order. That order matters, because ComputeStateKey hashes
    // values by position.
    for (int32_t id : referencedProperties)
    {
        bool known = false;
        for (int32_t existing : shaderWide)
            known = known || existing == id;
        if (!known)
            shaderWide.push_back(id);
    }
}

// Hashes the bytes of the current values, not the ids, so keys are comparable only between calls
// that use the same property list in the same order. An empty list gives 0, as all such materials
// share one set of states.
uint32_t ComputeStateKey(const dynamic_array<int32_t>& properties, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global)
{
    if (properties.empty())
        return 0;
    const size_t kStackValues = 499;
    float stackValues[kStackValues];
    // Declared outside the branch so that the heap block outlives it; values may point into it
    // until the hash is done.
    dynamic_array<float> heapValues(kMemTempAlloc);
    float* values = stackValues;
    // Up to 499 values (1996 bytes) stay on the stack. A list of 500 goes to the heap and hashes
    // 2000 bytes.
    if (properties.size() > kStackValues)
    {
        heapValues.resize_uninitialized(properties.size());
        values = heapValues.data();
    }
    for (size_t i = 0; i < properties.size(); ++i)
        values[i] = GetFirstFloatValue(material, global, properties[i]);
    return XXH32(values, properties.size() * sizeof(float), kStateKeySeed);
}

namespace
{
    void ClearVariants(ProgramVariant* outVariants[kShaderPassStageCount])
    {
        // Callers may pass null when they do not want the variants. The size is spelled out
        // because an array parameter is really a pointer, and sizeof on it would give the
        // pointer's size.
        if (outVariants != nullptr)
            std::memset(outVariants, 0, sizeof(ProgramVariant*) * kShaderPassStageCount);
    }

    // The first pass of the default shader stands in for a pass whose variants failed; null when there is none.
    const ShaderPassState* SelectErrorShaderVariants(ProgramVariant* variants[kShaderPassStageCount])
    {
        Shader* errorShader = Shader::GetDefault();
        ShaderLabShader* compiled = errorShader != nullptr ? errorShader->GetShaderLabShader() : nullptr;
        if (compiled == nullptr || compiled->GetSubShaderCount() == 0 ||
            compiled->GetActiveSubShader().GetPassCount() == 0)
            return nullptr;
        const ShaderPass& errorPass = *compiled->GetActiveSubShader().GetPass(0);
        // Writes every slot, null included, so nothing from the failed selection remains in the
        // array.
        for (int stage = 0; stage < kShaderPassStageCount; ++stage)
        {
            ProgramVariantSet* set = errorPass.state.stages[stage];
            // Takes the first variant of each stage without matching keywords.
            variants[stage] = set != nullptr && set->GetVariantCount() != 0 ? set->GetVariant(0) : nullptr;
            if (variants[stage] != nullptr)
                variants[stage]->CreateDeviceProgram();
        }
        // Returning the state makes the caller use the error pass's device states and stencil
        // reference along with its programs.
        return &errorPass.state;
    }

    // A threadable device gets each stage's prepared values, or word that nothing changed since the pass
    // last applied them.
    void ApplyThreadableShaders(GfxDevice& device, GfxThreadableDevice& threadable, const ShaderPassState& usedState,
        ProgramVariant* const variants[kShaderPassStageCount], const ShaderPropertySheet* material,
        const ShaderPropertySheet* global)
    {
        // The record belongs to the pass state, so it describes the last apply of this pass, not
        // the last apply on the device.
        ShaderPassAppliedValues& applied = usedState.applied;
        const uint64_t materialVersion = material != nullptr ? material->GetVersion() : 0;
        const uint64_t globalVersion = global->GetVersion();
        const uint64_t builtinVersion = device.GetBuiltinParamValues().GetVersion();
        // Versions stand in for comparing contents. One differing version, another device or a
        // first apply is enough to prepare all values again.
        bool unchanged = applied.valid && applied.device == &device && applied.materialVersion == materialVersion &&
            applied.globalVersion == globalVersion && applied.builtinVersion == builtinVersion;
        GpuProgram* programs[kShaderPassStageCount] = {};
        const GpuProgramParameters* parameters[kShaderPassStageCount] = {};
        const uint8_t* data[kShaderPassStageCount] = {};
        for (int stage = 0; stage < kShaderPassStageCount; ++stage)
        {
            if (variants[stage] != nullptr)
            {
                programs[stage] = variants[stage]->GetDeviceProgram();
                parameters[stage] = &variants[stage]->GetParameters();
            }
            const uint64_t parameterVersion = parameters[stage] != nullptr ? parameters[stage]->GetVersion() : 0;
            // Compares with the old record before overwriting it. The loop has no early exit
            // because the record must be brought up to date for every stage, even once a
            // difference is known.
            unchanged = unchanged && applied.programs[stage] == programs[stage] &&
                applied.parameterVersions[stage] == parameterVersion;
            applied.programs[stage] = programs[stage];
            applied.parameterVersions[stage] = parameterVersion;
        }
        for (int stage = 0; stage < kShaderPassStageCount; ++stage)
        {
            // Skipped stages leave a null data pointer; the device gets all three arrays at full
            // length.
            if (variants[stage] == nullptr)
                continue;
            // GL programs link every stage into the vertex stage's program: only its values are read.
            if (stage != kShaderVertex && programs[kShaderVertex] != nullptr && programs[stage] != nullptr &&
                programs[kShaderVertex]->GetKind() == kGpuProgramKindGLES)
                continue;
            dynamic_array<uint8_t>& kept = applied.values[stage];
            // Texture values also depend on the textures themselves: those are prepared and compared.
            if (unchanged && !parameters[stage]->GetTextureParams().empty())
            {
                dynamic_array<uint8_t>& scratch = StageScratch(stage);
                scratch.resize_uninitialized(0);
                parameters[stage]->PrepareValues(material, global, scratch, 0, nullptr, nullptr);
                // The size test comes first so that memcmp never reads past the shorter buffer.
                if (scratch.size() != kept.size() || std::memcmp(scratch.data(), kept.data(), kept.size()) != 0)
                {
                    // Clearing the flag midway is enough. If stage 1 differs, stage 0 already
                    // holds verified values and stage 2 takes the branch below and is prepared
                    // anew.
                    unchanged = false;
                    kept.assign(scratch.begin(), scratch.end());
                }
            }
            else if (!unchanged)
            {
                kept.resize_uninitialized(0);
                parameters[stage]->PrepareValues(material, global, kept, 0, nullptr, nullptr);
            }
            // Points into the array kept for this stage, which must not be resized before the
            // device call below.
            data[stage] = kept.data();
        }
        // The unchanged call passes the binding generation recorded after this pass's previous
        // apply, along with the same data as the full call.
        if (unchanged)
            threadable.SetShadersUnchanged(programs, parameters, data, applied.deviceGeneration);
        else
            threadable.SetShadersThreadable(programs, parameters, data);
        applied.valid = true;
        applied.device = &device;
        applied.materialVersion = materialVersion;
        applied.globalVersion = globalVersion;
        applied.builtinVersion = builtinVersion;
        // Read after the device call, so it reflects the binding that call left behind and can be
        // handed back on the next apply.
        applied.deviceGeneration = threadable.GetShaderBindingGeneration();
    }

    // The route for devices that are not threadable: no values are prepared or compared here, the
    // device gets the sheets along with the bindings. Stages without a variant keep a
    // default-constructed binding.
    void ApplyMainThreadShaders(GfxDevice& device, ProgramVariant* const variants[kShaderPassStageCount],
        const ShaderPropertySheet* material, const ShaderPropertySheet* global)
    {
        GpuProgramStageBinding bindings[kShaderPassStageCount];
        for (int stage = 0; stage < kShaderPassStageCount; ++stage)
        {
            if (variants[stage] == nullptr)
                continue;
            bindings[stage].program = variants[stage]->GetDeviceProgram();
            bindings[stage].parameters = &variants[stage]->GetParameters();
        }
        device.SetShadersMainThread(bindings, material, global);
    }

    // The pass's blend, depth, raster and stencil states, cached by state key unless they read global
    // properties, and the override's in their place.
    void ApplyPassDeviceStates(GfxDevice& device, const ShaderPassState& usedState, uint32_t stateKey,
        const ShaderPropertySheet* material, const ShaderPassContext& context, const ShaderStateOverride* stateOverride)
    {
        const ShaderPropertySheet* global = &context.properties;
        // Declared at function scope because states may point to it until the end.
        ShaderDeviceStates evaluated;
        const ShaderDeviceStates* states = nullptr;
        // Passes that read global properties are evaluated on every apply, without consulting the
        // cache.
        if (usedState.readsGlobalProperties)
        {
            evaluated = usedState.EvaluateStates(material, global);
            states = &evaluated;
        }
        else
            states = usedState.FindStates(static_cast<int32_t>(stateKey));
        // Only an empty cache gets here; a key that is merely unknown has already been answered
        // with the first entry. The result is used once and not stored.
        if (states == nullptr)
        {
            evaluated = usedState.EvaluateStates(material, global);
            states = &evaluated;
        }
        // Local copies of the pointers let an override replace single states without altering the
        // cached entry.
        const DeviceBlendState* blend = states->blend;
        const DeviceDepthState* depth = states->depth;
        const DeviceRasterState* raster = states->raster;
        const DeviceStencilState* stencil = states->stencil;
        int stencilRef = TruncateToInt(ShaderPassState::ReadValue(usedState.stencilRef, material, global));
        if (stateOverride != nullptr)
        {
            // The flags are independent bits: 1 blend, 2 raster, 4 depth, 8 stencil. A value of 9
            // replaces blend and stencil and leaves the pass's own depth and raster states.
            if (stateOverride->flags & 1)
                blend = stateOverride->blend;
            if (stateOverride->flags & 2)
                raster = stateOverride->raster;
            if (stateOverride->flags & 4)
                depth = stateOverride->depth;
            if (stateOverride->flags & 8)
            {
                // State and reference go together: an override of the stencil state also discards
                // the reference read from the pass.
                stencil = stateOverride->stencil;
                stencilRef = stateOverride->stencilRef;
            }
        }
        device.SetBlendState(blend);
        device.SetDepthState(depth);
        device.SetRasterState(raster);
        // Without applyStencil the device keeps whatever stencil state it has, and only the
        // reference changes.
        if (context.applyStencil)
            device.SetStencilState(stencil, stencilRef);
        else
            device.SetStencilRef(stencilRef);
    }
}

// Applies the pass and returns the channel mask of the variant at index 1. The result is -1 if
// nothing was drawn-ready, as for grab passes and failed selection, but also if that variant is
// absent, so -1 alone does not mean failure. On the early exits outVariants is cleared, so callers
// never see stale pointers.
int ShaderPass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, const ShaderPassContext& context,
    Shader* shader, int /*passIndex*/, ProgramVariant* outVariants[kShaderPassStageCount],
    const ShaderStateOverride* stateOverride, GrabRecordMap* grabRecords) const
{
    GfxDevice& device = GetGfxDevice();
    device.RecordSetPassCall();
    ProgramVariant* variants[kShaderPassStageCount] = {};
    // Passes of other kinds set no shaders or states. A grab pass uses prepared records when given
    // and grabs on the spot otherwise; both write to the context, hence the const_cast.
    if (kind != kShaderPassKindNormal)
    {
        ShaderPassContext& grabContext = const_cast<ShaderPassContext&>(context);
        if (kind == kShaderPassKindGrab && grabRecords != nullptr)
            UsePreparedGrab(grabTextureName, grabContext, *grabRecords);
        else if (kind == kShaderPassKindGrab)
            GrabNow(grabTextureName, grabContext);
        ClearVariants(outVariants);
        return -1;
    }
    const ShaderPassState* usedState = &state;
    // Selection fills variants and takes the pass state as mutable. A null shader is passed on as
    // instance id 0.
    const SelectVariantsResult selected = const_cast<ShaderPassState&>(state).SelectVariants(
        shader != nullptr ? shader->GetInstanceID() : 0, context.keywords, variants);
    if (selected == kSelectVariantsGiveUp)
    {
        ClearVariants(outVariants);
        return -1;
    }
    if (selected == kSelectVariantsUseErrorShader)
    {
        // From here on programs and states come from the error pass, while stateKey still belongs
        // to the material. FindStates may then miss and answer with the error pass's first entry.
        usedState = SelectErrorShaderVariants(variants);
        if (usedState == nullptr)
        {
            ClearVariants(outVariants);
            return -1;
        }
    }
    // Copied after the error shader was substituted, so the caller receives the variants really in
    // use. Here sizeof works because variants is a true array.
    if (outVariants != nullptr)
        std::memcpy(outVariants, variants, sizeof(variants));

    if (GfxThreadableDevice* threadable = AsThreadable(device))
        ApplyThreadableShaders(device, *threadable, *usedState, variants, material, &context.properties);
    else
        ApplyMainThreadShaders(device, variants, material, &context.properties);
    const int channelMask = variants[1] != nullptr ? variants[1]->channelMask : -1;
    ApplyPassDeviceStates(device, *usedState, stateKey, material, context, stateOverride);
    return channelMask;
}

// Hashes the pass, its keywords and the material values its best variants take. The global sheet
// has no part in it, so a change there does not alter the result.
uint32_t ShaderPass::ComputeParameterHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& material) const
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The address identifies the pass, so the hash has meaning only within this process and while
    // the pass exists. Widening to 64 bits gives the same buffer layout whatever the pointer size.
    const uint64_t identity = reinterpret_cast<uintptr_t>(this);
    buffer.resize_uninitialized(sizeof(identity) + sizeof(keywords.words));
    std::memcpy(buffer.data(), &identity, sizeof(identity));
    std::memcpy(buffer.data() + sizeof(identity), keywords.words, sizeof(keywords.words));
    for (ProgramVariantSet* set : state.stages)
    {
        if (set == nullptr)
            continue;
        // A stage without a matching variant contributes nothing. The others share one buffer in
        // stage order, which is therefore part of the hash.
        if (const ProgramVariant* variant = set->FindBestVariant(keywords))
            ApplyPropertySheetToGpuProgram(const_cast<ProgramVariant*>(variant)->GetParameters(), material, buffer);
    }
    return XXH32(buffer.data(), buffer.size(), kStateKeySeed);
}
