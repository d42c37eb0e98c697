// "LudexEngine.UI.dll", namespace LudexEngine.UI: the text graphic. FontData holds a text's font
// settings, FontUpdateTracker maps each font to the texts that draw with it, and Text lays its
// string out with the engine's text generator into quads of the shared vertex helper.
#pragma once

#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiLayout.h"

namespace LudexEngine
{
    namespace UI
    {
        using TextRenderingModule::Font;
        using TextRenderingModule::TextGenerationSettings;
        using TextRenderingModule::TextGenerator;

        // A text's font settings, serialized with it. Loaded sizes are clamped to the legal ranges.
        struct FontData : System::Object
        {
            Ref<Font> m_Font;
            int32_t m_FontSize;
            int32_t m_FontStyle;
            bool m_BestFit;
            int32_t m_MinSize;
            int32_t m_MaxSize;
            int32_t m_Alignment;
            bool m_AlignByGeometry;
            bool m_RichText;
            int32_t m_HorizontalOverflow;
            int32_t m_VerticalOverflow;
            float m_LineSpacing;

            void _ctor() {}
            // Size 14, best fit between 10 and 40, rich text, line spacing 1.
            static FontData* CreateDefault();

            Font* GetFont() { return m_Font; }
            void SetFont(Font* value) { m_Font = value; }
            int32_t GetFontSize() { return m_FontSize; }
            void SetFontSize(int32_t value) { m_FontSize = value; }
            int32_t GetFontStyle() { return m_FontStyle; }
            void SetFontStyle(int32_t value) { m_FontStyle = value; }
            bool GetBestFit() { return m_BestFit; }
            void SetBestFit(bool value) { m_BestFit = value; }
            int32_t GetMinSize() { return m_MinSize; }
            void SetMinSize(int32_t value) { m_MinSize = value; }
            int32_t GetMaxSize() { return m_MaxSize; }
            void SetMaxSize(int32_t value) { m_MaxSize = value; }
            int32_t GetAlignment() { return m_Alignment; }
            void SetAlignment(int32_t value) { m_Alignment = value; }
            bool GetAlignByGeometry() { return m_AlignByGeometry; }
            void SetAlignByGeometry(bool value) { m_AlignByGeometry = value; }
            bool GetRichText() { return m_RichText; }
            void SetRichText(bool value) { m_RichText = value; }
            int32_t GetHorizontalOverflow() { return m_HorizontalOverflow; }
            void SetHorizontalOverflow(int32_t value) { m_HorizontalOverflow = value; }
            int32_t GetVerticalOverflow() { return m_VerticalOverflow; }
            void SetVerticalOverflow(int32_t value) { m_VerticalOverflow = value; }
            float GetLineSpacing() { return m_LineSpacing; }
            void SetLineSpacing(float value) { m_LineSpacing = value; }

            void OnBeforeSerialize() {}
            // Font size to 0..300, then the minimum to 0..font size, then the maximum to font size..300.
            void OnAfterDeserialize();
        };

        struct Text;

        // The texts of each font, for the font-texture-rebuilt event; subscribed to it exactly while
        // some font has texts.
        struct FontUpdateTracker : System::Object
        {
            static inline Ref<List<Font*>> s_Fonts;
            static inline Ref<List<UniqueList<Text*>*>> s_TextsByFont;
            static inline Ref<Font::TextureRebuiltHandler> s_RebuildHandler;

            static void TrackText(Text* t);
            static void UntrackText(Text* t);
            static void RebuildForFont(Font* f);
            // The number of fonts with texts, and whether the event subscription is held.
            static int32_t TrackedFontCount();
            static bool IsSubscribed() { return s_RebuildHandler.Get() != nullptr; }
        };

        // A graphic that draws a string in a font, and a layout element of its preferred size.
        struct Text : Graphic
        {
            Ref<FontData> m_FontData;
            Ref<System::String> m_Text;
            Ref<TextGenerator> m_Generator;
            Ref<TextGenerator> m_LayoutGenerator;
            bool m_IgnoreFontTextureChanges;
            Ref<ostrel::Array<UIVertex>> m_QuadVerts;

            void _ctor();

            TextGenerator* GetCachedTextGenerator();
            TextGenerator* GetCachedTextGeneratorForLayout();

            Font* GetFont() { return m_FontData->m_Font; }
            void SetFont(Font* value);
            OSTREL_DISPATCH(GetText) System::String* GetTextImpl() { return m_Text; }
            OSTREL_DISPATCH(SetText) void SetTextImpl(System::String* value);
            bool GetSupportRichText() { return m_FontData->m_RichText; }
            void SetSupportRichText(bool value);
            bool GetResizeTextForBestFit() { return m_FontData->m_BestFit; }
            void SetResizeTextForBestFit(bool value);
            int32_t GetResizeTextMinSize() { return m_FontData->m_MinSize; }
            void SetResizeTextMinSize(int32_t value);
            int32_t GetResizeTextMaxSize() { return m_FontData->m_MaxSize; }
            void SetResizeTextMaxSize(int32_t value);
            int32_t GetAlignment() { return m_FontData->m_Alignment; }
            void SetAlignment(int32_t value);
            bool GetAlignByGeometry() { return m_FontData->m_AlignByGeometry; }
            void SetAlignByGeometry(bool value);
            int32_t GetFontSize() { return m_FontData->m_FontSize; }
            void SetFontSize(int32_t value);
            int32_t GetHorizontalOverflow() { return m_FontData->m_HorizontalOverflow; }
            void SetHorizontalOverflow(int32_t value);
            int32_t GetVerticalOverflow() { return m_FontData->m_VerticalOverflow; }
            void SetVerticalOverflow(int32_t value);
            float GetLineSpacing() { return m_FontData->m_LineSpacing; }
            void SetLineSpacing(float value);
            int32_t GetFontStyle() { return m_FontData->m_FontStyle; }
            void SetFontStyle(int32_t value);

            float GetPixelsPerUnit();
            TextGenerationSettings BuildGenerationSettings(Vector2 extents);
            static Vector2 GetAnchorPivot(int32_t anchor);
            void OnFontTextureChanged();
            void UseBuiltinDefaultFont();

            Texture* GetMainTextureImpl();
            void UpdateGeometryImpl();
            void OnPopulateMeshImpl(VertexHelper* toFill);
            void OnEnable();
            void OnDisable();

            void CalculateHorizontalInput() {}
            void CalculateVerticalInput() {}
            float GetMinWidth() { return 0.0f; }
            float GetPreferredWidth();
            float GetFlexibleWidth() { return -1.0f; }
            float GetMinHeight() { return 0.0f; }
            float GetPreferredHeight();
            float GetFlexibleHeight() { return -1.0f; }
            int32_t GetLayoutPriority() { return 0; }

        private:
            // Vertices, then layout, for a FontData-backed property that changed.
            void MarkVerticesAndLayout()
            {
                SetVerticesDirty();
                SetLayoutDirty();
            }
        };
    }
}
