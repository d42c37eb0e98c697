// The native halves of LudexEngine.Sprite's and LudexEngine.SpriteRenderer's internal calls. Each
// instance call checks its receiver first: a null or destroyed object raises a NullReferenceException.
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    // Shared receiver check for the Sprite instance calls, which then work on a reference and need
    // no null test of their own.
    Sprite& SpriteSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<Sprite>(self).GetReference();
    }

    // Resolves the reference once and gives managed code null when there is no texture behind it.
    ScriptingObjectPtr TextureWrapper(const PPtr<Texture2D>& texture)
    {
        Texture2D* native = texture;
        return native ? Scripting::GetManagedWrapper(native) : nullptr;
    }

    // Copies one float pair per vertex of a channel (zeros for a missing channel) into a new Vector2[].
    ScriptingArrayPtr SpriteChannelToVector2Array(const Sprite& sprite, int channel)
    {
        SharedMeshData* mesh = sprite.GetRenderData().GetSharedMesh();
        // The extra reference keeps the mesh data alive while the managed array is allocated and
        // filled. It is paired with the Release at the end, so a new early return in between would
        // leak it.
        if (mesh)
            mesh->AddRef();
        // A sprite without mesh data gives an empty array, not null.
        const uint32_t count = mesh ? mesh->vertexData.GetVertexCount() : 0;
        ScriptingClassPtr vector2 = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
            "Vector2");
        // 8 is the size of one Vector2 element, two 4-byte floats. The copy below uses the same
        // size.
        ScriptingArrayPtr array = ScriptingApi::NewArray(vector2, 8, intptr_t(count));
        if (mesh && mesh->vertexData.HasChannel(channel))
        {
            const StridedPointer source = mesh->vertexData.GetChannelData(channel, 0);
            const ChannelInfo& info = mesh->vertexData.GetChannel(channel);
            // Other formats and single-component channels are not converted; their elements stay
            // zero. From a three-component position only the first 8 bytes, x and y, are taken.
            // With a stride of 20, vertex 2 is read at byte 40 and written at byte 16.
            if (info.format == kVertexFormatFloat32 && info.GetDimension() >= 2)
                for (uint32_t v = 0; v < count; ++v)
                    std::memcpy(ScriptingArrayElementPtr(array, 8, v), source.data + size_t(v) * source.stride, 8);
        }
        // Dropped only after the last read through the channel pointer, which points into the
        // mesh's own data.
        if (mesh)
            mesh->Release();
        return array;
    }

    int32_t Sprite_GetPackingMode(ScriptingObjectPtr self)
    {
        // Tests one bit of the packed settings and returns a plain 0 or 1, not the masked value.
        return (SpriteSelf(self).GetRenderData().settingsRaw & SpriteRenderData::kSettingsPackingMode) ? 1 : 0;
    }
    int32_t Sprite_GetPacked(ScriptingObjectPtr self)
    {
        return (SpriteSelf(self).GetRenderData().settingsRaw & SpriteRenderData::kSettingsPacked) ? 1 : 0;
    }
    void Sprite_GetTextureRect_Injected(ScriptingObjectPtr self, Rectf* out)
    {
        *out = SpriteSelf(self).GetRenderData().textureRect;
    }
    void Sprite_GetTextureRectOffset_Injected(ScriptingObjectPtr self, Vector2f* out)
    {
        *out = SpriteSelf(self).GetRenderData().textureRectOffset;
    }
    void Sprite_GetInnerUVs_Injected(ScriptingObjectPtr self, Vector4f* out)
    {
        *out = SpriteSelf(self).GetInnerUVs();
    }
    void Sprite_GetOuterUVs_Injected(ScriptingObjectPtr self, Vector4f* out)
    {
        *out = SpriteSelf(self).GetOuterUVs();
    }
    void Sprite_GetPadding_Injected(ScriptingObjectPtr self, Vector4f* out)
    {
        *out = SpriteSelf(self).GetPadding();
    }
    ScriptingObjectPtr Sprite_CreateSprite_Injected(ScriptingObjectPtr texture, const Rectf* rect,
        const Vector2f* pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType, const Vector4f* border,
        uint8_t generateFallbackShape)
    {
        // GetPtr lets a null texture through to Initialize instead of raising. The rect, pivot and
        // border pointers are dereferenced unconditionally and must be valid.
        Texture2D* native = ManagedSelf<Texture2D>(texture).GetPtr();
        Sprite* sprite = static_cast<Sprite*>(
            Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        sprite->Initialize(native, *rect, *pivot, extrude, meshType, *border, false, pixelsPerUnit, -1.0f, nullptr,
            nullptr, generateFallbackShape != 0, nullptr);
        // Runs after Initialize, so the sprite awakes with its rect, pivot and texture already
        // set. The wrapper is requested last, for the finished object.
        sprite->AwakeFromLoad(4);
        return Scripting::GetManagedWrapper(sprite);
    }
    void Sprite_get_bounds_Injected(ScriptingObjectPtr self, AABB* out)
    {
        *out = SpriteSelf(self).GetBounds();
    }
    void Sprite_get_rect_Injected(ScriptingObjectPtr self, Rectf* out)
    {
        *out = SpriteSelf(self).GetRect();
    }
    void Sprite_get_border_Injected(ScriptingObjectPtr self, Vector4f* out)
    {
        *out = SpriteSelf(self).GetBorder();
    }
    ScriptingObjectPtr Sprite_get_texture(ScriptingObjectPtr self)
    {
        return TextureWrapper(SpriteSelf(self).GetRenderData().texture);
    }
    float Sprite_get_pixelsPerUnit(ScriptingObjectPtr self)
    {
        return SpriteSelf(self).GetPixelsToUnits();
    }
    ScriptingObjectPtr Sprite_get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
    {
        return TextureWrapper(SpriteSelf(self).GetRenderData().alphaTexture);
    }
    // The stored pivot is relative to the rect, and scaling it by width and height gives a
    // position in rect units. A 64 by 32 rect with pivot (0.5, 0.25) returns (32, 8).
    void Sprite_get_pivot_Injected(ScriptingObjectPtr self, Vector2f* out)
    {
        const Sprite& sprite = SpriteSelf(self);
        *out = Vector2f(sprite.GetRect().width * sprite.GetPivot().x, sprite.GetRect().height * sprite.GetPivot().y);
    }
    // Reads the position channel as it stands, without the PrepareRenderData call that the uv
    // getter makes.
    ScriptingArrayPtr Sprite_get_vertices(ScriptingObjectPtr self)
    {
        return SpriteChannelToVector2Array(SpriteSelf(self), kVertexPosition);
    }
    ScriptingArrayPtr Sprite_get_uv(ScriptingObjectPtr self)
    {
        Sprite& sprite = SpriteSelf(self);
        // Must come before the copy, so that the texture coordinates are read from render data
        // that has been prepared.
        sprite.PrepareRenderData(true);
        return SpriteChannelToVector2Array(sprite, kVertexTexCoord0);
    }
    ScriptingArrayPtr Sprite_get_triangles(ScriptingObjectPtr self)
    {
        SharedMeshData* mesh = SpriteSelf(self).GetRenderData().GetSharedMesh();
        // Held until the copy loop is done, as in SpriteChannelToVector2Array, and released on the
        // single way out.
        if (mesh)
            mesh->AddRef();
        // A 32-bit list (a tiled sprite's) gives one element per index: split into 16-bit halves
        // its elements would be no indices at all.
        const bool wide = mesh && mesh->indexFormat == kIndexFormat32;
        // The buffer size is in bytes, so it is divided by the width of one index: 12 bytes of
        // 16-bit indices and 24 bytes of 32-bit indices both give 6 elements. No mesh gives an
        // empty array.
        const size_t count = mesh ? mesh->indexBuffer.size() / (wide ? 4 : 2) : 0;
        ScriptingArrayPtr array = ScriptingApi::NewArray(GetCommonScriptingClasses().uInt16, 2, intptr_t(count));
        for (size_t i = 0; i < count; ++i)
        {
            // Both widths are widened into one 32-bit variable. Memcpy reads from the byte buffer
            // without assuming that it is aligned for the index type.
            uint32_t index = 0;
            if (wide)
                std::memcpy(&index, mesh->indexBuffer.data() + i * 4, 4);
            else
            {
                uint16_t narrow;
                std::memcpy(&narrow, mesh->indexBuffer.data() + i * 2, 2);
                index = narrow;
            }
            // The managed elements are 16 bits wide whichever format the mesh uses; indices up to
            // 65535 pass through unchanged.
            const uint16_t stored = uint16_t(index);
            std::memcpy(ScriptingArrayElementPtr(array, 2, intptr_t(i)), &stored, 2);
        }
        if (mesh)
            mesh->Release();
        return array;
    }

    // An unassigned sprite comes back as null, with no wrapper requested.
    ScriptingObjectPtr SpriteRenderer_get_sprite(ScriptingObjectPtr self)
    {
        Sprite* sprite = ManagedSelf<SpriteRenderer>(self).GetReference().GetSprite();
        return sprite ? Scripting::GetManagedWrapper(sprite) : nullptr;
    }
    void SpriteRenderer_set_sprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
    {
        // Only the renderer has to be live. The sprite is taken with GetPtr, so assigning null
        // does not raise and hands the renderer a PPtr built from a null pointer.
        SpriteRenderer& renderer = ManagedSelf<SpriteRenderer>(self).GetReference();
        renderer.SetSprite(PPtr<Sprite>(ManagedSelf<Sprite>(sprite).GetPtr()));
    }
    void SpriteRenderer_get_color_Injected(ScriptingObjectPtr self, ColorRGBAf* out)
    {
        *out = ManagedSelf<SpriteRenderer>(self).GetReference().GetColor();
    }
    void SpriteRenderer_set_color_Injected(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        // The color is passed by pointer from managed code and read only after the receiver check.
        ManagedSelf<SpriteRenderer>(self).GetReference().SetColor(*value);
    }
}

