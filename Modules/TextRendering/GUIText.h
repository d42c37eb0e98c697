// The legacy screen-space text element: a camera's GUI layer draws it over the scene. Its position is
// its transform's position in viewport units (0..1 across the camera), optionally snapped to whole
// pixels; the layout comes from the text mesh generator cache. Main thread.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

class Material;
class TextMeshGenerator;
namespace TextRendering
{
    class Font;
}

namespace TextRenderingPrivate
{
    class GUIText : public GUIElement
    {
        LUDEX_DECLARE_OBJECT(GUIText, GUIElement)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        GUIText(MemLabelId label, ObjectCreationMode mode);
        ~GUIText() override;

        void Reset() override;
        void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) override;
        Rectf GetScreenRect(const Rectf& cameraRect) override;
        // The font and material to draw with (the font's material, else the built-in default font's);
        // nulls with a message when the default font or its material is missing.
        std::pair<TextRendering::Font*, Material*> GetFontAndMaterial();

        // The next draw picks changes up.
        const core::string& GetText() const { return m_Text; }
        void SetText(const core::string& text) { m_Text = text; }
        int32_t GetFontInstanceID() const { return m_Font.GetInstanceID(); }
        // m_Font, else the built-in default font.
        TextRendering::Font* GetFontOrDefault() const;
        void SetFont(TextRendering::Font* font);
        void SetMaterial(Material* material);
        int16_t GetAlignment() const { return m_Alignment; }
        void SetAlignment(int16_t alignment) { m_Alignment = alignment; }

        int16_t m_Anchor = 0;
        Vector2f m_PixelOffset = Vector2f(0.0f, 0.0f);
        float m_LineSpacing = 1.0f;
        float m_TabSize = 4.0f;
        int32_t m_FontSize = 0;
        int32_t m_FontStyle = 0;
        ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
        bool m_PixelCorrect = true;
        bool m_RichText = true;

    private:
        // The generator of the current settings, or null; the bounds' origin for the anchor.
        TextMeshGenerator* Generator(TextRendering::Font& font, Vector2f& origin, Vector2f& size) const;

        core::string m_Text;
        int16_t m_Alignment = 0;
        PPtr<TextRendering::Font> m_Font;
        PPtr<Material> m_Material;
    };
}
