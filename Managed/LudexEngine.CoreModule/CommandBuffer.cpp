// Declarations and bodies of LudexEngine.Rendering.CommandBuffer and its event enums.
#include "Managed/LudexEngine.CoreModule/CommandBuffer.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace Rendering
    {
        namespace
        {
#define LUDEX_CB_CALL(name, signature) "LudexEngine.Rendering.CommandBuffer::" name signature
            OSTREL_ICALL(s_Init, LUDEX_CB_CALL("InitBuffer", "()"), void*())
            OSTREL_ICALL(s_Release, LUDEX_CB_CALL("ReleaseBuffer", "(System.IntPtr)"), void(void*))
            OSTREL_ICALL(s_GetName, LUDEX_CB_CALL("get_name", "()"), System::String*(void*))
            OSTREL_ICALL(s_SetName, LUDEX_CB_CALL("set_name", "(System.String)"), void(void*, System::String*))
            OSTREL_ICALL(s_GetSize, LUDEX_CB_CALL("get_sizeInBytes", "()"), int32_t(void*))
            OSTREL_ICALL(s_Clear, LUDEX_CB_CALL("Clear", "()"), void(void*))
            OSTREL_ICALL(s_SetViewport, LUDEX_CB_CALL("SetViewport_Injected", "(LudexEngine.Rect&)"),
                void(void*, const Rect*))
            OSTREL_ICALL(s_EnableScissor, LUDEX_CB_CALL("EnableScissorRect_Injected", "(LudexEngine.Rect&)"),
                void(void*, const Rect*))
            OSTREL_ICALL(s_DisableScissor, LUDEX_CB_CALL("DisableScissorRect", "()"), void(void*))
            OSTREL_ICALL(s_ClearTarget,
                LUDEX_CB_CALL("ClearRenderTarget_Injected",
                    "(System.Boolean,System.Boolean,LudexEngine.Color&,System.Single)"),
                void(void*, bool, bool, const Color*, float))
            OSTREL_ICALL(s_SetFloat, LUDEX_CB_CALL("SetGlobalFloat", "(System.Int32,System.Single)"),
                void(void*, int32_t, float))
            OSTREL_ICALL(s_SetVector, LUDEX_CB_CALL("SetGlobalVector_Injected", "(System.Int32,LudexEngine.Vector4&)"),
                void(void*, int32_t, const Vector4*))
            OSTREL_ICALL(s_SetDepthBias, LUDEX_CB_CALL("SetGlobalDepthBias", "(System.Single,System.Single)"),
                void(void*, float, float))
            OSTREL_ICALL(s_SetInvertCulling, LUDEX_CB_CALL("SetInvertCulling", "(System.Boolean)"), void(void*, bool))
            OSTREL_ICALL(s_ReleaseTemporary, LUDEX_CB_CALL("ReleaseTemporaryRT", "(System.Int32)"),
                void(void*, int32_t))
            OSTREL_ICALL(s_DrawRenderer,
                LUDEX_CB_CALL("Internal_DrawRenderer",
                    "(LudexEngine.Renderer,LudexEngine.Material,System.Int32,System.Int32)"),
                void(void*, Renderer*, Material*, int32_t, int32_t))
            OSTREL_ICALL(s_DrawMesh,
                LUDEX_CB_CALL("Internal_DrawMesh_Injected",
                    "(LudexEngine.Mesh,LudexEngine.Matrix4x4&,LudexEngine.Material,System.Int32,System.Int32)"),
                void(void*, Mesh*, const Matrix4x4*, Material*, int32_t, int32_t))
            OSTREL_ICALL(s_DrawProcedural,
                LUDEX_CB_CALL("Internal_DrawProcedural_Injected",
                    "(LudexEngine.Matrix4x4&,LudexEngine.Material,System.Int32,System.Int32,System.Int32,System.Int32)"),
                void(void*, const Matrix4x4*, Material*, int32_t, int32_t, int32_t, int32_t))
            OSTREL_ICALL(s_SetSinglePassStereo, LUDEX_CB_CALL("SetSinglePassStereo", "(System.Int32)"),
                void(void*, int32_t))
            OSTREL_ICALL(s_IssuePluginEvent, LUDEX_CB_CALL("IssuePluginEventInternal", "(System.IntPtr,System.Int32)"),
                void(void*, void*, int32_t))
#undef LUDEX_CB_CALL
        }

        void CommandBuffer::_ctor()
        {
            m_Ptr.value = s_Init();
        }

        void CommandBuffer::_ctor(System::IntPtr buffer)
        {
            m_Ptr = buffer;
        }

        void CommandBuffer::Release()
        {
            if (void* buffer = PlainWrapper::Take(m_Ptr))
                s_Release(buffer);
        }

        void CommandBuffer::Dispose()
        {
            Release();
        }

        void CommandBuffer::Finalize()
        {
            Release();
        }

        void* CommandBuffer::NativeOf(CommandBuffer* buffer)
        {
            if (buffer == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("buffer"));
            return PlainWrapper::SelfOrRaise(buffer->m_Ptr);
        }

        // clang-format off
        System::String* CommandBuffer::get_name() { return s_GetName(PlainWrapper::SelfOrRaise(m_Ptr)); }
        void CommandBuffer::set_name(System::String* value) { s_SetName(PlainWrapper::SelfOrRaise(m_Ptr), value); }
        int32_t CommandBuffer::get_sizeInBytes() { return s_GetSize(PlainWrapper::SelfOrRaise(m_Ptr)); }
        void CommandBuffer::Clear() { s_Clear(PlainWrapper::SelfOrRaise(m_Ptr)); }
        void CommandBuffer::SetViewport(Rect pixelRect) { s_SetViewport(PlainWrapper::SelfOrRaise(m_Ptr), &pixelRect); }
        void CommandBuffer::EnableScissorRect(Rect scissor) { s_EnableScissor(PlainWrapper::SelfOrRaise(m_Ptr), &scissor); }
        void CommandBuffer::DisableScissorRect() { s_DisableScissor(PlainWrapper::SelfOrRaise(m_Ptr)); }
        void CommandBuffer::SetGlobalFloat(int32_t nameID, float value) { s_SetFloat(PlainWrapper::SelfOrRaise(m_Ptr), nameID, value); }
        void CommandBuffer::SetGlobalVector(int32_t nameID, Vector4 value) { s_SetVector(PlainWrapper::SelfOrRaise(m_Ptr), nameID, &value); }
        void CommandBuffer::SetGlobalDepthBias(float bias, float slopeBias) { s_SetDepthBias(PlainWrapper::SelfOrRaise(m_Ptr), bias, slopeBias); }
        void CommandBuffer::SetInvertCulling(bool invertCulling) { s_SetInvertCulling(PlainWrapper::SelfOrRaise(m_Ptr), invertCulling); }
        void CommandBuffer::ReleaseTemporaryRT(int32_t nameID) { s_ReleaseTemporary(PlainWrapper::SelfOrRaise(m_Ptr), nameID); }
        // clang-format on

        void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            s_ClearTarget(PlainWrapper::SelfOrRaise(m_Ptr), clearDepth, clearColor, &backgroundColor, depth);
        }
        void CommandBuffer::DrawRenderer(Renderer* renderer, Material* material, int32_t submeshIndex,
            int32_t shaderPass)
        {
            s_DrawRenderer(PlainWrapper::SelfOrRaise(m_Ptr), renderer, material, submeshIndex, shaderPass);
        }
        void CommandBuffer::DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex,
            int32_t shaderPass)
        {
            s_DrawMesh(PlainWrapper::SelfOrRaise(m_Ptr), mesh, &matrix, material, submeshIndex, shaderPass);
        }
        void CommandBuffer::DrawProcedural(Matrix4x4 matrix, Material* material, int32_t shaderPass, int32_t topology,
            int32_t vertexCount, int32_t instanceCount)
        {
            s_DrawProcedural(PlainWrapper::SelfOrRaise(m_Ptr), &matrix, material, shaderPass, topology, vertexCount,
                instanceCount);
        }
        void CommandBuffer::SetSinglePassStereo(int32_t mode)
        {
            s_SetSinglePassStereo(PlainWrapper::SelfOrRaise(m_Ptr), mode);
        }
        void CommandBuffer::IssuePluginEvent(System::IntPtr callback, int32_t eventID)
        {
            s_IssuePluginEvent(PlainWrapper::SelfOrRaise(m_Ptr), callback.value, eventID);
        }
    }
}