// The name given here serves as both the managed member and the suffix after Sprite_, so it must
// match a function above exactly.
#define LUDEX_SPRITE_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Sprite, member, &Sprite_##member)
// Same scheme for the renderer class, with its own prefix, so that both classes can be registered
// from one list.
#define LUDEX_SPRITE_RENDERER_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_SpriteRenderer, member, &SpriteRenderer_##member)

LUDEX_SPRITE_BINDING(GetPackingMode)
LUDEX_SPRITE_BINDING(GetPacked)
LUDEX_SPRITE_BINDING(GetTextureRect_Injected)
LUDEX_SPRITE_BINDING(GetTextureRectOffset_Injected)
LUDEX_SPRITE_BINDING(GetInnerUVs_Injected)
LUDEX_SPRITE_BINDING(GetOuterUVs_Injected)
LUDEX_SPRITE_BINDING(GetPadding_Injected)
LUDEX_SPRITE_BINDING(CreateSprite_Injected)
LUDEX_SPRITE_BINDING(get_bounds_Injected)
LUDEX_SPRITE_BINDING(get_rect_Injected)
LUDEX_SPRITE_BINDING(get_border_Injected)
LUDEX_SPRITE_BINDING(get_texture)
LUDEX_SPRITE_BINDING(get_pixelsPerUnit)
LUDEX_SPRITE_BINDING(get_associatedAlphaSplitTexture)
LUDEX_SPRITE_BINDING(get_pivot_Injected)
LUDEX_SPRITE_BINDING(get_vertices)
LUDEX_SPRITE_BINDING(get_triangles)
LUDEX_SPRITE_BINDING(get_uv)
LUDEX_SPRITE_RENDERER_BINDING(get_sprite)
LUDEX_SPRITE_RENDERER_BINDING(set_sprite)
LUDEX_SPRITE_RENDERER_BINDING(get_color_Injected)
LUDEX_SPRITE_RENDERER_BINDING(set_color_Injected)
