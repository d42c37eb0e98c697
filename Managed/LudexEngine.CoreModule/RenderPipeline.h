// The scriptable rendering hooks the engine calls by name: the render-pipeline manager with the
// pipeline asset and pipeline bases, the render context, the record of supported rendering
// features and its queries, the reflection-probe callbacks and runtime reflection systems, and the
// rendering playables. With no pipeline asset the engine keeps its built-in paths.
#pragma once

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.CoreModule/Playables.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    namespace Rendering
    {
        // The engine's render-loop handle.
        struct ScriptableRenderContext
        {
            // Native address held by value: copying the struct copies only the pointer, so the
            // copies still refer to one native context.
            System::IntPtr m_Ptr;

            // Identity, not content: equal when both hold the same address, so two handles with a
            // zero pointer also compare equal.
            bool Equals(ScriptableRenderContext other) const { return m_Ptr.value == other.m_Ptr.value; }
            bool EqualsImpl(System::Object* other) const;
            // Has to agree with Equals: handles with the same m_Ptr.value must give the same hash,
            // or managed hashed collections would miss an entry that is present.
            int32_t GetHashCodeImpl() const;
        };

        // Base of a scriptable pipeline. A derived one supplies Render and, if it holds resources,
        // Dispose; InternalRender and DisposePipeline wrap those two with the disposed check and
        // the flag update.
        struct RenderPipeline : System::Object
        {
            // Makes InternalRender refuse to render. Dispose(bool) below leaves it alone, since
            // DisposePipeline sets it afterwards.
            bool disposed;

            void _ctor() {}
            bool get_disposed() { return disposed; }
            // Callers use the dispatched name Render, while RenderImpl is only this type's own
            // body. Calling RenderImpl directly would bypass a derived pipeline's override; the
            // other OSTREL_DISPATCH members here are paired the same way.
            OSTREL_DISPATCH(Render)
            void RenderImpl(ScriptableRenderContext context, ostrel::Array<ostrel::Ref<Camera>>* cameras);
            // Empty, so a pipeline with nothing to release need not override it.
            OSTREL_DISPATCH(Dispose) void DisposeImpl(bool) {}
            // Render, unless the pipeline was disposed (ObjectDisposedException).
            void InternalRender(ScriptableRenderContext context, ostrel::Array<ostrel::Ref<Camera>>* cameras);
            // Managed name "Dispose": Dispose(true), no finaliser, then disposed.
            void DisposePipeline();
            // Changes the flag only and releases nothing; DisposePipeline is the way to do both.
            void set_disposed(bool value) { disposed = value; }
        };

        // Factory for a pipeline plus its default materials and shaders. A derived asset overrides
        // just the getters it has something for, since null from the others means that nothing is
        // supplied.
        struct RenderPipelineAsset : ScriptableObject
        {
            // Defaults a pipeline may supply in place of the built-in ones; the base supplies none.
            // The engine asks for the eight materials by these names.
            OSTREL_DISPATCH(get_defaultMaterial) Material* get_defaultMaterialImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultParticleMaterial) Material* get_defaultParticleMaterialImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultLineMaterial) Material* get_defaultLineMaterialImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultTerrainMaterial) Material* get_defaultTerrainMaterialImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultUIMaterial) Material* get_defaultUIMaterialImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultUIOverdrawMaterial) Material* get_defaultUIOverdrawMaterialImpl()
            {
                return nullptr;
            }
            OSTREL_DISPATCH(get_defaultUIETC1SupportedMaterial) Material* get_defaultUIETC1SupportedMaterialImpl()
            {
                return nullptr;
            }
            OSTREL_DISPATCH(get_default2DMaterial) Material* get_default2DMaterialImpl() { return nullptr; }
            // Shaders follow the same rule as the materials: null is a normal answer here, and
            // callers must be ready for it.
            OSTREL_DISPATCH(get_defaultShader) Shader* get_defaultShaderImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultInteractiveShader) Shader* get_defaultInteractiveShaderImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultInteractiveTransparentShader)
            Shader* get_defaultInteractiveTransparentShaderImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultInteractiveMaskedShader) Shader* get_defaultInteractiveMaskedShaderImpl()
            {
                return nullptr;
            }
            OSTREL_DISPATCH(get_terrainDetailLitShader) Shader* get_terrainDetailLitShaderImpl() { return nullptr; }
            OSTREL_DISPATCH(get_terrainDetailGrassShader) Shader* get_terrainDetailGrassShaderImpl() { return nullptr; }
            OSTREL_DISPATCH(get_terrainDetailGrassBillboardShader) Shader* get_terrainDetailGrassBillboardShaderImpl()
            {
                return nullptr;
            }
            OSTREL_DISPATCH(get_defaultTreeShader) Shader* get_defaultTreeShaderImpl() { return nullptr; }
            OSTREL_DISPATCH(get_defaultTreeBillboardShader) Shader* get_defaultTreeBillboardShaderImpl()
            {
                return nullptr;
            }
            // An index has no null to mean "not supplied", so the base answers 0, which a caller
            // cannot tell from a derived asset that chose 0.
            OSTREL_DISPATCH(get_terrainBrushPassIndex) int32_t get_terrainBrushPassIndexImpl() { return 0; }
            OSTREL_DISPATCH(CreatePipeline) RenderPipeline* CreatePipelineImpl();
            // Goes through the dispatched name, so a derived asset's version runs. Nothing is
            // cached here: two calls ask for a pipeline twice, and keeping the result is left to
            // the manager's s_CurrentPipeline.
            RenderPipeline* InternalCreatePipeline() { return CreatePipeline(); }
            void OnValidate();
            void OnDisable();
        };

        // Raised with the render context and the cameras of the frame.
        struct FrameRenderingCallback : System::MulticastDelegate
        {
            // The context travels by value but the cameras by pointer, so handlers share one array
            // and an element changed by one handler is seen by those that run after it.
            void Invoke(ScriptableRenderContext context, ostrel::Array<ostrel::Ref<Camera>>* cameras)
            {
                ostrel::InvokeDelegate<void>(this, context, cameras);
            }
            OSTREL_DELEGATE_ASYNC
        };

        // Everything here is static, so the process has one current asset and one current
        // pipeline. The two belong together: code that changes one has to consider the other.
        struct RenderPipelineManager : System::Object
        {
            static inline ostrel::Ref<FrameRenderingCallback> beginFrameRendering;
            static inline ostrel::Ref<RenderPipelineAsset> s_CurrentPipelineAsset;
            static inline ostrel::Ref<RenderPipeline> s_CurrentPipeline;
            // Typed as the Delegate base, so the compiler does not check a handler's signature;
            // whoever raises it must know which parameters the handlers take.
            static inline ostrel::Ref<System::Delegate> activeRenderPipelineTypeChanged;

            // Hands back what is stored and never creates a pipeline, so the result is null while
            // none is stored.
            static RenderPipeline* get_currentPipeline() { return s_CurrentPipeline; }
            static void add_activeRenderPipelineTypeChanged(System::Delegate* handler);
            static void remove_activeRenderPipelineTypeChanged(System::Delegate* handler);
            // Raised when a scriptable render pipeline begins rendering a frame.
            static void add_beginFrameRendering(FrameRenderingCallback* handler)
            {
                // Takes the field itself because managed delegates are immutable: adding a handler
                // yields a new combined delegate, which has to be stored back.
                ostrel::AddHandler(beginFrameRendering, handler);
            }
            static void remove_beginFrameRendering(FrameRenderingCallback* handler)
            {
                ostrel::RemoveHandler(beginFrameRendering, handler);
            }
            // Engine-called: renders the cameras through the asset's pipeline, made on first need.
            static void DoRenderLoop_Internal(RenderPipelineAsset* pipe, ostrel::Array<ostrel::Ref<Camera>>* cameras,
                System::IntPtr loopPtr);
            static void CleanupRenderPipeline();
            static void PrepareRenderPipeline(RenderPipelineAsset* pipe);
            // Swaps the reference only: the previous pipeline is not disposed and
            // s_CurrentPipelineAsset stays as it was.
            static void set_currentPipeline(RenderPipeline* value) { s_CurrentPipeline = value; }
        };

        // What the active pipeline supports; the engine asks through the *ByRef hooks.
        struct SupportedRenderingFeatures : System::Object
        {
            // The mode fields are plain int32_t, like the mode parameters of the queries below, so
            // the compiler will not notice one kind of mode being used as another.
            int32_t m_ReflectionProbeModes;
            int32_t m_DefaultMixedLightingModes;
            int32_t m_MixedLightingModes;
            int32_t m_LightmapBakeTypes;
            int32_t m_LightmapsModes;
            bool m_EnlightenLightmapper;
            bool m_EnlightenRealtimeGI;
            bool m_RendererProbes;
            bool m_ParticleSystemInstancing;
            uint8_t m_OverridesEnvironmentLighting;
            uint8_t m_OverridesFog;
            uint8_t m_OverridesOtherLightingSettings;
            uint8_t m_EditableMaterialRenderQueue;
            bool m_OverridesLODBias;

            // One record for the whole process, first filled by _cctor and replaced through
            // set_active.
            static inline ostrel::Ref<SupportedRenderingFeatures> s_Active;

            void _ctor();
            static void _cctor() { s_Active = ostrel::New<SupportedRenderingFeatures>(); }
            static SupportedRenderingFeatures* get_active();
            // Stores the reference as given, null included, without copying: later changes to the
            // record's fields take effect at once for readers of s_Active.
            static void set_active(SupportedRenderingFeatures* value) { s_Active = value; }

            static bool IsLightmapBakeTypeSupported(int32_t bakeType);
            static bool IsMixedLightingModeSupported(int32_t mode);
            static int32_t FallbackMixedLightingMode();
            // Returns void and answers through the pointer, so the caller must pass writable
            // storage that stays valid for the call. The two support queries with a pointer
            // argument below work the same way.
            static void FallbackMixedLightingModeByRef(System::IntPtr fallbackModePtr);
            static void IsMixedLightingModeSupportedByRef(int32_t mode, System::IntPtr isSupportedPtr);
            static void IsLightmapBakeTypeSupportedByRef(int32_t bakeType, System::IntPtr isSupportedPtr);
            static void IsLightmapsModeSupportedByRef(int32_t mode, System::IntPtr isSupportedPtr);
        };

        // Plain value data. With Vector3 as three floats the fields sit at offsets 0, 4, 16, 20
        // and 24, which makes 28 bytes without padding; reordering or resizing a field would break
        // anything that shares this layout.
        struct LODParameters
        {
            // An int32_t rather than a bool, which keeps the fields after it on four-byte
            // boundaries.
            int32_t m_IsOrthographic;
            Vector3 m_CameraPosition;
            float m_FieldOfView;
            float m_OrthoSize;
            int32_t m_CameraPixelHeight;

            bool Equals(const LODParameters& other) const;
            bool EqualsImpl(System::Object* other) const;
            // Parameters that Equals treats as equal must hash alike, so a field added to one of
            // the two needs thought in the other.
            int32_t GetHashCodeImpl() const;
        };

        struct GraphicsSettings : Object
        {
            static bool get_lightsUseLinearIntensity();
        };
    }

    struct ReflectionProbe : Behaviour
    {
        // (probe, event)
        struct ReflectionProbeChanged : System::MulticastDelegate
        {
            // The event arrives as a bare int32_t, so handlers have to interpret the number
            // themselves.
            void Invoke(ReflectionProbe* probe, int32_t probeEvent)
            {
                ostrel::InvokeDelegate<void>(this, probe, probeEvent);
            }
            OSTREL_DELEGATE_ASYNC
        };
        struct DefaultReflectionSet : System::MulticastDelegate
        {
            void Invoke(Cubemap* cubemap) { ostrel::InvokeDelegate<void>(this, cubemap); }
            OSTREL_DELEGATE_ASYNC
        };

        // Static, so one handler list serves all probes; the probe argument tells a handler which
        // one the event concerns.
        static inline ostrel::Ref<ReflectionProbeChanged> reflectionProbeChanged;
        static inline ostrel::Ref<DefaultReflectionSet> defaultReflectionSet;

        static void CallReflectionProbeEvent(ReflectionProbe* probe, int32_t probeEvent);
        static void CallSetDefaultReflection(Cubemap* defaultReflectionCubemap);
    };

    namespace Experimental::Rendering
    {
        // A managed interface expressed as a struct of dispatchers; calls through
        // TickRealtimeProbes and Dispose reach the implementing object's methods.
        struct IScriptableRuntimeReflectionSystem : System::Object
        {
            OSTREL_DISPATCH(TickRealtimeProbes) bool TickRealtimeProbesImpl();
            OSTREL_DISPATCH(Dispose) void DisposeImpl();
        };

        // Ticks the engine's own probes.
        struct BuiltinRuntimeReflectionSystem : System::Object
        {
            void _ctor() {}
            // An ordinary method, not a dispatcher: in C++ this type derives from Object and not
            // from the interface struct, so a pointer to it does not convert implicitly to
            // IScriptableRuntimeReflectionSystem.
            bool TickRealtimeProbes();
            // Nothing to release, as the type has no fields of its own.
            void Dispose() {}
            static BuiltinRuntimeReflectionSystem* Internal_BuiltinRuntimeReflectionSystem_New();
        };

        // A level of indirection for the engine: the wrapper object can stay the same while the
        // system behind it is swapped.
        struct ScriptableRuntimeReflectionSystemWrapper : System::Object
        {
            // Empty until a system is installed, a state the tick below has to handle.
            ostrel::Ref<IScriptableRuntimeReflectionSystem> implementation;

            void _ctor() {}
            // false without an implementation.
            void Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(bool* result);
        };

        struct ScriptableRuntimeReflectionSystemSettings : System::Object
        {
            static inline ostrel::Ref<ScriptableRuntimeReflectionSystemWrapper> s_Instance;

            // Static constructor: creates the one wrapper, with no implementation in it yet. Code
            // that reaches s_Instance before this has run finds it empty.
            static void _cctor() { s_Instance = ostrel::New<ScriptableRuntimeReflectionSystemWrapper>(); }
            static ScriptableRuntimeReflectionSystemWrapper*
            get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
            // Disposes the system it replaces, unless it is the same one.
            static void set_Internal_ScriptableRuntimeReflectionSystemSettings_system(
                IScriptableRuntimeReflectionSystem* value);
            // Marks the engine's reflection system as needing a new tick.
            static void ScriptingDirtyReflectionSystemInstance();
        };
    }

    namespace Experimental::Playables
    {
        // A typed view of a playable handle. The handle is its only field, so copies refer to the
        // same playable.
        struct CameraPlayable
        {
            LudexEngine::Playables::PlayableHandle m_Handle;
            bool Equals(CameraPlayable other) const
            {
                // Leaves the decision to the handle type, so equality keeps one definition across
                // the three playables here.
                return LudexEngine::Playables::PlayableHandle::CompareVersion(m_Handle, other.m_Handle);
            }
        };
        // Same shape as CameraPlayable but a separate type, so the compiler rejects comparing the
        // two by mistake.
        struct MaterialEffectPlayable
        {
            LudexEngine::Playables::PlayableHandle m_Handle;
            bool Equals(MaterialEffectPlayable other) const
            {
                return LudexEngine::Playables::PlayableHandle::CompareVersion(m_Handle, other.m_Handle);
            }
        };
        struct TextureMixerPlayable
        {
            LudexEngine::Playables::PlayableHandle m_Handle;
            bool Equals(TextureMixerPlayable other) const
            {
                return LudexEngine::Playables::PlayableHandle::CompareVersion(m_Handle, other.m_Handle);
            }
        };
    }
}
