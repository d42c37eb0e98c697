// Declarations and bodies of LudexEngine.Sprite, LudexEngine.SpriteRenderer and
// LudexEngine.Sprites.DataUtility.
#include "Managed/LudexEngine.CoreModule/Sprite.h"

#include <cstdio>

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_SpriteGetRect, "LudexEngine.Sprite::get_rect_Injected(LudexEngine.Rect&)", void(Sprite*, Rect*))
        OSTREL_ICALL(s_SpriteGetBounds, "LudexEngine.Sprite::get_bounds_Injected(LudexEngine.Bounds&)",
            void(Sprite*, Bounds*))
        OSTREL_ICALL(s_SpriteGetBorder, "LudexEngine.Sprite::get_border_Injected(LudexEngine.Vector4&)",
            void(Sprite*, Vector4*))
        OSTREL_ICALL(s_SpriteGetPivot, "LudexEngine.Sprite::get_pivot_Injected(LudexEngine.Vector2&)",
            void(Sprite*, Vector2*))
        OSTREL_ICALL(s_SpriteGetTexture, "LudexEngine.Sprite::get_texture()", Texture2D*(Sprite*))
        OSTREL_ICALL(s_SpriteGetAlphaTexture, "LudexEngine.Sprite::get_associatedAlphaSplitTexture()",
            Texture2D*(Sprite*))
        OSTREL_ICALL(s_SpriteGetPixelsPerUnit, "LudexEngine.Sprite::get_pixelsPerUnit()", float(Sprite*))
        OSTREL_ICALL(s_SpriteGetVertices, "LudexEngine.Sprite::get_vertices()", Array<Vector2>*(Sprite*))
        OSTREL_ICALL(s_SpriteGetTriangles, "LudexEngine.Sprite::get_triangles()", Array<uint16_t>*(Sprite*))
        OSTREL_ICALL(s_SpriteGetUV, "LudexEngine.Sprite::get_uv()", Array<Vector2>*(Sprite*))
        OSTREL_ICALL(s_SpriteGetPacked, "LudexEngine.Sprite::GetPacked()", int32_t(Sprite*))
        OSTREL_ICALL(s_SpriteGetPackingMode, "LudexEngine.Sprite::GetPackingMode()", int32_t(Sprite*))
        OSTREL_ICALL(s_SpriteGetTextureRect, "LudexEngine.Sprite::GetTextureRect_Injected(LudexEngine.Rect&)",
            void(Sprite*, Rect*))
        OSTREL_ICALL(s_SpriteGetTextureRectOffset,
            "LudexEngine.Sprite::GetTextureRectOffset_Injected(LudexEngine.Vector2&)", void(Sprite*, Vector2*))
        OSTREL_ICALL(s_SpriteGetInnerUVs, "LudexEngine.Sprite::GetInnerUVs_Injected(LudexEngine.Vector4&)",
            void(Sprite*, Vector4*))
        OSTREL_ICALL(s_SpriteGetOuterUVs, "LudexEngine.Sprite::GetOuterUVs_Injected(LudexEngine.Vector4&)",
            void(Sprite*, Vector4*))
        OSTREL_ICALL(s_SpriteGetPadding, "LudexEngine.Sprite::GetPadding_Injected(LudexEngine.Vector4&)",
            void(Sprite*, Vector4*))
        OSTREL_ICALL(s_SpriteCreate,
            "LudexEngine.Sprite::CreateSprite_Injected(LudexEngine.Texture2D,LudexEngine.Rect&,LudexEngine.Vector2&,"
            "System.Single,System.UInt32,LudexEngine.SpriteMeshType,LudexEngine.Vector4&,System.Boolean)",
            Sprite*(Texture2D*, Rect*, Vector2*, float, uint32_t, int32_t, Vector4*, uint8_t))
        OSTREL_ICALL(s_SpriteRendererGetSprite, "LudexEngine.SpriteRenderer::get_sprite()", Sprite*(SpriteRenderer*))
        OSTREL_ICALL(s_SpriteRendererSetSprite, "LudexEngine.SpriteRenderer::set_sprite(LudexEngine.Sprite)",
            void(SpriteRenderer*, Sprite*))
        OSTREL_ICALL(s_SpriteRendererGetColor, "LudexEngine.SpriteRenderer::get_color_Injected(LudexEngine.Color&)",
            void(SpriteRenderer*, Color*))
        OSTREL_ICALL(s_SpriteRendererSetColor, "LudexEngine.SpriteRenderer::set_color_Injected(LudexEngine.Color&)",
            void(SpriteRenderer*, Color*))
    }

    Rect Sprite::get_rect()
    {
        Rect result{};
        s_SpriteGetRect(this, &result);
        return result;
    }
    Bounds Sprite::get_bounds()
    {
        Bounds result{};
        s_SpriteGetBounds(this, &result);
        return result;
    }
    Vector4 Sprite::get_border()
    {
        Vector4 result{};
        s_SpriteGetBorder(this, &result);
        return result;
    }
    Vector2 Sprite::get_pivot()
    {
        Vector2 result{};
        s_SpriteGetPivot(this, &result);
        return result;
    }
    Texture2D* Sprite::get_texture()
    {
        return s_SpriteGetTexture(this);
    }
    Texture2D* Sprite::get_associatedAlphaSplitTexture()
    {
        return s_SpriteGetAlphaTexture(this);
    }
    float Sprite::get_pixelsPerUnit()
    {
        return s_SpriteGetPixelsPerUnit(this);
    }
    Array<Vector2>* Sprite::get_vertices()
    {
        return s_SpriteGetVertices(this);
    }
    Array<uint16_t>* Sprite::get_triangles()
    {
        return s_SpriteGetTriangles(this);
    }
    Array<Vector2>* Sprite::get_uv()
    {
        return s_SpriteGetUV(this);
    }
    bool Sprite::get_packed()
    {
        return s_SpriteGetPacked(this) == 1;
    }
    int32_t Sprite::get_packingMode()
    {
        return s_SpriteGetPackingMode(this);
    }
    Rect Sprite::get_textureRect()
    {
        if (get_packed() && get_packingMode() != 1)
            return Rect::get_zero();
        Rect result{};
        s_SpriteGetTextureRect(this, &result);
        return result;
    }
    Vector2 Sprite::get_textureRectOffset()
    {
        if (get_packed() && get_packingMode() != 1)
            return Vector2{0.0f, 0.0f};
        Vector2 result{};
        s_SpriteGetTextureRectOffset(this, &result);
        return result;
    }
    Vector4 Sprite::GetInnerUVs()
    {
        Vector4 result{};
        s_SpriteGetInnerUVs(this, &result);
        return result;
    }
    Vector4 Sprite::GetOuterUVs()
    {
        Vector4 result{};
        s_SpriteGetOuterUVs(this, &result);
        return result;
    }
    Vector4 Sprite::GetPadding()
    {
        Vector4 result{};
        s_SpriteGetPadding(this, &result);
        return result;
    }

    Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
        SpriteMeshType meshType, Vector4 border, bool generateFallbackPhysicsShape)
    {
        if (!Object::op_Implicit(texture))
            return nullptr;
        const int32_t width = texture->get_width();
        const int32_t height = texture->get_height();
        if (rect.x + rect.width > float(width) || rect.y + rect.height > float(height))
        {
            char message[256];
            std::snprintf(message, sizeof(message), "Could not create sprite (%g, %g, %g, %g) from a %dx%d texture.",
                double(rect.x), double(rect.y), double(rect.width), double(rect.height), width, height);
            ThrowNew("System", "ArgumentException", message);
        }
        if (pixelsPerUnit <= 0.0f)
            ThrowNew("System", "ArgumentException", "pixelsPerUnit must be set to a positive non-zero value.");
        return s_SpriteCreate(texture, &rect, &pivot, pixelsPerUnit, extrude, int32_t(meshType), &border,
            generateFallbackPhysicsShape ? 1 : 0);
    }

    Sprite* SpriteRenderer::get_sprite()
    {
        return s_SpriteRendererGetSprite(this);
    }
    void SpriteRenderer::set_sprite(Sprite* value)
    {
        s_SpriteRendererSetSprite(this, value);
    }
    Color SpriteRenderer::get_color()
    {
        Color result{};
        s_SpriteRendererGetColor(this, &result);
        return result;
    }
    void SpriteRenderer::set_color(Color value)
    {
        s_SpriteRendererSetColor(this, &value);
    }

    namespace Sprites
    {
        namespace
        {
            Sprite& CheckedSprite(Sprite* sprite)
            {
                if (sprite == nullptr)
                    ThrowNew("System", "NullReferenceException", "");
                return *sprite;
            }
        }
        Vector4 DataUtility::GetInnerUV(Sprite* sprite)
        {
            return CheckedSprite(sprite).GetInnerUVs();
        }
        Vector4 DataUtility::GetOuterUV(Sprite* sprite)
        {
            return CheckedSprite(sprite).GetOuterUVs();
        }
        Vector4 DataUtility::GetPadding(Sprite* sprite)
        {
            return CheckedSprite(sprite).GetPadding();
        }
        Vector2 DataUtility::GetMinSize(Sprite* sprite)
        {
            const Vector4 border = CheckedSprite(sprite).get_border();
            return Vector2{border.x + border.z, border.y + border.w};
        }
    }
}

