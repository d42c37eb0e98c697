// Bodies and declarations of the scriptable rendering hooks.
#include "Managed/LudexEngine.CoreModule/RenderPipeline.h"

#include "Managed/InternalCall.h"
#include <cmath>
#include <cstring>

using ostrel::Array;
using ostrel::Ref;

namespace
{
    // Engine functions called from the bodies below, each named by its engine class and member.
    LUDEX_ICALL_STUB(s_LightsUseLinearIntensity, LudexEngine_Rendering_GraphicsSettings, get_lightsUseLinearIntensity)
    LUDEX_ICALL_STUB(s_BuiltinUpdate, LudexEngine_Experimental_Rendering_BuiltinRuntimeReflectionSystem, BuiltinUpdate)
    LUDEX_ICALL_STUB(s_DirtyReflectionSystem,
        LudexEngine_Experimental_Rendering_ScriptableRuntimeReflectionSystemSettings,
        ScriptingDirtyReflectionSystemInstance)
}

namespace LudexEngine
{
    namespace Rendering
    {
        bool ScriptableRenderContext::EqualsImpl(System::Object* other) const
        {
            // Null and foreign classes are refused before Unbox reads the object as a context.
            if (other == nullptr || other->klass != ostrel::ClassOf<ScriptableRenderContext>())
                return false;
            return Equals(ostrel::Unbox<ScriptableRenderContext>(other));
        }
        int32_t ScriptableRenderContext::GetHashCodeImpl() const
        {
            // Folds the pointer into 32 bits by XORing its halves: 0x112345678 gives 0x12345678 ^
            // 0x1 = 0x12345679. Widening to 64 bits first keeps the shift by 32 valid where
            // pointers have only 32 bits.
            const auto bits = uint64_t(reinterpret_cast<uintptr_t>(m_Ptr.value));
            return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32));
        }

        // Entry point for one frame: it guards the abstract Render, so a derived pipeline is not
        // asked to draw once it has been disposed.
        void RenderPipeline::InternalRender(ScriptableRenderContext context, Array<Ref<Camera>>* cameras)
        {
            if (disposed)
            {
                // The text is held in a local string so that the pointer from c_str stays valid
                // while ThrowNew uses it.
                const std::string message = ostrel::ToUTF8(
                    ValueText::Format("The render pipeline {0} was disposed: it renders no more.", this));
                ostrel::ThrowNew("System", "ObjectDisposedException", message.c_str());
            }
            Render(context, cameras);
        }
        void RenderPipeline::DisposePipeline()
        {
            // The derived class releases its resources first. If it throws, the two steps below
            // are skipped: the finalizer stays armed and disposed stays false, so a later cleanup
            // tries again.
            Dispose(true);
            System::GC::SuppressFinalize(this);
            set_disposed(true);
        }

        // Drops the running pipeline when the asset's settings change. The cleanup also clears the
        // stored asset, so the next PrepareRenderPipeline with this asset builds a new pipeline
        // from the current settings.
        void RenderPipelineAsset::OnValidate()
        {
            RenderPipelineManager::CleanupRenderPipeline();
        }
        // Disposes the current pipeline whichever asset made it, as the manager holds one pipeline
        // at a time.
        void RenderPipelineAsset::OnDisable()
        {
            RenderPipelineManager::CleanupRenderPipeline();
        }

        void RenderPipelineManager::add_activeRenderPipelineTypeChanged(System::Delegate* handler)
        {
            // Handlers are kept in one static delegate, so a subscription lasts until the same
            // handler is removed.
            ostrel::AddHandler(activeRenderPipelineTypeChanged, handler);
        }
        void RenderPipelineManager::remove_activeRenderPipelineTypeChanged(System::Delegate* handler)
        {
            ostrel::RemoveHandler(activeRenderPipelineTypeChanged, handler);
        }

        // Disposes the current pipeline and returns the manager to its state without one. Without
        // a live pipeline it changes nothing, so repeated calls are harmless; in that case the
        // stored asset and the active features are left as they are.
        void RenderPipelineManager::CleanupRenderPipeline()
        {
            RenderPipeline* pipeline = s_CurrentPipeline;
            if (pipeline == nullptr || pipeline->disposed)
                return;
            // Runs while the statics still name this pipeline, so its Dispose code can still see
            // itself as the current one. The local pointer is used because the static is cleared
            // below.
            pipeline->DisposePipeline();
            s_CurrentPipelineAsset = nullptr;
            set_currentPipeline(nullptr);
            // Puts constructor defaults back in force, so that limits announced by the disposed
            // pipeline do not outlive it.
            SupportedRenderingFeatures::set_active(ostrel::New<SupportedRenderingFeatures>());
        }

        // Brings the current pipeline in line with the requested asset. The same asset with a live
        // pipeline costs only the checks; a different asset disposes the old pipeline and creates
        // a new one; a null asset disposes the old one and creates none.
        void RenderPipelineManager::PrepareRenderPipeline(RenderPipelineAsset* pipe)
        {
            if (pipe != s_CurrentPipelineAsset.Get())
            {
                // Must come before the assignment, since the cleanup itself sets the stored asset
                // to null and would wipe the new value.
                CleanupRenderPipeline();
                s_CurrentPipelineAsset = pipe;
            }
            // Uses the engine object's own conversion to bool, not a plain pointer comparison, to
            // decide whether the asset can be used.
            if (!LudexEngine::Object::op_Implicit(s_CurrentPipelineAsset.Get()))
                return;
            // Reuses the pipeline from earlier frames. One that was disposed directly, outside the
            // cleanup, fails this test and is replaced below.
            if (s_CurrentPipeline.Get() != nullptr && !s_CurrentPipeline->disposed)
                return;
            set_currentPipeline(s_CurrentPipelineAsset->InternalCreatePipeline());
        }

        // Runs one frame: settle the pipeline, wrap the engine's loop pointer in a context, notify
        // the listeners, then render. The listeners and the pipeline get the same context and
        // camera array.
        void RenderPipelineManager::DoRenderLoop_Internal(RenderPipelineAsset* pipe, Array<Ref<Camera>>* cameras,
            System::IntPtr loopPtr)
        {
            PrepareRenderPipeline(pipe);
            // Reached with null when no asset is set or when the asset's creation method returned
            // no pipeline; the frame is then skipped and beginFrameRendering is not raised.
            if (s_CurrentPipeline.Get() == nullptr)
                return;
            ScriptableRenderContext context{loopPtr};
            // Listeners run before rendering, so an exception from one of them keeps the pipeline
            // from rendering this frame.
            if (beginFrameRendering.Get() != nullptr)
                beginFrameRendering->Invoke(context, cameras);
            s_CurrentPipeline->InternalRender(context, cameras);
        }

        // Defaults in force while no pipeline has replaced the active object;
        // CleanupRenderPipeline relies on them as its reset state.
        void SupportedRenderingFeatures::_ctor()
        {
            m_ReflectionProbeModes = 0;
            m_DefaultMixedLightingModes = 0;
            // 7 sets the bits 1, 2 and 4, which are the three that IsMixedLightingModeSupported
            // tests, so modes 0, 1 and 2 are all allowed.
            m_MixedLightingModes = 7;
            m_LightmapBakeTypes = 7;
            m_LightmapsModes = 1;
            m_EnlightenLightmapper = true;
            m_EnlightenRealtimeGI = true;
            m_RendererProbes = true;
            m_ParticleSystemInstancing = true;
            m_OverridesEnvironmentLighting = 0;
            m_OverridesFog = 0;
            m_OverridesOtherLightingSettings = 0;
            m_EditableMaterialRenderQueue = 0;
            m_OverridesLODBias = true;
        }
        SupportedRenderingFeatures* SupportedRenderingFeatures::get_active()
        {
            // Class initialisation comes before the first read of the static s_Active.
            ostrel::ClassInit<SupportedRenderingFeatures>();
            // Creates a default object if none is set, so the queries below can use the result
            // without a null check.
            if (s_Active.Get() == nullptr)
                s_Active = ostrel::New<SupportedRenderingFeatures>();
            return s_Active;
        }

        // Tests a bake type as a bit mask against the supported ones. The exact value 1 has two
        // extra conditions: type 2 must be supported and at least one mixed lighting mode must be
        // set.
        bool SupportedRenderingFeatures::IsLightmapBakeTypeSupported(int32_t bakeType)
        {
            SupportedRenderingFeatures* active = get_active();
            // The inner call passes 2, which skips this branch, so the recursion ends after one
            // level.
            if (bakeType == 1 && (!IsLightmapBakeTypeSupported(2) || active->m_MixedLightingModes == 0))
                return false;
            // True when no requested bit is missing from the mask: 4 against 7 leaves 0 and
            // passes, 4 against 3 leaves 4 and fails. A request of 0 passes with any mask.
            return (bakeType & ~active->m_LightmapBakeTypes) == 0;
        }
        bool SupportedRenderingFeatures::IsMixedLightingModeSupported(int32_t mode)
        {
            // Without bake type 1 no mixed mode counts as supported, whatever its own bit says.
            if (!IsLightmapBakeTypeSupported(1))
                return false;
            const int32_t modes = get_active()->m_MixedLightingModes;
            // Turns a mode number into its bit: mode 2 is bit 4, not bit 2. Numbers outside 0 to 2
            // are reported as unsupported.
            switch (mode)
            {
                case 0: return (modes & 1) != 0;
                case 1: return (modes & 2) != 0;
                case 2: return (modes & 4) != 0;
                default: return false;
            }
        }
        // Chooses the mode number to use in place of an unsupported one: the active default if
        // there is one and it is supported, otherwise the highest of modes 2 and 1 that is
        // supported, otherwise 0. The 0 is returned without a check, so it does not prove that
        // mode 0 is supported.
        int32_t SupportedRenderingFeatures::FallbackMixedLightingMode()
        {
            SupportedRenderingFeatures* active = get_active();
            const int32_t d = active->m_DefaultMixedLightingModes;
            // Converts the default from its bit back to a mode number: 4 becomes 2, 2 becomes 1
            // and other values 0. A default with any unsupported bit is passed over.
            if (d != 0 && (d & active->m_MixedLightingModes) == d)
                return d == 4 ? 2 : d == 2 ? 1 : 0;
            // The constructor's default of 0 leads here; with its modes value of 7 the answer is
            // 2.
            if (IsMixedLightingModeSupported(2))
                return 2;
            return IsMixedLightingModeSupported(1) ? 1 : 0;
        }
        // Hands the result out through a caller's pointer, which must refer to a writable 32-bit
        // integer and is not checked for null.
        void SupportedRenderingFeatures::FallbackMixedLightingModeByRef(System::IntPtr fallbackModePtr)
        {
            *static_cast<int32_t*>(fallbackModePtr.value) = FallbackMixedLightingMode();
        }
        // Writes exactly one byte, 1 or 0, so the caller's flag must be one byte wide; a wider
        // variable would keep its other bytes.
        void SupportedRenderingFeatures::IsMixedLightingModeSupportedByRef(int32_t mode, System::IntPtr isSupportedPtr)
        {
            *static_cast<uint8_t*>(isSupportedPtr.value) = IsMixedLightingModeSupported(mode) ? 1 : 0;
        }
        void SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef(int32_t bakeType,
            System::IntPtr isSupportedPtr)
        {
            *static_cast<uint8_t*>(isSupportedPtr.value) = IsLightmapBakeTypeSupported(bakeType) ? 1 : 0;
        }
        // The same missing-bit test as for bake types. With the constructor's mask of 1, mode 1
        // stores 1 and mode 2 stores 0, while mode 0 always stores 1.
        void SupportedRenderingFeatures::IsLightmapsModeSupportedByRef(int32_t mode, System::IntPtr isSupportedPtr)
        {
            *static_cast<uint8_t*>(isSupportedPtr.value) = (mode & ~get_active()->m_LightmapsModes) == 0 ? 1 : 0;
        }

        bool LODParameters::Equals(const LODParameters& other) const
        {
            // The flag and the pixel height are compared as integers, the two floats through
            // ValueHash::FloatEquals and the position through its own Equals. A field added here
            // belongs in GetHashCodeImpl as well.
            return m_IsOrthographic == other.m_IsOrthographic && m_CameraPosition.Equals(other.m_CameraPosition) &&
                ValueHash::FloatEquals(m_FieldOfView, other.m_FieldOfView) &&
                ValueHash::FloatEquals(m_OrthoSize, other.m_OrthoSize) &&
                m_CameraPixelHeight == other.m_CameraPixelHeight;
        }
        bool LODParameters::EqualsImpl(System::Object* other) const
        {
            // The class must match exactly before the object is unboxed as LODParameters.
            if (other == nullptr || other->klass != ostrel::ClassOf<LODParameters>())
                return false;
            return Equals(ostrel::Unbox<LODParameters>(other));
        }
        int32_t LODParameters::GetHashCodeImpl() const
        {
            // Multiplying by 397 before each XOR makes the position of a field count, so swapping
            // the field of view and the orthographic size generally changes the hash. Unsigned
            // arithmetic lets the products wrap with defined behaviour.
            uint32_t h = uint32_t(m_IsOrthographic);
            h = (h * 397u) ^ uint32_t(m_CameraPosition.GetHashCodeImpl());
            h = (h * 397u) ^ uint32_t(ValueHash::Float(m_FieldOfView));
            h = (h * 397u) ^ uint32_t(ValueHash::Float(m_OrthoSize));
            h = (h * 397u) ^ uint32_t(m_CameraPixelHeight);
            return int32_t(h);
        }

        bool GraphicsSettings::get_lightsUseLinearIntensity()
        {
            return s_LightsUseLinearIntensity();
        }
    }

    void ReflectionProbe::CallReflectionProbeEvent(ReflectionProbe* probe, int32_t probeEvent)
    {
        // The static delegate is read once into a local, so the null test and the call use the
        // same value. With no subscriber the event is dropped.
        if (ReflectionProbeChanged* callback = reflectionProbeChanged)
            callback->Invoke(probe, probeEvent);
    }
    void ReflectionProbe::CallSetDefaultReflection(Cubemap* defaultReflectionCubemap)
    {
        // Same pattern as above: one read, and nothing happens while no handler is set.
        if (DefaultReflectionSet* callback = defaultReflectionSet)
            callback->Invoke(defaultReflectionCubemap);
    }

    namespace Experimental::Rendering
    {
        // The work is done wholly by the engine; its boolean answer is passed on unchanged.
        bool BuiltinRuntimeReflectionSystem::TickRealtimeProbes()
        {
            return s_BuiltinUpdate();
        }
        BuiltinRuntimeReflectionSystem* BuiltinRuntimeReflectionSystem::Internal_BuiltinRuntimeReflectionSystem_New()
        {
            return ostrel::New<BuiltinRuntimeReflectionSystem>();
        }

        // Stores its answer through result, which must point to a writable bool. With no
        // implementation set it stores false and calls nothing.
        void
        ScriptableRuntimeReflectionSystemWrapper::Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(
            bool* result)
        {
            *result = implementation.Get() != nullptr && implementation->TickRealtimeProbes();
        }

        ScriptableRuntimeReflectionSystemWrapper*
        ScriptableRuntimeReflectionSystemSettings::get_Internal_ScriptableRuntimeReflectionSystemSettings_instance()
        {
            // Initialises the class before s_Instance is read, as that static belongs to a class
            // with a static constructor.
            ostrel::ClassInit<ScriptableRuntimeReflectionSystemSettings>();
            return s_Instance;
        }
        // Swaps the system inside the shared wrapper and leaves the wrapper itself in place, so a
        // holder of the wrapper reaches the new system on its next tick. Null is accepted and
        // leaves no system installed.
        void ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(
            IScriptableRuntimeReflectionSystem* value)
        {
            ScriptableRuntimeReflectionSystemWrapper* wrapper =
                get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
            IScriptableRuntimeReflectionSystem* current = wrapper->implementation;
            // The replaced system is disposed, so installing one here hands over its lifetime. The
            // comparison with value keeps a system that is set again from being disposed while
            // still in use.
            if (current != value && current != nullptr)
                current->Dispose();
            wrapper->implementation = value;
        }
        void ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance()
        {
            s_DirtyReflectionSystem();
        }
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::Rendering, "LudexEngine.CoreModule.dll", "LudexEngine.Rendering")
OSTREL_NAMESPACE(LudexEngine::Experimental::Rendering, "LudexEngine.CoreModule.dll", "LudexEngine.Experimental.Rendering")
OSTREL_NAMESPACE(LudexEngine::Experimental::Playables, "LudexEngine.CoreModule.dll", "LudexEngine.Experimental.Playables")

