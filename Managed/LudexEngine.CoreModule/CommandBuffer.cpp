// Declarations and bodies of LudexEngine.Rendering.CommandBuffer and its event enums.
#include "Managed/LudexEngine.CoreModule/CommandBuffer.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace Rendering
    {
        namespace
        {
#define LUDEX_CB_CALL(name, signature) "LudexEngine.Rendering.CommandBuffer::" name signature
            LUDEX_ICALL_STUB(s_Init, LudexEngine_Rendering_CommandBuffer, InitBuffer)
            LUDEX_ICALL_STUB(s_Release, LudexEngine_Rendering_CommandBuffer, ReleaseBuffer)
            LUDEX_ICALL_STUB(s_GetName, LudexEngine_Rendering_CommandBuffer, get_name)
            LUDEX_ICALL_STUB(s_SetName, LudexEngine_Rendering_CommandBuffer, set_name)
            LUDEX_ICALL_STUB(s_GetSize, LudexEngine_Rendering_CommandBuffer, get_sizeInBytes)
            LUDEX_ICALL_STUB(s_Clear, LudexEngine_Rendering_CommandBuffer, Clear)
            LUDEX_ICALL_STUB(s_SetViewport, LudexEngine_Rendering_CommandBuffer, SetViewport_Injected)
            LUDEX_ICALL_STUB(s_EnableScissor, LudexEngine_Rendering_CommandBuffer, EnableScissorRect_Injected)
            LUDEX_ICALL_STUB(s_DisableScissor, LudexEngine_Rendering_CommandBuffer, DisableScissorRect)
            LUDEX_ICALL_STUB(s_ClearTarget, LudexEngine_Rendering_CommandBuffer, ClearRenderTarget_Injected)
            LUDEX_ICALL_STUB(s_SetFloat, LudexEngine_Rendering_CommandBuffer, SetGlobalFloat)
            LUDEX_ICALL_STUB(s_SetVector, LudexEngine_Rendering_CommandBuffer, SetGlobalVector_Injected)
            LUDEX_ICALL_STUB(s_SetDepthBias, LudexEngine_Rendering_CommandBuffer, SetGlobalDepthBias)
            LUDEX_ICALL_STUB(s_SetInvertCulling, LudexEngine_Rendering_CommandBuffer, SetInvertCulling)
            LUDEX_ICALL_STUB(s_ReleaseTemporary, LudexEngine_Rendering_CommandBuffer, ReleaseTemporaryRT)
            LUDEX_ICALL_STUB(s_DrawRenderer, LudexEngine_Rendering_CommandBuffer, Internal_DrawRenderer)
            LUDEX_ICALL_STUB(s_DrawMesh, LudexEngine_Rendering_CommandBuffer, Internal_DrawMesh_Injected)
            LUDEX_ICALL_STUB(s_DrawProcedural, LudexEngine_Rendering_CommandBuffer, Internal_DrawProcedural_Injected)
            LUDEX_ICALL_STUB(s_SetSinglePassStereo, LudexEngine_Rendering_CommandBuffer, SetSinglePassStereo)
            LUDEX_ICALL_STUB(s_IssuePluginEvent, LudexEngine_Rendering_CommandBuffer, IssuePluginEventInternal)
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
