// "LudexEngine.TextRenderingModule.dll": the font as scripts see it (its material, size, dynamic
// flag, glyph query and texture-rebuilt notification) and the script text generator with its
// settings and output records.
#pragma once

#include <cmath>

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/GUILayer.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"

namespace LudexEngine
{
    namespace TextRenderingModule
    {
        // A glyph as the font's texture holds it: the width is the advance with the font's tracking
        // applied. The pixel bounds truncate toward zero; a flipped glyph is stored rotated, so its
        // bottom-right and top-left texture corners swap.
        struct CharacterInfo
        {
            int32_t index;
            Rect uv;
            Rect vert;
            float width;
            int32_t size;
            int32_t style;
            bool flipped;

            int32_t get_advance() const { return int32_t(std::round(width)); }
            int32_t get_minY() const { return int32_t(vert.y + vert.height); }
            int32_t get_maxY() const { return int32_t(vert.y); }
            int32_t get_minX() const { return int32_t(vert.x); }
            int32_t get_maxX() const { return int32_t(vert.x + vert.width); }
            Vector2 get_uvBottomLeftUnflipped() const { return Vector2{uv.x, uv.y}; }
            Vector2 get_uvBottomRightUnflipped() const { return Vector2{uv.x + uv.width, uv.y}; }
            Vector2 get_uvTopRightUnflipped() const { return Vector2{uv.x + uv.width, uv.y + uv.height}; }
            Vector2 get_uvTopLeftUnflipped() const { return Vector2{uv.x, uv.y + uv.height}; }
            Vector2 get_uvBottomLeft() const { return get_uvBottomLeftUnflipped(); }
            Vector2 get_uvBottomRight() const
            {
                return flipped ? get_uvTopLeftUnflipped() : get_uvBottomRightUnflipped();
            }
            Vector2 get_uvTopRight() const { return get_uvTopRightUnflipped(); }
            Vector2 get_uvTopLeft() const { return flipped ? get_uvBottomRightUnflipped() : get_uvTopLeftUnflipped(); }
        };

        struct Font : Object
        {
            struct FontTextureRebuildCallback : System::MulticastDelegate
            {
                void Invoke() { ostrel::InvokeDelegate<void>(this); }
                OSTREL_DELEGATE_ASYNC
            };
            struct TextureRebuiltHandler : System::MulticastDelegate
            {
                void Invoke(Font* font) { ostrel::InvokeDelegate<void>(this, font); }
                OSTREL_DELEGATE_ASYNC
            };

            ostrel::Ref<FontTextureRebuildCallback> textureRebuildCallback;
            static inline ostrel::Ref<TextureRebuiltHandler> textureRebuilt;

            static void add_textureRebuilt(TextureRebuiltHandler* value) { ostrel::AddHandler(textureRebuilt, value); }
            static void remove_textureRebuilt(TextureRebuiltHandler* value)
            {
                ostrel::RemoveHandler(textureRebuilt, value);
            }

            // The static handlers with the font, then the font's own callback (a null font raises
            // NullReferenceException there).
            static void InvokeTextureRebuilt_Internal(Font* font);

            // A new empty font, named.
            void _ctor() { _ctor(nullptr); }
            void _ctor(System::String* name);
            static void Internal_CreateFont(Font* self, System::String* name);

            Material* get_material();
            bool get_dynamic();
            int32_t get_fontSize();
            bool HasCharacter(int32_t c);
            bool HasCharacter(char16_t c) { return HasCharacter(int32_t(c)); }
            ostrel::Array<ostrel::Ref<System::String>>* get_fontNames();
            // True, with info filled, when the glyph is in the texture; else info stays as it was.
            bool GetCharacterInfo(char16_t ch, CharacterInfo* info, int32_t size, int32_t style);
            bool GetCharacterInfo(char16_t ch, CharacterInfo* info, int32_t size)
            {
                return GetCharacterInfo(ch, info, size, 0);
            }
            bool GetCharacterInfo(char16_t ch, CharacterInfo* info) { return GetCharacterInfo(ch, info, 0, 0); }
            // Renders the characters into a dynamic font's texture; static fonts do nothing.
            void RequestCharactersInTexture(System::String* characters, int32_t size, int32_t style);
            void RequestCharactersInTexture(System::String* characters, int32_t size)
            {
                RequestCharactersInTexture(characters, size, 0);
            }
            void RequestCharactersInTexture(System::String* characters)
            {
                RequestCharactersInTexture(characters, 0, 0);
            }
        };

        // Text on the screen through a camera's GUI layer, placed by its transform in viewport units.
        struct GUIText : GUIElement
        {
            System::String* get_text();
            void set_text(System::String* value);
            // The font, else the built-in default font.
            Font* get_font();
            void set_font(Font* value);
            int32_t get_alignment();
            void set_alignment(int32_t value);
        };

