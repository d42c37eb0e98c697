/*
 * Holds the project-wide rendering settings, moves them to and from serialized data, and starts
 * and stops the render, halo and flare managers along with the class. Small wrapper structs give
 * plain ids, flags and words the type names the serialized form uses. Once graphics are
 * initialised, a callback picks the shader defines for the device's platform and registers the
 * preload step for the first scene load. Built-in shader slots are looked up through a
 * type-to-slot table, and their materials are created on demand and remembered by instance id.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/HaloManager.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CameraSerialize.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstantBufferAnalysis.h"
#include "Runtime/Shaders/ShaderLabShader.h"

LUDEX_IMPLEMENT_CLASS_FULL(GraphicsSettings, GlobalGameManager, 30, "", &ProduceObjectOfType<GraphicsSettings>, false,
    false, &GraphicsSettings::InitializeClass, nullptr, &GraphicsSettings::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

namespace
{
    // Named arrays, because a string literal cannot be a template argument while an object with
    // linkage can.
    inline constexpr char kGraphicsShaderRefName[] = "PPtr<Shader>";
    inline constexpr char kGraphicsVariantsRefName[] = "PPtr<ShaderVariantCollection>";
    inline constexpr char kGraphicsMaterialRefName[] = "PPtr<Material>";
    inline constexpr char kGraphicsBehaviourRefName[] = "PPtr<MonoBehaviour>";

    // Memory positions of the records in serialized order.
    const int kGraphicsSerializedOrder[kBuiltinShaderTypeCount] = {0, 1, 2, 3, 5, 4, 6, 7};
    // Runs parallel to kGraphicsSerializedOrder: entry 4, m_DepthNormals, lives in slot 5, and
    // entry 5, m_MotionVectors, in slot 4. Both tables have to be edited together.
    const char* const kGraphicsSerializedNames[kBuiltinShaderTypeCount] = {"m_Deferred", "m_DeferredReflections",
        "m_ScreenSpaceShadows", "m_LegacyDeferred", "m_DepthNormals", "m_MotionVectors", "m_LightHalo", "m_LensFlare"};
    // Memory position of each BuiltinShaderType.
    const int kGraphicsTypeToSlot[kBuiltinShaderTypeCount] = {0, 1, 3, 2, 5, 4, 6, 7};

    // One hook for the whole program; while it is null, UpdateAllLights does nothing.
    GraphicsSettings::UpdateAllLightsHook s_UpdateAllLightsHook = nullptr;
    // The instance IDs of the built-in materials, by slot.
    int32_t s_BuiltinMaterials[kBuiltinShaderTypeCount] = {};

    // An instance ID stored as a typed reference.
    template<const char* kTypeName>
    struct GraphicsRefField
    {
        // A reference, so a read writes straight into the setting the wrapper was built on, which
        // must outlive it.
        int32_t& instanceID;
        static const char* GetTypeString() { return kTypeName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };

    // Holds its own id instead of a reference, because array elements must be
    // default-constructible when the array is resized.
    template<const char* kTypeName>
    struct GraphicsRefValue
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return kTypeName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };

    template<const char* kTypeName, class TransferFunction>
    void TransferGraphicsRefArray(TransferFunction& transfer, dynamic_array<int32_t>& ids, const char* name)
    {
        // A temporary copy gives each id its typed wrapper for the transfer; the settings
        // themselves keep plain ids.
        dynamic_array<GraphicsRefValue<kTypeName>> refs(kMemTempAlloc);
        refs.resize_initialized(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            refs[i].instanceID = ids[i];
        transfer.Transfer(refs, name);
        transfer.Align();
        // Copies back when the transfer may have changed the ids: on reading, where the count can
        // differ as well, and on remapping, which replaces ids in place. Without the second case
        // remapped references would be lost with the temporary array.
        if constexpr (TransferFunction::kIsReading || std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            ids.resize_uninitialized(refs.size());
            for (size_t i = 0; i < refs.size(); ++i)
                ids[i] = refs[i].instanceID;
        }
    }

    // Gives a slot its stored type name and field order, mode first and shader reference second,
    // without adding serialization code to the settings struct.
    struct BuiltinShaderSettingsField
    {
        BuiltinShaderSettings& value;
        static const char* GetTypeString() { return "BuiltinShaderSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.m_Mode, "m_Mode");
            GraphicsRefField<kGraphicsShaderRefName> shader{value.m_Shader};
            transfer.Transfer(shader, "m_Shader");
        }
    };

    struct TierGraphicsSettingsField
    {
        TierGraphicsSettings& value;
        static const char* GetTypeString() { return "TierGraphicsSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.renderingPath, "renderingPath");
            transfer.Transfer(value.hdrMode, "hdrMode");
            transfer.Transfer(value.realtimeGICPUUsage, "realtimeGICPUUsage");
            TransferCameraBool(transfer, value.useCascadedShadowMaps, "useCascadedShadowMaps");
            TransferCameraBool(transfer, value.prefer32BitShadowMaps, "prefer32BitShadowMaps");
            TransferCameraBool(transfer, value.enableLPPV, "enableLPPV");
            TransferCameraBool(transfer, value.useHDR, "useHDR");
            // Pads after the four flags, so whatever follows a tier starts aligned.
            transfer.Align();
        }
    };

    // One 32-bit word of defines; reading keeps the first stored word.
    struct GraphicsFixedBitsetField
    {
        uint32_t& word;
        static const char* GetTypeString() { return "fixed_bitset"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            dynamic_array<uint32_t> words(kMemTempAlloc);
            // Seeds the array with the current word, so writing stores exactly one element.
            words.push_back(word);
            transfer.TransferSTLStyleArray(words);
            // An empty stored array reads as no defines set, not as the previous value.
            if constexpr (TransferFunction::kIsReading)
                word = words.empty() ? 0u : words[0];
            transfer.Align();
        }
    };
}

template<>
struct SerializeTraits<PlatformShaderDefines, void>
{
    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    static constexpr size_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(PlatformShaderDefines& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.shaderPlatform, "shaderPlatform");
        // One wrapper per tier, each bound to its own word, so reading fills data directly.
        GraphicsFixedBitsetField tier1{data.defines_Tier1}, tier2{data.defines_Tier2}, tier3{data.defines_Tier3};
        transfer.Transfer(tier1, "defines_Tier1");
        transfer.Transfer(tier2, "defines_Tier2");
        transfer.Transfer(tier3, "defines_Tier3");
        transfer.Align();
    }
};

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_AlwaysIncludedShaders(label)
    , m_PreloadedShaders(label)
    , m_SpritesDefaultMaterial(0)
    , m_CustomRenderPipeline(0)
    , m_ShaderDefinesPerShaderCompiler(label)
    , m_TransparencySortMode(0)
    , m_TransparencySortAxis(0.0f, 0.0f, 1.0f)
    , m_LightsUseLinearIntensity(false)
    , m_LightsUseColorTemperature(false)
    , realtimeAreaLightsAllowed(false)
    , m_LogWhenShaderIsCompiled(false)
{
}

namespace
{
    // The device picks its default HDR format before any camera renders, from the loaded settings.
    int SettingsTierHDRMode(int tier)
    {
        // The settings manager may not exist yet when the device asks; 0 is returned then.
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr ? settings->GetTierSettings(tier).hdrMode : 0;
    }
}

void GraphicsSettings::InitializeClass()
{
    // The render manager comes first and is cleaned up last; CleanupClass undoes these steps in
    // the opposite order of the managers.
    GetRenderManager();
    InitializeHaloManager();
    InitializeFlareManager();
    GlobalCallbacks::Get().didInitializeGraphics.Register(&GraphicsSettings::OnGraphicsInitialized);
    // From here the device can ask for a tier's HDR mode through a function pointer; CleanupClass
    // has to clear it again.
    SetTierHDRModeFunction(&SettingsTierHDRMode);
}

void GraphicsSettings::CleanupClass()
{
    // The callback and the function pointer are withdrawn before the managers go, so neither can
    // reach this class during the teardown that follows.
    GlobalCallbacks::Get().didInitializeGraphics.Unregister(&GraphicsSettings::OnGraphicsInitialized);
    SetTierHDRModeFunction(nullptr);
    CleanupFlareManager();
    CleanupHaloManager();
    GetRenderManager().Cleanup();
}

const TierGraphicsSettings& GraphicsSettings::GetActiveTierSettings() const
{
    // The active tier is read from the graphics caps on each call, so a change of tier takes
    // effect without anything being cached here.
    return GetTierSettings(GetGraphicsCaps().activeTier);
}

TierGraphicsSettings& GraphicsSettings::GetActiveTierSettings()
{
    return GetTierSettings(GetGraphicsCaps().activeTier);
}

void GraphicsSettings::ResetToDefaults()
{
    // Only the mode is reset; a slot keeps its shader reference. The always included shaders,
    // sprite material, render pipeline and per-platform defines are left alone too.
    for (BuiltinShaderSettings& settings : m_BuiltinShaders)
        settings.m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    // Both light flags are assigned directly, so unlike a read that changes them this does not
    // call UpdateAllLights.
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
    realtimeAreaLightsAllowed = false;
    m_LogWhenShaderIsCompiled = false;
}

template<class TransferFunction>
void GraphicsSettings::TransferLightFlag(TransferFunction& transfer, bool& flag, const char* name)
{
    // Works on a copy, so that after a read the old and the new value can be compared and the
    // lights are updated only on a real change.
    bool value = flag;
    TransferCameraBool(transfer, value, name);
    if constexpr (TransferFunction::kIsReading)
    {
        // Chosen at compile time: a reader that can tell whether the property was present leaves
        // the flag alone when it was missing. Readers without that function go on to the
        // comparison.
        if constexpr (requires { transfer.DidReadLastProperty(); })
        {
            if (!transfer.DidReadLastProperty())
                return;
        }
        if (value != flag)
        {
            flag = value;
            // Passes the linear intensity setting even when the colour temperature flag changed.
            // Transfer handles linear intensity first, so it already has its new value by then.
            UpdateAllLights(m_LightsUseLinearIntensity);
        }
    }
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    for (int i = 0; i < kBuiltinShaderTypeCount; ++i)
    {
        // Walks the slots in serialized order, not memory order: round 4 takes slot 5 and stores
        // it as m_DepthNormals. The name and the slot must come from the same index.
        BuiltinShaderSettingsField field{m_BuiltinShaders[kGraphicsSerializedOrder[i]]};
        transfer.Transfer(field, kGraphicsSerializedNames[i]);
    }
    TransferGraphicsRefArray<kGraphicsShaderRefName>(transfer, m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    TransferGraphicsRefArray<kGraphicsVariantsRefName>(transfer, m_PreloadedShaders, "m_PreloadedShaders");
    // The wrapper is a named variable because Transfer takes it by reference, and it writes the id
    // back into the member on reading.
    GraphicsRefField<kGraphicsMaterialRefName> sprites{m_SpritesDefaultMaterial};
    transfer.Transfer(sprites, "m_SpritesDefaultMaterial");
    GraphicsRefField<kGraphicsBehaviourRefName> pipeline{m_CustomRenderPipeline};
    transfer.Transfer(pipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    CameraVector3fField axis{m_TransparencySortAxis};
    transfer.Transfer(axis, "m_TransparencySortAxis", 0x200000);
    const char* const tierNames[3] = {"m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"};
    for (int i = 0; i < 3; ++i)
    {
        TierGraphicsSettingsField tier{m_TierSettings[i]};
        transfer.Transfer(tier, tierNames[i]);
    }
    // Elements go through the SerializeTraits specialisation for PlatformShaderDefines above,
    // which must be declared before this use.
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    transfer.Align();
    // Linear intensity has to stay ahead of colour temperature, since the light update triggered
    // by either passes the linear intensity value.
    TransferLightFlag(transfer, m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
    TransferLightFlag(transfer, m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Has to follow the two flag transfers, because it overrides whatever they left. Data that
        // counts as old for version 10 ends with both flags off.
        if (transfer.IsOldVersion(10))
        {
            m_LightsUseLinearIntensity = false;
            m_LightsUseColorTemperature = false;
        }
    }
    TransferCameraBool(transfer, m_LogWhenShaderIsCompiled, "m_LogWhenShaderIsCompiled");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(GraphicsSettings)

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type) const
{
    // The type is not the slot: type 2 is found in slot 3 and type 3 in slot 2. A type outside the
    // range, such as -1, is treated as type 0 instead of reading past the table.
    return m_BuiltinShaders[kGraphicsTypeToSlot[type < 0 || type >= kBuiltinShaderTypeCount ? 0 : type]];
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    // Same mapping and fallback as the const form, so writing through an out-of-range type changes
    // the settings of type 0.
    return m_BuiltinShaders[kGraphicsTypeToSlot[type < 0 || type >= kBuiltinShaderTypeCount ? 0 : type]];
}

int32_t GraphicsSettings::GetDefaultSpriteMaterial(bool none) const
{
    if (none)
        return 0;
    // A render pipeline's default 2D material first.
    if (m_CustomRenderPipeline != 0)
        if (const Material* material = GetBuiltinDefaultMaterial(7))
            return material->GetInstanceID();
    // Also the answer when a render pipeline is set but supplies no such material.
    return m_SpritesDefaultMaterial;
}

void GraphicsSettings::InitializeShaderDefines(int32_t shaderPlatform)
{
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
    {
        // The first entry for the platform wins. Without a match currentShaderDefines keeps its
        // earlier value.
        if (defines.shaderPlatform == shaderPlatform)
        {
            currentShaderDefines = defines;
            return;
        }
    }
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    // Runs as a static callback without arguments, so it fetches the manager itself and does
    // nothing when there is none.
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    // Each entry is loaded if needed. A variant collection is a plain list with no stored class, so no loaded
    // object is one and there is nothing here to warm up.
    for (int32_t instanceID : settings->m_PreloadedShaders)
        static_cast<void>(static_cast<Object*>(PPtr<Object>::FromInstanceID(instanceID)));
}

void GraphicsSettings::OnGraphicsInitialized()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    // Keeps the preload callback from being registered twice if graphics are initialised again. It
    // is set only after the null check, so a call without settings leaves the registration to a
    // later one.
    static bool s_WarmUpRegistered = false;
    if (!s_WarmUpRegistered)
    {
        GlobalCallbacks::Get().beforeFirstSceneLoad.Register(&GraphicsSettings::WarmUpPreloadedShaders);
        s_WarmUpRegistered = true;
    }
    // Needs a live device, since the platform is derived from its renderer; that is why this waits
    // for the graphics callback instead of running at load.
    settings->InitializeShaderDefines(int32_t(GetShaderCompilerPlatform(GetGfxDevice().GetRenderer())));
}

void GraphicsSettings::SetUpdateAllLightsHook(UpdateAllLightsHook hook)
{
    // Replaces any earlier hook; null removes it.
    s_UpdateAllLightsHook = hook;
}

GraphicsSettings::UpdateAllLightsHook GraphicsSettings::GetUpdateAllLightsHook()
{
    return s_UpdateAllLightsHook;
}

void GraphicsSettings::UpdateAllLights(bool linearIntensity)
{
    if (s_UpdateAllLightsHook != nullptr)
        s_UpdateAllLightsHook(linearIntensity);
}

// The cache is both input and output: an existing material is kept and pointed at the slot's
// shader, and a null one is filled. If the shader is missing or has too few passes, the cache is
// left as it was, so the caller must check which shader the material uses.
void BuiltinShaderSettings::GetOrCreateMaterial(Material*& cache, int minimumPasses) const
{
    // The dynamic cast turns an id that belongs to another kind of object into null, the same
    // result as an id that resolves to nothing.
    Shader* shader = dynamic_cast<Shader*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(m_Shader)));
    if (shader == nullptr)
        return;
    // A stored slot's shader is read with the settings, before graphics start: built on first use.
    shader->BuildIfPending();
    const ShaderLabShader* lab = shader->GetShaderLabShader();
    // The subshader count is tested before the active subshader is asked for its passes, so an
    // empty shader ends in the error message.
    if (lab == nullptr || lab->GetSubShaderCount() == 0 || lab->GetActiveSubShader().GetPassCount() < minimumPasses)
    {
        LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, shader->GetInstanceID(),
            "This custom render path shader needs to have at least %i passes.", minimumPasses);
        return;
    }
    // Changing the shader of the existing material keeps its instance id, so the id held by
    // GetBuiltinMaterial stays good when a slot's shader is swapped.
    if (cache == nullptr)
        cache = Material::CreateMaterial(shader, 61);
    else if (cache->GetShader() != shader)
        cache->SetShader(shader);
}

Material* GraphicsSettings::GetBuiltinMaterial(int type, int minimumPasses) const
{
    const BuiltinShaderSettings& slot = GetBuiltinShaderSettings(type);
    // Mode 0 switches the slot off: no material is created or returned, and a remembered id is
    // left untouched.
    if (slot.m_Mode == 0)
        return nullptr;
    // Indexed by the type and not by the slot, with the same fallback to 0 for a type out of
    // range.
    int32_t& kept = s_BuiltinMaterials[type < 0 || type >= kBuiltinShaderTypeCount ? 0 : type];
    // An id is kept instead of a pointer, so a material destroyed in the meantime is not found and
    // a new one is made. The class check covers an id that now names some other object.
    Object* existing = kept != 0 ? Object::FindInstanceIDInMemory(kept, false) : nullptr;
    Material* material = existing != nullptr && existing->Is<Material>() ? static_cast<Material*>(existing) : nullptr;
    slot.GetOrCreateMaterial(material, minimumPasses);
    kept = material != nullptr ? material->GetInstanceID() : 0;
    // A slot whose shader is gone keeps its material, which does not stand in for it.
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    // If the slot moves from shader 40 to shader 52 and 52 has too few passes, the material still
    // uses 40, the ids differ and null is returned.
    return shader != nullptr && shader->GetInstanceID() == slot.m_Shader ? material : nullptr;
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    // The cast is unchecked, so the manager kept under kGraphicsSettings has to be a
    // GraphicsSettings. The pointer may be null, and the callbacks above test for that.
    return static_cast<GraphicsSettings*>(GetManagerFromContext(kGraphicsSettings));
}

GraphicsSettings& GetGraphicsSettings()
{
    // Dereferences without a test, so call it only where the settings manager is known to exist;
    // otherwise use the pointer form.
    return *GetGraphicsSettingsPtr();
}