OSTREL_ENUM(LudexEngine::Rendering::CameraEvent)
{
    OSTREL_ENUM_VALUES(BeforeDepthTexture, AfterDepthTexture, BeforeDepthNormalsTexture, AfterDepthNormalsTexture,
        BeforeGBuffer, AfterGBuffer, BeforeLighting, AfterLighting, BeforeFinalPass, AfterFinalPass,
        BeforeForwardOpaque, AfterForwardOpaque, BeforeImageEffectsOpaque, AfterImageEffectsOpaque, BeforeSkybox,
        AfterSkybox, BeforeForwardAlpha, AfterForwardAlpha, BeforeImageEffects, AfterImageEffects, AfterEverything,
        BeforeReflections, AfterReflections, BeforeHaloAndLensFlares, AfterHaloAndLensFlares)
}

OSTREL_ENUM(LudexEngine::Rendering::LightEvent)
{
    OSTREL_ENUM_VALUES(BeforeShadowMap, AfterShadowMap, BeforeScreenspaceMask, AfterScreenspaceMask,
        BeforeShadowMapPass, AfterShadowMapPass)
}

OSTREL_ENUM(LudexEngine::Rendering::ShadowMapPass)
{
    OSTREL_ENUM_VALUES(PointlightPositiveX, PointlightNegativeX, PointlightPositiveY, PointlightNegativeY,
        PointlightPositiveZ, PointlightNegativeZ, DirectionalCascade0, DirectionalCascade1, DirectionalCascade2,
        DirectionalCascade3, Spotlight, Pointlight, Directional, All)
}

// clang-format off
OSTREL_CLASS(LudexEngine::Rendering::CommandBuffer, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(Dispose, Release, get_name, set_name, get_sizeInBytes, Clear, SetViewport, EnableScissorRect,
        DisableScissorRect, ClearRenderTarget, SetGlobalFloat, SetGlobalVector, SetGlobalDepthBias, SetInvertCulling,
        ReleaseTemporaryRT, DrawRenderer, DrawMesh, DrawProcedural, SetSinglePassStereo, IssuePluginEvent)
}
// clang-format on