OSTREL_ENUM(LudexEngine::SpriteMeshType)
{
    OSTREL_ENUM_VALUES(FullRect, Tight)
}

OSTREL_CLASS(LudexEngine::Sprite, LudexEngine::Object, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_rect, get_bounds, get_border, get_pivot, get_texture, get_associatedAlphaSplitTexture,
        get_pixelsPerUnit, get_vertices, get_triangles, get_uv, get_packed, get_packingMode, get_textureRect,
        get_textureRectOffset)
    OSTREL_METHOD(GetInnerUVs, Private)
    OSTREL_METHOD(GetOuterUVs, Private)
    OSTREL_METHOD(GetPadding, Private)
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::Sprite*(LudexEngine::Texture2D*, LudexEngine::Rect, LudexEngine::Vector2, float, uint32_t,
            LudexEngine::SpriteMeshType, LudexEngine::Vector4, bool))
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::Sprite*(LudexEngine::Texture2D*, LudexEngine::Rect, LudexEngine::Vector2, float, uint32_t,
            LudexEngine::SpriteMeshType, LudexEngine::Vector4))
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::Sprite*(LudexEngine::Texture2D*, LudexEngine::Rect, LudexEngine::Vector2, float, uint32_t,
            LudexEngine::SpriteMeshType))
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::Sprite*(LudexEngine::Texture2D*, LudexEngine::Rect, LudexEngine::Vector2, float, uint32_t))
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::Sprite*(LudexEngine::Texture2D*, LudexEngine::Rect, LudexEngine::Vector2, float))
    OSTREL_STATIC_OVERLOAD(Create,
        LudexEngine::Sprite*(LudexEngine::Texture2D*, LudexEngine::Rect, LudexEngine::Vector2))
}

OSTREL_CLASS(LudexEngine::SpriteRenderer, LudexEngine::Renderer, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_sprite, set_sprite, get_color, set_color)
}

OSTREL_NAMESPACE(LudexEngine::Sprites, "LudexEngine.CoreModule.dll", "LudexEngine.Sprites")

OSTREL_CLASS(LudexEngine::Sprites::DataUtility, System::Object, Sealed)
{
    OSTREL_METHODS(GetInnerUV, GetOuterUV, GetPadding, GetMinSize)
}
