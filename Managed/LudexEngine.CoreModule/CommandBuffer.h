// LudexEngine.Rendering.CommandBuffer: a script's handle on a native rendering command buffer; the
// wrapper holds one reference, dropped by Release/Dispose or the finaliser. The camera and light
// event enums the buffers attach to.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.CoreModule/Mesh.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    namespace Rendering
    {
        enum class CameraEvent : int32_t
        {
            BeforeDepthTexture = 0,
            AfterDepthTexture = 1,
            BeforeDepthNormalsTexture = 2,
            AfterDepthNormalsTexture = 3,
            BeforeGBuffer = 4,
            AfterGBuffer = 5,
            BeforeLighting = 6,
            AfterLighting = 7,
            BeforeFinalPass = 8,
            AfterFinalPass = 9,
            BeforeForwardOpaque = 10,
            AfterForwardOpaque = 11,
            BeforeImageEffectsOpaque = 12,
            AfterImageEffectsOpaque = 13,
            BeforeSkybox = 14,
            AfterSkybox = 15,
            BeforeForwardAlpha = 16,
            AfterForwardAlpha = 17,
            BeforeImageEffects = 18,
            AfterImageEffects = 19,
            AfterEverything = 20,
            BeforeReflections = 21,
            AfterReflections = 22,
            BeforeHaloAndLensFlares = 23,
            AfterHaloAndLensFlares = 24
        };

        enum class LightEvent : int32_t
        {
            BeforeShadowMap = 0,
            AfterShadowMap = 1,
            BeforeScreenspaceMask = 2,
            AfterScreenspaceMask = 3,
            BeforeShadowMapPass = 4,
            AfterShadowMapPass = 5
        };

        // The shadow passes a buffer of the shadow-map events runs for.
        enum class ShadowMapPass : int32_t
        {
            PointlightPositiveX = 1 << 0,
            PointlightNegativeX = 1 << 1,
            PointlightPositiveY = 1 << 2,
            PointlightNegativeY = 1 << 3,
            PointlightPositiveZ = 1 << 4,
            PointlightNegativeZ = 1 << 5,
            DirectionalCascade0 = 1 << 6,
            DirectionalCascade1 = 1 << 7,
            DirectionalCascade2 = 1 << 8,
            DirectionalCascade3 = 1 << 9,
            Spotlight = 1 << 10,
            Pointlight = 63,
            Directional = 960,
            All = 2047
        };

        struct CommandBuffer : System::Object
        {
            System::IntPtr m_Ptr;

            void _ctor();
            // Wraps a buffer the engine handed out with a reference for this wrapper.
            void _ctor(System::IntPtr buffer);
            void Finalize();
            void Dispose();
            void Release();

            System::String* get_name();
            void set_name(System::String* value);
            int32_t get_sizeInBytes();
            void Clear();
            void SetViewport(Rect pixelRect);
            void EnableScissorRect(Rect scissor);
            void DisableScissorRect();
            void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
            void SetGlobalFloat(int32_t nameID, float value);
            void SetGlobalVector(int32_t nameID, Vector4 value);
            void SetGlobalDepthBias(float bias, float slopeBias);
            void SetInvertCulling(bool invertCulling);
            void ReleaseTemporaryRT(int32_t nameID);
            void DrawRenderer(Renderer* renderer, Material* material, int32_t submeshIndex, int32_t shaderPass);
            void DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass);
            void DrawProcedural(Matrix4x4 matrix, Material* material, int32_t shaderPass, int32_t topology,
                int32_t vertexCount, int32_t instanceCount);
            void SetSinglePassStereo(int32_t mode);
            void IssuePluginEvent(System::IntPtr callback, int32_t eventID);

            // The native buffer of an argument; ArgumentNullException for a null one.
            static void* NativeOf(CommandBuffer* buffer);
        };
    }
}
