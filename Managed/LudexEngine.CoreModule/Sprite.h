// LudexEngine.Sprite, LudexEngine.SpriteRenderer and LudexEngine.Sprites.DataUtility: the managed
// halves of sprites and sprite renderers. The sprite factory checks its arguments before the engine
// is asked.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"

namespace LudexEngine
{
    // Declares the managed face of sprites: the mesh type, the sprite with its factory, the
    // renderer that shows a sprite in a colour, and a static helper for UVs, padding and minimum
    // size. The types declare no data members of their own, so the getters ask the engine anew on
    // each call. The shorter Create overloads fill in the trailing arguments and call the full
    // one, which makes the checks.
    enum class SpriteMeshType : int32_t
    {
        // Create passes these numbers to the engine as int32_t, so they must keep their values.
        FullRect = 0,
        Tight = 1,
    };

    struct Sprite : Object
    {
        // Does no work; the engine is asked for a sprite in Create, not here.
        void _ctor() {}

        Rect get_rect();
        Bounds get_bounds();
        Vector4 get_border();
        Vector2 get_pivot();
        Texture2D* get_texture();
        Texture2D* get_associatedAlphaSplitTexture();
        float get_pixelsPerUnit();
        ostrel::Array<Vector2>* get_vertices();
        ostrel::Array<uint16_t>* get_triangles();
        ostrel::Array<Vector2>* get_uv();
        bool get_packed();
        int32_t get_packingMode();
        // The zero rectangle (and offset) for a tightly packed sprite.
        Rect get_textureRect();
        // Uses the same packing test as get_textureRect, so read a zero offset together with the
        // rectangle.
        Vector2 get_textureRectOffset();
        Vector4 GetInnerUVs();
        Vector4 GetOuterUVs();
        Vector4 GetPadding();

        // Returns null for a missing texture, and throws ArgumentException for a rectangle past
        // the texture's far edges or a pixelsPerUnit of zero or less.
        static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
            SpriteMeshType meshType, Vector4 border, bool generateFallbackPhysicsShape);
        static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
            SpriteMeshType meshType, Vector4 border)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, false);
        }
        static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
            SpriteMeshType meshType)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, Vector4{0, 0, 0, 0}, false);
        }
        static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, SpriteMeshType::Tight, Vector4{0, 0, 0, 0},
                false);
        }
        static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType::Tight, Vector4{0, 0, 0, 0}, false);
        }
        // The shortest form uses 100 pixels per unit, no extrusion, a tight mesh, a zero border
        // and no fallback physics shape.
        static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot)
        {
            return Create(texture, rect, pivot, 100.0f, 0, SpriteMeshType::Tight, Vector4{0, 0, 0, 0}, false);
        }
    };

    struct SpriteRenderer : Renderer
    {
        void _ctor() {}

        Sprite* get_sprite();
        void set_sprite(Sprite* value);
        Color get_color();
        void set_color(Color value);
    };

    namespace Sprites
    {
        // A null sprite raises the null-reference exception in all four methods.
        struct DataUtility
        {
            static Vector4 GetInnerUV(Sprite* sprite);
            static Vector4 GetOuterUV(Sprite* sprite);
            static Vector4 GetPadding(Sprite* sprite);
            static Vector2 GetMinSize(Sprite* sprite);
        };
    }
}
