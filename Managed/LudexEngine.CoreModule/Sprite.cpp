// Declarations and bodies of LudexEngine.Sprite, LudexEngine.SpriteRenderer and
// LudexEngine.Sprites.DataUtility.
#include "Managed/LudexEngine.CoreModule/Sprite.h"

#include "Managed/InternalCall.h"
#include <cstdio>

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Forwards the sprite and sprite renderer calls to the engine through internal call stubs.
        // Pointers and numbers come back as return values, while structs are written into a local
        // whose address is passed. Little is decided on this side: the texture rectangle and
        // offset depend on how the sprite is packed, and Create checks its arguments before it
        // calls the engine. DataUtility has no stubs of its own; it checks the sprite for null and
        // then uses Sprite's getters. The declarations at the end expose all this to managed code.
        LUDEX_ICALL_STUB(s_SpriteGetRect, LudexEngine_Sprite, get_rect_Injected)
        LUDEX_ICALL_STUB(s_SpriteGetBounds, LudexEngine_Sprite, get_bounds_Injected)
        LUDEX_ICALL_STUB(s_SpriteGetBorder, LudexEngine_Sprite, get_border_Injected)
        LUDEX_ICALL_STUB(s_SpriteGetPivot, LudexEngine_Sprite, get_pivot_Injected)
        LUDEX_ICALL_STUB(s_SpriteGetTexture, LudexEngine_Sprite, get_texture)
        LUDEX_ICALL_STUB(s_SpriteGetAlphaTexture, LudexEngine_Sprite, get_associatedAlphaSplitTexture)
        LUDEX_ICALL_STUB(s_SpriteGetPixelsPerUnit, LudexEngine_Sprite, get_pixelsPerUnit)
        LUDEX_ICALL_STUB(s_SpriteGetVertices, LudexEngine_Sprite, get_vertices)
        LUDEX_ICALL_STUB(s_SpriteGetTriangles, LudexEngine_Sprite, get_triangles)
        LUDEX_ICALL_STUB(s_SpriteGetUV, LudexEngine_Sprite, get_uv)
        LUDEX_ICALL_STUB(s_SpriteGetPacked, LudexEngine_Sprite, GetPacked)
        LUDEX_ICALL_STUB(s_SpriteGetPackingMode, LudexEngine_Sprite, GetPackingMode)
        LUDEX_ICALL_STUB(s_SpriteGetTextureRect, LudexEngine_Sprite, GetTextureRect_Injected)
        LUDEX_ICALL_STUB(s_SpriteGetTextureRectOffset, LudexEngine_Sprite, GetTextureRectOffset_Injected)
        LUDEX_ICALL_STUB(s_SpriteGetInnerUVs, LudexEngine_Sprite, GetInnerUVs_Injected)
        LUDEX_ICALL_STUB(s_SpriteGetOuterUVs, LudexEngine_Sprite, GetOuterUVs_Injected)
        LUDEX_ICALL_STUB(s_SpriteGetPadding, LudexEngine_Sprite, GetPadding_Injected)
        LUDEX_ICALL_STUB(s_SpriteCreate, LudexEngine_Sprite, CreateSprite_Injected)
        LUDEX_ICALL_STUB(s_SpriteRendererGetSprite, LudexEngine_SpriteRenderer, get_sprite)
        LUDEX_ICALL_STUB(s_SpriteRendererSetSprite, LudexEngine_SpriteRenderer, set_sprite)
        LUDEX_ICALL_STUB(s_SpriteRendererGetColor, LudexEngine_SpriteRenderer, get_color_Injected)
        LUDEX_ICALL_STUB(s_SpriteRendererSetColor, LudexEngine_SpriteRenderer, set_color_Injected)
    }

    // The engine fills the local through its address, and the local is then returned by value. It
    // starts zeroed, so a call that wrote nothing would give a zero rectangle instead of stray
    // memory. The other struct getters work the same way.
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
    // The engine answers with an integer, and only 1 counts as packed.
    bool Sprite::get_packed()
    {
        return s_SpriteGetPacked(this) == 1;
    }
    int32_t Sprite::get_packingMode()
    {
        return s_SpriteGetPackingMode(this);
    }
    // Asks the engine for the rectangle when the sprite is not packed, or is packed with packing
    // mode 1. A packed sprite in another mode gets the zero rectangle without that call. The
    // packed test comes first, so the mode is not queried for an unpacked sprite.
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
        // The same test as in get_textureRect, so the rectangle and its offset are zeroed for the
        // same sprites. Keep the two conditions alike.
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

    // The full factory, which the shorter overloads in the header call. A texture that fails the
    // first test gives null, while a bad rectangle or scale throws, so callers have to deal with
    // both outcomes.
    Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
        SpriteMeshType meshType, Vector4 border, bool generateFallbackPhysicsShape)
    {
        // This goes through Object's own conversion instead of a bare pointer comparison, and it
        // has to come first because the texture's size is read next.
        if (!Object::op_Implicit(texture))
            return nullptr;
        const int32_t width = texture->get_width();
        const int32_t height = texture->get_height();
        // The rectangle may touch the far edge but not pass it. On a texture 64 wide, x 32 with
        // width 32 reaches 64 and is accepted; width 33 reaches 65 and throws.
        if (rect.x + rect.width > float(width) || rect.y + rect.height > float(height))
        {
            // snprintf cuts the text to the buffer and terminates it, so very long numbers shorten
            // the message and do not overrun the array.
            char message[256];
            std::snprintf(message, sizeof(message), "Could not create sprite (%g, %g, %g, %g) from a %dx%d texture.",
                double(rect.x), double(rect.y), double(rect.width), double(rect.height), width, height);
            ThrowNew("System", "ArgumentException", message);
        }
        // Zero is refused together with negative values. As with the rectangle check, the throw
        // leaves the method, so the engine is not called with a refused value.
        if (pixelsPerUnit <= 0.0f)
            ThrowNew("System", "ArgumentException", "pixelsPerUnit must be set to a positive non-zero value.");
        // The structs are this method's own by-value parameters, so their addresses hold for the
        // length of the call and no longer. The mesh type and the flag cross as integers: Tight as
        // 1, a false flag as 0.
        return s_SpriteCreate(texture, &rect, &pivot, pixelsPerUnit, extrude, int32_t(meshType), &border,
            generateFallbackPhysicsShape ? 1 : 0);
    }

    Sprite* SpriteRenderer::get_sprite()
    {
        return s_SpriteRendererGetSprite(this);
    }
    // A null sprite is handed on to the engine as it is.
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
    // The colour is passed by the address of the parameter, which lives until the stub returns.
    void SpriteRenderer::set_color(Color value)
    {
        s_SpriteRendererSetColor(this, &value);
    }

    namespace Sprites
    {
        namespace
        {
            // The sprite arrives as an ordinary argument, so null has to be caught by hand:
            // calling a member function through a null pointer is undefined in C++. Returning a
            // reference lets the callers chain straight into the getter.
            Sprite& CheckedSprite(Sprite* sprite)
            {
                // The runtime's own null-reference exception, with its standard message.
                if (sprite == nullptr)
                    ostrel_aot_throw_null_reference();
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
        // Adds the opposite sides of the border: x and z for the width, y and w for the height. A
        // border of (4, 6, 8, 10) gives (12, 16).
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

// The two UV getters and the padding getter are marked private here, although they are open in the
// C++ struct because DataUtility calls them from outside. The Create overloads share one name, so
// each is listed by its whole signature; an overload added to the header needs its own entry here.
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