        // Text in the scene through its game object's mesh renderer; setters rebuild only on a change.
        struct TextMesh : Component
        {
            System::String* get_text();
            void set_text(System::String* value);
            // The font, else the built-in default font.
            Font* get_font();
            void set_font(Font* value);
            int32_t get_alignment();
            void set_alignment(int32_t value);
        };

        // The interleaved vertex the generator writes, 76 bytes, four per character quad.
        struct UIVertex
        {
            Vector3 position;
            Vector3 normal;
            Vector4 tangent;
            Color32 color;
            Vector2 uv0;
            Vector2 uv1;
            Vector2 uv2;
            Vector2 uv3;

            static inline Color32 s_DefaultColor{255, 255, 255, 255};
            static inline Vector4 s_DefaultTangent{1.0f, 0.0f, 0.0f, -1.0f};
            // Position and uvs zero, facing -z, with the default tangent and colour.
            static UIVertex simpleVert;
        };
        inline UIVertex UIVertex::simpleVert{Vector3{0.0f, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, -1.0f},
            Vector4{1.0f, 0.0f, 0.0f, -1.0f}, Color32{255, 255, 255, 255}, Vector2{0.0f, 0.0f}, Vector2{0.0f, 0.0f},
            Vector2{0.0f, 0.0f}, Vector2{0.0f, 0.0f}};

        struct UICharInfo
        {
            Vector2 cursorPos;
            float charWidth;
        };

        struct UILineInfo
        {
            int32_t startCharIdx;
            int32_t height;
            float topY;
            float leading;
        };

        // What a text is laid out with. Enumerations are the native generator's values.
        struct TextGenerationSettings
        {
            ostrel::Ref<Font> font;
            Color color;
            int32_t fontSize;
            float lineSpacing;
            bool richText;
            float scaleFactor;
            int32_t fontStyle;
            int32_t textAnchor;
            bool alignByGeometry;
            bool resizeTextForBestFit;
            int32_t resizeTextMinSize;
            int32_t resizeTextMaxSize;
            bool updateBounds;
            int32_t verticalOverflow;
            int32_t horizontalOverflow;
            Vector2 generationExtents;
            Vector2 pivot;
            bool generateOutOfBounds;

            static bool CompareColors(Color left, Color right);
            static bool CompareVector2(Vector2 left, Vector2 right);
            // Every field but generateOutOfBounds; floats approximately, the font by engine equality.
            bool Equals(TextGenerationSettings other);
        };

        // Lays a text out through its native generator, and generates again only when the text or
        // the settings changed (or after Invalidate). The output lists are read once per generation.
        struct TextGenerator : System::Object
        {
            System::IntPtr m_Ptr;
            ostrel::Ref<System::String> m_LastString;
            TextGenerationSettings m_LastSettings;
            bool m_HasGenerated;
            int32_t m_LastValid;
            ostrel::Ref<System::Collections::Generic::List<UIVertex>> m_Verts;
            ostrel::Ref<System::Collections::Generic::List<UICharInfo>> m_Characters;
            ostrel::Ref<System::Collections::Generic::List<UILineInfo>> m_Lines;
            bool m_CachedVerts;
            bool m_CachedCharacters;
            bool m_CachedLines;

            void _ctor() { _ctor(50); }
            void _ctor(int32_t initialCapacity);
            void Dispose();
            void Finalize();

            void Invalidate() { m_HasGenerated = false; }
            bool Populate(System::String* str, TextGenerationSettings settings)
            {
                return PopulateWithError(str, settings) == 0;
            }
            // Logs the font errors with the context; true when there were none.
            bool PopulateWithErrors(System::String* str, TextGenerationSettings settings, GameObject* context);
            int32_t PopulateWithError(System::String* str, TextGenerationSettings settings);
            float GetPreferredWidth(System::String* str, TextGenerationSettings settings);
            float GetPreferredHeight(System::String* str, TextGenerationSettings settings);

            System::Collections::Generic::List<UIVertex>* get_verts();
            System::Collections::Generic::List<UICharInfo>* get_characters();
            System::Collections::Generic::List<UILineInfo>* get_lines();
            // The records into the caller's list, uncached.
            void GetVertices(System::Collections::Generic::List<UIVertex>* vertices);
            void GetCharacters(System::Collections::Generic::List<UICharInfo>* characters);
            void GetLines(System::Collections::Generic::List<UILineInfo>* lines);
            Rect get_rectExtents();
            int32_t get_characterCount();
            int32_t get_characterCountVisible() { return get_characterCount() - 1; }
            int32_t get_lineCount();

            // Size, style and best fit dropped, with a warning, for a font that is not dynamic.
            TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
            int32_t PopulateAlways(System::String* str, TextGenerationSettings settings);
        };
    }

    using TextRenderingModule::CharacterInfo;
    using TextRenderingModule::Font;
    using TextRenderingModule::GUIText;
    using TextRenderingModule::TextGenerationSettings;
    using TextRenderingModule::TextGenerator;
    using TextRenderingModule::TextMesh;
}
