// Declarations and bodies of Graphics, GL and QualitySettings.
#include "Managed/LudexEngine.CoreModule/Graphics.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_GraphicsMaxInstances, LudexEngine_Graphics, Internal_GetMaxDrawMeshInstanceCount)
        LUDEX_ICALL_STUB(s_GraphicsBlit2, LudexEngine_Graphics, Blit2)
        LUDEX_ICALL_STUB(s_GraphicsBlitMaterial5, LudexEngine_Graphics, Internal_BlitMaterial5)
        LUDEX_ICALL_STUB(s_GraphicsDrawTexture, LudexEngine_Graphics, Internal_DrawTexture)
        LUDEX_ICALL_STUB(s_GLBegin, LudexEngine_GL, Begin)
        LUDEX_ICALL_STUB(s_GLVertex3, LudexEngine_GL, Vertex3)
        LUDEX_ICALL_STUB(s_GLImmediateColor, LudexEngine_GL, ImmediateColor)
        LUDEX_ICALL_STUB(s_GLEnd, LudexEngine_GL, End)
        LUDEX_ICALL_STUB(s_QualityColorSpace, LudexEngine_QualitySettings, get_activeColorSpace)
    }

    void Graphics::_cctor()
    {
        kMaxDrawMeshInstanceCount = s_GraphicsMaxInstances();
    }
    void Graphics::Blit(Texture* source, RenderTexture* destination)
    {
        ClassInit<Graphics>();
        s_GraphicsBlit2(source, destination);
    }
    void Graphics::Blit(Texture* source, RenderTexture* destination, Material* material, int32_t pass)
    {
        ClassInit<Graphics>();
        s_GraphicsBlitMaterial5(source, destination, material, pass, 1);
    }
    void Graphics::Blit(Texture* source, RenderTexture* destination, Material* material)
    {
        Blit(source, destination, material, -1);
    }

    void Graphics::Internal_DrawTexture(Internal_DrawTextureArguments* args)
    {
        s_GraphicsDrawTexture(args);
    }

    void GL::Begin(int32_t mode)
    {
        s_GLBegin(mode);
    }
    void GL::Vertex3(float x, float y, float z)
    {
        s_GLVertex3(x, y, z);
    }
    void GL::Color(LudexEngine::Color color)
    {
        s_GLImmediateColor(color.r, color.g, color.b, color.a);
    }
    void GL::End()
    {
        s_GLEnd();
    }

    int32_t QualitySettings::get_activeColorSpace()
    {
        return s_QualityColorSpace();
    }
}

OSTREL_CLASS(LudexEngine::Graphics, System::Object, Sealed)
{
    OSTREL_FIELD(kMaxDrawMeshInstanceCount, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_STATIC_OVERLOAD(Blit, void(LudexEngine::Texture*, LudexEngine::RenderTexture*))
    OSTREL_STATIC_OVERLOAD(Blit,
        void(LudexEngine::Texture*, LudexEngine::RenderTexture*, LudexEngine::Material*, int32_t))
    OSTREL_STATIC_OVERLOAD(Blit, void(LudexEngine::Texture*, LudexEngine::RenderTexture*, LudexEngine::Material*))
    OSTREL_METHOD(Internal_DrawTexture, Internal)
}

OSTREL_STRUCT(LudexEngine::Internal_DrawTextureArguments)
{
    OSTREL_FIELDS(screenRect, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, color, borderWidths,
        cornerRadiuses, pass, texture, mat)
}

OSTREL_CLASS(LudexEngine::GL, System::Object, Sealed)
{
    OSTREL_METHODS(Begin, Vertex3, Color, End)
}

OSTREL_CLASS(LudexEngine::QualitySettings, System::Object, Sealed)
{
    OSTREL_METHODS(get_activeColorSpace)
}