OSTREL_STRUCT(LudexEngine::Rendering::ScriptableRenderContext)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CONST_OVERLOAD(Equals, bool(LudexEngine::Rendering::ScriptableRenderContext))
    OSTREL_OVERRIDES(Equals, GetHashCode)
}

// Two members share the managed name Dispose: the public one without arguments, whose C++ body is
// DisposePipeline, and the protected virtual one that it calls with true. Derived pipelines
// override the second and must supply Render.
OSTREL_CLASS(LudexEngine::Rendering::RenderPipeline, System::Object, Abstract)
{
    OSTREL_FIELD(disposed, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_disposed, InternalRender)
    OSTREL_METHOD(set_disposed, Private)
    OSTREL_METHOD_AS("Dispose", DisposePipeline)
    OSTREL_ABSTRACT(Render, Protected)
    OSTREL_VIRTUAL(Dispose, Protected)
}

// CreatePipeline is the one abstract member a concrete asset must provide; the default materials
// and shaders are virtual and can be left alone.
OSTREL_CLASS(LudexEngine::Rendering::RenderPipelineAsset, LudexEngine::ScriptableObject, Abstract)
{
    OSTREL_VIRTUALS(get_defaultMaterial, get_defaultParticleMaterial, get_defaultLineMaterial,
        get_defaultTerrainMaterial, get_defaultUIMaterial, get_defaultUIOverdrawMaterial,
        get_defaultUIETC1SupportedMaterial, get_default2DMaterial, get_defaultShader, get_defaultInteractiveShader)
    OSTREL_VIRTUALS(get_defaultInteractiveTransparentShader, get_defaultInteractiveMaskedShader,
        get_terrainDetailLitShader, get_terrainDetailGrassShader, get_terrainDetailGrassBillboardShader,
        get_defaultTreeShader, get_defaultTreeBillboardShader, get_terrainBrushPassIndex)
    OSTREL_ABSTRACT(CreatePipeline, Protected)
    OSTREL_METHOD(InternalCreatePipeline, Internal)
    OSTREL_METHOD(OnValidate, Protected)
    OSTREL_METHOD(OnDisable, Protected)
}

