/*
 * Turns the engine's blend, depth, stencil and raster descriptions into cached GL state objects
 * and sends GL just the differences between the current object and the next one. The FindOrCreate
 * functions normalise a description into a bytewise map key and return a pointer into the map;
 * nothing here erases entries, so the Apply functions can compare states by address. The api
 * pointer must be set before Init, which builds the default objects that ApplyDefaults and
 * Invalidate rely on. Texture units and samplers are shadowed the same way. Memory barriers use a
 * clock: a resource's write stamp is compared with the stamp of the last barrier of that type.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

DeviceStateGLES* gDeviceStateGLES = nullptr;

// Indexed by BarrierTypeGLES, so the order here must follow that enum; a swapped pair would issue
// one barrier and stamp another.
const GLbitfield kBarrierBitsGLES[kBarrierTypeCountGLES] = {GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT,
    GL_ELEMENT_ARRAY_BARRIER_BIT, GL_UNIFORM_BARRIER_BIT, GL_TEXTURE_FETCH_BARRIER_BIT,
    GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT, GL_PIXEL_BUFFER_BARRIER_BIT,
    GL_TEXTURE_UPDATE_BARRIER_BIT, GL_BUFFER_UPDATE_BARRIER_BIT, GL_FRAMEBUFFER_BARRIER_BIT,
    GL_TRANSFORM_FEEDBACK_BARRIER_BIT, GL_ATOMIC_COUNTER_BARRIER_BIT, GL_SHADER_STORAGE_BARRIER_BIT};

namespace
{
    // Indexed by the engine's blend factor value; the position is the meaning, so entries cannot
    // be reordered.
    const GLenum kStateBlendFactorsGLES[11] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR,
        GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
        GL_ONE_MINUS_SRC_ALPHA};
    // Indexed by the engine's blend operation. Entries 0 to 4 are the ordinary equations including
    // min and max, and the last fifteen, 21 to 35, are the KHR advanced equations.
    const GLenum kStateBlendOpsGLES[36] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
        0x1500, 0x150F, 0x1503, 0x150C, 0x1505, 0x150A, 0x1501, 0x150E, 0x1507, 0x1508, 0x1506, 0x1509, 0x1502, 0x1504,
        0x150B, 0x150D, GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR,
        GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR,
        GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
    // Engine values 0 and 8 both give GL_ALWAYS, so a zeroed depth description passes every
    // fragment.
    const GLenum kStateCompareFunctionsGLES[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER,
        GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

    bool IsMinMaxOpGLES(int op)
    {
        return op == kBlendOpMin || op == kBlendOpMax;
    }

    bool IsAdvancedOpGLES(int op)
    {
        return op >= kBlendOpFirstAdvanced && op <= kBlendOpLastAdvanced;
    }

    // True when the blend result is simply the source: factors one and zero with add, for colour
    // and alpha alike. The write mask is not looked at, so a partly masked target still counts as
    // opaque.
    bool IsOpaqueTargetGLES(const GfxRenderTargetBlendState& target)
    {
        return target.srcBlend == kBlendOne && target.dstBlend == kBlendZero && target.srcBlendAlpha == kBlendOne &&
            target.dstBlendAlpha == kBlendZero && target.blendOp == kBlendOpAdd && target.blendOpAlpha == kBlendOpAdd;
    }

    // The mask holds red in bit 3 down to alpha in bit 0: 0xE writes red, green and blue but keeps
    // alpha. The unindexed call sets the mask of all draw buffers at once, so target is ignored
    // then.
    void ColorMaskGLES(ApiGLES& api, int target, uint8_t mask, bool indexed)
    {
        const GLboolean r = (mask & 8) != 0, g = (mask & 4) != 0, b = (mask & 2) != 0, a = (mask & 1) != 0;
        if (indexed)
            api.glColorMaski(target, r, g, b, a);
        else
            api.glColorMask(r, g, b, a);
    }

    // Where the device lacks the equation's capability no call is made, and GL keeps the equation
    // it had.
    void BlendEquationGLES(ApiGLES& api, int target, const BlendTargetGLES& blend, bool indexed)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Kinds 2 and 3 go through the single-operation call because GL does not accept advanced
        // equations in the separate colour and alpha form; colorOp therefore governs both.
        if (blend.equationKind >= 2)
        {
            if (!caps.hasAdvancedBlend)
                return;
            if (indexed)
                api.glBlendEquationi(target, blend.colorOp);
            else
                api.glBlendEquation(blend.colorOp);
            return;
        }
        if (blend.equationKind == 1 && !caps.hasBlendMinMax)
            return;
        if (indexed)
            api.glBlendEquationSeparatei(target, blend.colorOp, blend.alphaOp);
        else
            api.glBlendEquationSeparate(blend.colorOp, blend.alphaOp);
    }
}

GLenum TranslateBlendFactorGLES(int factor)
{
    // The range check protects the table from bad values; GL_ONE is the fallback, so factor 11 or
    // -1 gives GL_ONE.
    return factor >= 0 && factor < 11 ? kStateBlendFactorsGLES[factor] : GL_ONE;
}

GLenum TranslateBlendOpGLES(int op)
{
    return op >= 0 && op < 36 ? kStateBlendOpsGLES[op] : GL_FUNC_ADD;
}

GLenum TranslateCompareFunctionGLES(int function)
{
    return function >= 0 && function < 9 ? kStateCompareFunctionsGLES[function] : GL_ALWAYS;
}

// Opaque on all targets with every channel written, so FindOrCreateBlendState gives it
// blendEnabled false.
GfxBlendState MakeDefaultBlendDescriptionGLES()
{
    GfxBlendState state;
    // Clears padding as well as fields, since the caches compare raw bytes and stray padding would
    // split equal states into separate entries.
    std::memset(&state, 0, sizeof(state));
    for (GfxRenderTargetBlendState& target : state.renderTarget)
        target = GfxRenderTargetBlendState{0xF, kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOpAdd};
    return state;
}

GfxStencilState MakeDefaultStencilDescriptionGLES()
{
    GfxStencilState state;
    std::memset(&state, 0, sizeof(state));
    state.readMask = 0xFF;
    state.writeMask = 0xFF;
    state.stencilFuncFront = state.stencilFuncBack = kFuncAlways;
    return state;
}

GfxRasterState MakeDefaultRasterDescriptionGLES()
{
    GfxRasterState state;
    std::memset(&state, 0, sizeof(state));
    state.cullMode = kCullBack;
    state.depthClip = 1;
    return state;
}

// Makes no GL calls. A stencilRef, activeTextureUnit or samplerKey of -1 means nothing has been
// set yet, and barrierClock starts at 1 so that it is ahead of the zeroed stamps.
DeviceStateGLES::DeviceStateGLES()
    : api(nullptr)
    , worldMatrixDirty(true)
    , textureUnitCount(0)
    , activeTextureUnit(-1)
    , currentProgram(nullptr)
    , currentParameters(nullptr)
    , currentDepthState(nullptr)
    , currentStencilState(nullptr)
    , currentBlendState(nullptr)
    , currentRasterState(nullptr)
    , defaultDepthState(nullptr)
    , noColorWriteBlendState(nullptr)
    , stencilRef(-1)
    , oddNegativeScale(false)
    , scissorEnabled(false)
    , randomWriteMaxSlot(-1)
    , barrierClock(1)
    , pendingBarriers(0)
    , barrierMask(kBarrierMaskDefaultGLES)
    , srgbWriteRequested(false)
{
    for (TextureUnitGLES& unit : textureUnits)
        unit = TextureUnitGLES{kInvalidNameGLES, -1, 0};
    std::memset(samplers, 0, sizeof(samplers));
    std::memset(randomWriteTextures, 0, sizeof(randomWriteTextures));
    std::memset(randomWriteBuffers, 0, sizeof(randomWriteBuffers));
    std::memset(barrierStamps, 0, sizeof(barrierStamps));
}

DeviceStateGLES::~DeviceStateGLES()
{
    // Another device state may have taken over the global by now; it is cleared only if it still
    // points here.
    if (gDeviceStateGLES == this)
        gDeviceStateGLES = nullptr;
}

void DeviceStateGLES::Init(ContextRegistryGLES& registry)
{
    GfxDepthState depth = {};
    // Must come before ApplyDefaults, which copies this pointer into currentDepthState. The zeroed
    // description means no depth writes and a compare function of GL_ALWAYS.
    defaultDepthState = FindOrCreateDepthState(depth);
    GfxBlendState noColor;
    // A zeroed description has write mask 0 on every target, so draws with this state leave colour
    // untouched.
    std::memset(&noColor, 0, sizeof(noColor));
    noColorWriteBlendState = FindOrCreateBlendState(noColor);
    ApplyDefaults(registry);
    std::memset(samplers, 0, sizeof(samplers));
    randomWriteMaxSlot = -1;
    std::memset(randomWriteTextures, 0, sizeof(randomWriteTextures));
    std::memset(randomWriteBuffers, 0, sizeof(randomWriteBuffers));
    std::memset(barrierStamps, 0, sizeof(barrierStamps));
    pendingBarriers = 0;
    barrierClock = 1;
    barrierMask = kBarrierMaskDefaultGLES;
}

// The state caches, the sampler names and the barrier record are kept; the cleared unit records
// make textures and samplers bind again on next use. Needs an earlier Init, as defaultDepthState
// is reused.
void DeviceStateGLES::Invalidate(ContextRegistryGLES& registry)
{
    for (TextureUnitGLES& unit : textureUnits)
        unit = TextureUnitGLES{kInvalidNameGLES, -1, 0};
    textureUnitCount = 0;
    currentProgram = nullptr;
    currentParameters = nullptr;
    stencilRef = -1;
    oddNegativeScale = false;
    activeTextureUnit = -1;
    ApplyDefaults(registry);
}

void DeviceStateGLES::ApplyDefaults(ContextRegistryGLES& registry)
{
    api->Reset(registry);
    // The current pointers are set directly, without the Apply functions, so this depends on Reset
    // having put GL into the matching state. If the defaults and Reset drift apart, later
    // comparisons skip calls that are needed.
    currentDepthState = defaultDepthState;
    currentBlendState = FindOrCreateBlendState(MakeDefaultBlendDescriptionGLES());
    currentStencilState = FindOrCreateStencilState(MakeDefaultStencilDescriptionGLES());
    currentRasterState = FindOrCreateRasterState(MakeDefaultRasterDescriptionGLES());
    scissorEnabled = false;
}

const DepthStateGLES* DeviceStateGLES::FindOrCreateDepthState(const GfxDepthState& description)
{
    GfxDepthState key;
    std::memset(&key, 0, sizeof(key));
    // Any nonzero value becomes 1, so depthWrite values of 1 and 5 share one cached object.
    key.depthWrite = description.depthWrite ? 1 : 0;
    key.depthFunc = description.depthFunc;
    auto found = depthStates.find(key);
    if (found != depthStates.end())
        return &found->second;
    DepthStateGLES state;
    state.sourceState = key;
    state.depthFunc = TranslateCompareFunctionGLES(key.depthFunc);
    // std::map nodes do not move on later insertions, so the returned address stays valid and can
    // serve as the state's identity.
    return &depthStates.emplace(key, state).first->second;
}

const StencilStateGLES* DeviceStateGLES::FindOrCreateStencilState(const GfxStencilState& description)
{
    GfxStencilState key = description;
    key.padding = 0;
    auto found = stencilStates.find(key);
    if (found != stencilStates.end())
        return &found->second;
    StencilStateGLES state;
    state.sourceState = key;
    // ApiGLES is later given the address of this member inside the map node. The reference is 0
    // here because it is passed separately in ApplyStencilState.
    state.applied = DeviceStencilStateGLES{key.stencilEnable, key.readMask, key.writeMask, 0, key.stencilFuncFront,
        key.stencilPassOpFront, key.stencilFailOpFront, key.stencilZFailOpFront, key.stencilFuncBack,
        key.stencilPassOpBack, key.stencilFailOpBack, key.stencilZFailOpBack};
    return &stencilStates.emplace(key, state).first->second;
}

const BlendStateGLES* DeviceStateGLES::FindOrCreateBlendState(const GfxBlendState& description)
{
    GfxBlendState key = description;
    // Flags and padding are normalised so that equal descriptions give the same key bytes.
    key.separateMRTBlend = key.separateMRTBlend ? 1 : 0;
    key.alphaToMask = key.alphaToMask ? 1 : 0;
    key.padding[0] = key.padding[1] = 0;
    auto found = blendStates.find(key);
    if (found != blendStates.end())
        return &found->second;
    BlendStateGLES state;
    state.sourceState = key;
    state.blendEnabled = false;
    for (int i = 0; i < 8; ++i)
    {
        const GfxRenderTargetBlendState& target = key.renderTarget[i];
        BlendTargetGLES& out = state.targets[i];
        out.srcColor = TranslateBlendFactorGLES(target.srcBlend);
        out.dstColor = TranslateBlendFactorGLES(target.dstBlend);
        out.srcAlpha = TranslateBlendFactorGLES(target.srcBlendAlpha);
        out.dstAlpha = TranslateBlendFactorGLES(target.dstBlendAlpha);
        out.colorOp = TranslateBlendOpGLES(target.blendOp);
        out.alphaOp = TranslateBlendOpGLES(target.blendOpAlpha);
        const bool minMax = IsMinMaxOpGLES(target.blendOp) || IsMinMaxOpGLES(target.blendOpAlpha);
        const bool advanced = IsAdvancedOpGLES(target.blendOp) || IsAdvancedOpGLES(target.blendOpAlpha);
        // Add with max gives 1, an advanced operation gives 2, and an advanced one paired with min
        // or max gives 3.
        out.equationKind = advanced ? (minMax ? 3 : 2) : (minMax ? 1 : 0);
        // One non-opaque target among the eight turns blending on for the whole state, even if
        // fewer targets are bound when it is applied.
        if (!IsOpaqueTargetGLES(target))
            state.blendEnabled = true;
    }
    return &blendStates.emplace(key, state).first->second;
}

const RasterStateGLES* DeviceStateGLES::FindOrCreateRasterState(const GfxRasterState& description)
{
    GfxRasterState key;
    // The key is filled field by field over zeroed bytes. Comparison is bytewise, so slopes of 0.0
    // and -0.0 make two entries with the same effect.
    std::memset(&key, 0, sizeof(key));
    key.cullMode = description.cullMode;
    key.depthBias = description.depthBias;
    key.slopeScaledDepthBias = description.slopeScaledDepthBias;
    key.depthClip = description.depthClip ? 1 : 0;
    auto found = rasterStates.find(key);
    if (found != rasterStates.end())
        return &found->second;
    RasterStateGLES state;
    state.sourceState = key;
    return &rasterStates.emplace(key, state).first->second;
}

// A null state means the current one, or a zeroed description when there is none. The result is
// only looked up; the caller must apply it.
const DepthStateGLES* DeviceStateGLES::DepthStateWithWrite(const DepthStateGLES* state, bool write)
{
    if (state == nullptr)
        state = currentDepthState ? currentDepthState : FindOrCreateDepthState(GfxDepthState{});
    if ((state->sourceState.depthWrite != 0) == write)
        return state;
    GfxDepthState changed = state->sourceState;
    changed.depthWrite = write ? 1 : 0;
    return FindOrCreateDepthState(changed);
}

const StencilStateGLES* DeviceStateGLES::StencilStateWithWriteMask(const StencilStateGLES* state, uint8_t mask)
{
    if (state == nullptr)
        state = currentStencilState
            ? currentStencilState
            : FindOrCreateStencilState(MakeDefaultStencilDescriptionGLES());
    if (state->sourceState.writeMask == mask)
        return state;
    GfxStencilState changed = state->sourceState;
    changed.writeMask = mask;
    return FindOrCreateStencilState(changed);
}

// The state must not be null. Targets are compared with the previous state, and calls are made for
// the fields that differ.
void DeviceStateGLES::ApplyBlendState(const BlendStateGLES* state, int renderTargetCount)
{
    if (state == currentBlendState)
        return;
    const BlendStateGLES* old = currentBlendState;
    currentBlendState = state;
    const GfxBlendState& now = state->sourceState;
    if (state->blendEnabled)
    {
        const bool oldBlending = old && old->blendEnabled;
        // While blending is off, factors and equations are not kept up to date in GL, and
        // switching between indexed and global calls changes which targets a call reaches. In both
        // cases the old state is no basis for comparison, so everything is sent.
        const bool full = !oldBlending || old->sourceState.separateMRTBlend != now.separateMRTBlend;
        if (!oldBlending)
            api->Enable(kCapBlend);
        const bool indexed = now.separateMRTBlend != 0;
        // Clamped to 1 to 8: a count of 0 still sets target 0, and 12 would stop at 8. Without
        // separate blending one global call covers the targets.
        const int count = indexed ? std::max(1, std::min(renderTargetCount, 8)) : 1;
        for (int i = 0; i < count; ++i)
        {
            const GfxRenderTargetBlendState& target = now.renderTarget[i];
            // Null only when there is no old state; full is then true, and the short-circuit tests
            // below never dereference it.
            const GfxRenderTargetBlendState* before = old ? &old->sourceState.renderTarget[i] : nullptr;
            if (full || before->writeMask != target.writeMask)
                ColorMaskGLES(*api, i, target.writeMask, indexed);
            const bool factors = full || before->srcBlend != target.srcBlend || before->dstBlend != target.dstBlend ||
                before->srcBlendAlpha != target.srcBlendAlpha || before->dstBlendAlpha != target.dstBlendAlpha;
            const BlendTargetGLES& gl = state->targets[i];
            if (factors)
            {
                if (indexed)
                    api->glBlendFuncSeparatei(i, gl.srcColor, gl.dstColor, gl.srcAlpha, gl.dstAlpha);
                else
                    api->glBlendFuncSeparate(gl.srcColor, gl.dstColor, gl.srcAlpha, gl.dstAlpha);
            }
            if (full || before->blendOp != target.blendOp || before->blendOpAlpha != target.blendOpAlpha)
                BlendEquationGLES(*api, i, gl, indexed);
        }
    }
    else
    {
        if (old && old->blendEnabled)
            api->Disable(kCapBlend);
        // With blending off, just the write mask matters, and it is set globally from target 0.
        // Factors and equations are left stale, which is why the branch above resends them when
        // blending returns.
        if (old == nullptr || old->sourceState.renderTarget[0].writeMask != now.renderTarget[0].writeMask)
            ColorMaskGLES(*api, 0, now.renderTarget[0].writeMask, false);
    }
    // Outside both branches because alpha to coverage works independently of blending.
    if (now.alphaToMask)
        api->Enable(kCapSampleAlphaToCoverage);
    else
        api->Disable(kCapSampleAlphaToCoverage);
}

void DeviceStateGLES::ApplyDepthState(const DepthStateGLES* state)
{
    if (state == currentDepthState)
        return;
    const DepthStateGLES* old = currentDepthState;
    currentDepthState = state;
    if (old == nullptr || old->sourceState.depthFunc != state->sourceState.depthFunc)
        api->glDepthFunc(state->depthFunc);
    if (old == nullptr || old->sourceState.depthWrite != state->sourceState.depthWrite)
        api->glDepthMask(state->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
}

void DeviceStateGLES::ApplyStencilState(const StencilStateGLES* state, int reference)
{
    // The address test on api->stencilState catches stencil state set on ApiGLES directly, behind
    // this shadow; without it such a change would survive an apparently redundant call.
    if (state == currentStencilState && reference == stencilRef && api->stencilState == &state->applied)
        return;
    currentStencilState = state;
    stencilRef = reference;
    api->SetStencilState(&state->applied, reference);
}

void DeviceStateGLES::ApplyStencilReference(int reference)
{
    if (currentStencilState != nullptr)
        ApplyStencilState(currentStencilState, reference);
    else
        stencilRef = reference;
}

void DeviceStateGLES::ApplyRasterState(const RasterStateGLES* state)
{
    if (state == currentRasterState)
        return;
    const RasterStateGLES* old = currentRasterState;
    currentRasterState = state;
    const GfxRasterState& now = state->sourceState;
    if (old == nullptr || old->sourceState.cullMode != now.cullMode)
        api->SetCullMode(now.cullMode);
    // Depth clip and GL depth clamp are opposites: clipping on means clamping off. Without the
    // capability the setting is recorded but has no GL effect.
    if (GetCapsGLES(GetGraphicsCaps()).hasDepthClamp && (old == nullptr || old->sourceState.depthClip != now.depthClip))
    {
        if (now.depthClip)
            api->Disable(kCapDepthClamp);
        else
            api->Enable(kCapDepthClamp);
    }
    if (old == nullptr || old->sourceState.depthBias != now.depthBias ||
        old->sourceState.slopeScaledDepthBias != now.slopeScaledDepthBias)
    {
        // GL takes the slope factor first and the constant units second. A bias of 0 with slope 0
        // turns the offset off; a bias of -1 with slope 0 keeps it on.
        api->glPolygonOffset(now.slopeScaledDepthBias, static_cast<float>(now.depthBias));
        if (now.depthBias == 0 && now.slopeScaledDepthBias == 0.0f)
            api->Disable(kCapPolygonOffsetFill);
        else
            api->Enable(kCapPolygonOffsetFill);
    }
}

// GL clears obey the write masks, so a mask left closed by the last draw would block the clear.
// Going through state objects keeps the shadow true, and the next draw's Apply calls see the
// difference and close the masks again.
void DeviceStateGLES::OpenWriteMasksForClear(bool color, bool depth, bool stencil, int colorCount)
{
    if (color)
    {
        GfxBlendState description = currentBlendState
            ? currentBlendState->sourceState
            : MakeDefaultBlendDescriptionGLES();
        for (GfxRenderTargetBlendState& target : description.renderTarget)
            target.writeMask = 0xF;
        ApplyBlendState(FindOrCreateBlendState(description), colorCount);
    }
    if (depth)
        ApplyDepthState(DepthStateWithWrite(nullptr, true));
    // A reference of -1 means none was set yet, so 0 is passed instead.
    if (stencil)
        ApplyStencilState(StencilStateWithWriteMask(nullptr, 0xFF), stencilRef < 0 ? 0 : stencilRef);
}

// A samplerKey of -1 leaves the unit's sampler alone; other keys must be nonnegative, as they
// index the sampler cache. An invalid unit logs an error and changes nothing.
void DeviceStateGLES::ActivateTextureUnit(GLuint texture, GLenum target, int unit, int samplerKey)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (unit < 0 || unit >= caps.maxTexUnits || unit >= kTextureUnitRecords)
    {
        LUDEX_LOG_ERROR("OpenGL Error: Invalid texture unit!");
        return;
    }
    if (activeTextureUnit != unit)
    {
        api->ActivateTextureUnit(unit);
        activeTextureUnit = unit;
    }
    TextureUnitGLES& record = textureUnits[unit];
    if (samplerKey != -1 && samplerKey != record.samplerKey && (caps.shaderCaps & kShaderCapsCompute))
    {
        GLuint sampler = 0;
        // Samplers are created on first use and shared by all units. The key packs four 2-bit
        // fields, lowest first: 27 gives 3, 2, 1 and 0. A key of 512 or more binds sampler 0,
        // which makes GL use the texture's own parameters.
        if (samplerKey < kSamplerCacheSize)
        {
            if (samplers[samplerKey] == 0)
                samplers[samplerKey] = api->CreateSampler(target, samplerKey & 3, (samplerKey >> 2) & 3,
                    (samplerKey >> 4) & 3, (samplerKey >> 6) & 3, 0, true);
            sampler = samplers[samplerKey];
        }
        api->BindSampler(unit, sampler);
        record.samplerKey = samplerKey;
    }
    // textureUnitCount is one past the highest unit used since the last reset: using unit 3 first
    // makes it 4. A unit beyond the old count is bound without consulting its record.
    if (unit >= textureUnitCount)
        textureUnitCount = unit + 1;
    else if (record.texture == texture && record.target == target)
        return;
    api->BindTexture(unit, texture, target);
    record.texture = texture;
    record.target = target;
}

// GL may reuse a deleted texture's name, and a stale record would then suppress a needed bind. The
// reset target of 0 matches no real texture target, so the unit's next bind goes through.
void DeviceStateGLES::ForgetTexture(GLuint texture)
{
    for (TextureUnitGLES& unit : textureUnits)
    {
        if (unit.texture == texture)
            unit = TextureUnitGLES{kInvalidNameGLES, -1, 0};
    }
}

void DeviceStateGLES::SetProgram(GLuint program, bool hasTessellation, int patchVertices, uint32_t clipDistances)
{
    api->UseProgram(program, hasTessellation);
    // A count of 0 (a program without its own patch size) is not one GL accepts; it is left out.
    if (hasTessellation && (GetGraphicsCaps().shaderCaps & kShaderCapsTessellation) && patchVertices > 0)
        api->SetPatchVertices(patchVertices);
    api->SetClipDistances(clipDistances);
    // Uniform values belong to a GL program, so the newly bound one may hold old matrices.
    // currentProgram is not updated here.
    worldMatrixDirty = true;
}

void DeviceStateGLES::FlushPendingBarriers()
{
    if (pendingBarriers == 0)
        return;
    // Types outside the mask stay pending. With pending 0x41 the default mask 0x3C2F issues 0x01
    // and keeps the command barrier 0x40; the indirect-draw mask 0x3C6F issues both.
    const uint32_t issued = pendingBarriers & barrierMask;
    if (issued != 0)
        api->glMemoryBarrier(issued);
    for (int type = 0; type < kBarrierTypeCountGLES; ++type)
    {
        if (issued & kBarrierBitsGLES[type])
        {
            // The types issued together share one clock value, which marks writes stamped up to it
            // as covered.
            barrierStamps[type] = barrierClock;
            pendingBarriers &= ~kBarrierBitsGLES[type];
        }
    }
    // Moving the clock on lets writes stamped from it later compare as newer than this barrier.
    // The mask choice lasts for one flush and then returns to the default.
    ++barrierClock;
    barrierMask = kBarrierMaskDefaultGLES;
}

// Issues one type at once, regardless of barrierMask. With stamp 0 and clock 1, a write stamped 1
// needs a barrier; the stamp becomes 1 and the clock 2, so asking again for that write returns
// early, while a write stamped 2 needs another.
void DeviceStateGLES::IssueBarrierIfNeeded(uint64_t writeStamp, BarrierTypeGLES type)
{
    if (barrierStamps[type] >= writeStamp)
        return;
    api->glMemoryBarrier(kBarrierBitsGLES[type]);
    barrierStamps[type] = barrierClock;
    ++barrierClock;
    // Removed from the pending set so that the next flush does not repeat it.
    pendingBarriers &= ~kBarrierBitsGLES[type];
}
