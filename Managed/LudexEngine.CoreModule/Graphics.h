// LudexEngine.Graphics (blits), LudexEngine.GL (immediate-mode geometry after Material.SetPass) and
// LudexEngine.QualitySettings' colour space, as internal-call wrappers.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/RenderTexture.h"

namespace LudexEngine
{
    // What Graphics.Internal_DrawTexture draws: the source rectangle in texture coordinates, border
    // insets in texels.
    struct Internal_DrawTextureArguments
    {
        Rect screenRect;
        Rect sourceRect;
        int32_t leftBorder, rightBorder, topBorder, bottomBorder;
        LudexEngine::Color color;
        Vector4 borderWidths;
        Vector4 cornerRadiuses;
        int32_t pass;
        ostrel::Ref<Texture> texture;
        ostrel::Ref<Material> mat;
    };

    struct Graphics : System::Object
    {
        // The most instances one instanced mesh draw takes.
        static inline int32_t kMaxDrawMeshInstanceCount;
        static void _cctor();

        static void Blit(Texture* source, RenderTexture* destination);
        // pass -1 draws every pass.
        static void Blit(Texture* source, RenderTexture* destination, Material* material, int32_t pass);
        static void Blit(Texture* source, RenderTexture* destination, Material* material);
        // Draws at once, in the current matrices.
        static void Internal_DrawTexture(Internal_DrawTextureArguments* args);
    };

    struct GL : System::Object
    {
        // mode: 1 lines, 2 line strip, 4 triangles, 5 triangle strip, 7 quads.
        static void Begin(int32_t mode);
        static void Vertex3(float x, float y, float z);
        static void Color(LudexEngine::Color color);
        static void End();
    };

    struct QualitySettings : System::Object
    {
        // 0 gamma, 1 linear.
        static int32_t get_activeColorSpace();
    };
}