OSTREL_CLASS(LudexEngine::Rendering::FrameRenderingCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::Rendering::RenderPipelineManager, System::Object, Sealed)
{
    // These fields are static and so shared by the whole program, which is why a single pipeline
    // is current at a time.
    OSTREL_FIELD(beginFrameRendering, Private)
    OSTREL_FIELD(s_CurrentPipelineAsset, Private)
    OSTREL_FIELD(s_CurrentPipeline, Private)
    OSTREL_FIELD(activeRenderPipelineTypeChanged, Private)
    OSTREL_METHODS(get_currentPipeline, add_activeRenderPipelineTypeChanged, remove_activeRenderPipelineTypeChanged)
    OSTREL_METHODS(add_beginFrameRendering, remove_beginFrameRendering)
    OSTREL_METHOD(set_currentPipeline, Private)
    OSTREL_METHOD(DoRenderLoop_Internal, Private)
    OSTREL_METHOD(CleanupRenderPipeline, Internal)
    OSTREL_METHOD(PrepareRenderPipeline, Private)
}

// The ByRef entries are the pointer-writing forms of the public queries and are registered as
// Internal.
OSTREL_CLASS(LudexEngine::Rendering::SupportedRenderingFeatures, System::Object)
{
    OSTREL_FIELD(m_ReflectionProbeModes, Private)
    OSTREL_FIELD(m_DefaultMixedLightingModes, Private)
    OSTREL_FIELD(m_MixedLightingModes, Private)
    OSTREL_FIELD(m_LightmapBakeTypes, Private)
    OSTREL_FIELD(m_LightmapsModes, Private)
    OSTREL_FIELD(m_EnlightenLightmapper, Private)
    OSTREL_FIELD(m_EnlightenRealtimeGI, Private)
    OSTREL_FIELD(m_RendererProbes, Private)
    OSTREL_FIELD(m_ParticleSystemInstancing, Private)
    OSTREL_FIELD(m_OverridesEnvironmentLighting, Private)
    OSTREL_FIELD(m_OverridesFog, Private)
    OSTREL_FIELD(m_OverridesOtherLightingSettings, Private)
    OSTREL_FIELD(m_EditableMaterialRenderQueue, Private)
    OSTREL_FIELD(m_OverridesLODBias, Private)
    OSTREL_FIELD(s_Active, Private)
    OSTREL_CTOR()
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(get_active, set_active, IsLightmapBakeTypeSupported, IsMixedLightingModeSupported,
        FallbackMixedLightingMode)
    OSTREL_METHOD(FallbackMixedLightingModeByRef, Internal)
    OSTREL_METHOD(IsMixedLightingModeSupportedByRef, Internal)
    OSTREL_METHOD(IsLightmapBakeTypeSupportedByRef, Internal)
    OSTREL_METHOD(IsLightmapsModeSupportedByRef, Internal)
}

OSTREL_STRUCT(LudexEngine::Rendering::LODParameters)
{
    OSTREL_FIELD(m_IsOrthographic, Private)
    OSTREL_FIELD(m_CameraPosition, Private)
    OSTREL_FIELD(m_FieldOfView, Private)
    OSTREL_FIELD(m_OrthoSize, Private)
    OSTREL_FIELD(m_CameraPixelHeight, Private)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Rendering::LODParameters&))
    OSTREL_OVERRIDES(Equals, GetHashCode)
}

OSTREL_CLASS(LudexEngine::Rendering::GraphicsSettings, LudexEngine::Object, Sealed)
{
    OSTREL_METHODS(get_lightsUseLinearIntensity)
}

OSTREL_CLASS(LudexEngine::ReflectionProbe::ReflectionProbeChanged, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::ReflectionProbe::DefaultReflectionSet, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::ReflectionProbe, LudexEngine::Behaviour, Sealed)
{
    OSTREL_FIELD(reflectionProbeChanged, Private)
    OSTREL_FIELD(defaultReflectionSet, Private)
    OSTREL_METHOD(CallReflectionProbeEvent, Private)
    OSTREL_METHOD(CallSetDefaultReflection, Private)
}

// The contract that ScriptableRuntimeReflectionSystemWrapper calls through: a tick that reports a
// bool, and Dispose, which is called when another system takes its place.
OSTREL_INTERFACE(LudexEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem)
{
    OSTREL_ABSTRACT(TickRealtimeProbes)
    OSTREL_ABSTRACT(Dispose)
}

OSTREL_CLASS(LudexEngine::Experimental::Rendering::BuiltinRuntimeReflectionSystem, System::Object)
{
    // One Dispose method serves both interfaces, the reflection system's own and
    // System::IDisposable.
    OSTREL_IMPLEMENTS(LudexEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem)
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_CTOR()
    OSTREL_METHODS(TickRealtimeProbes, Dispose)
    OSTREL_METHOD(Internal_BuiltinRuntimeReflectionSystem_New, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemWrapper, System::Object)
{
    OSTREL_FIELD(implementation, Internal)
    OSTREL_CTOR()
    OSTREL_METHOD(Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemSettings, System::Object, Sealed)
{
    // Holds the wrapper that the getter returns and whose implementation the setter replaces.
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHOD(get_Internal_ScriptableRuntimeReflectionSystemSettings_instance, Private)
    OSTREL_METHOD(set_Internal_ScriptableRuntimeReflectionSystemSettings_system, Private)
    OSTREL_METHOD(ScriptingDirtyReflectionSystemInstance, Private)
}

OSTREL_STRUCT(LudexEngine::Experimental::Playables::CameraPlayable)
{
    // This playable and the two below register a handle as their only field, with Equals as the
    // only method.
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(Equals)
}
OSTREL_STRUCT(LudexEngine::Experimental::Playables::MaterialEffectPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(Equals)
}
OSTREL_STRUCT(LudexEngine::Experimental::Playables::TextureMixerPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(Equals)
}
