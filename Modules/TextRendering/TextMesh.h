// Text in the 3D scene: the component lays its text out through the text mesh generator cache into a
// hidden mesh that its game object's mesh renderer draws, and gives that renderer the font's material
// when it has none. It draws nothing itself.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

class Mesh;
namespace TextRendering
{
    class Font;
}

namespace TextRenderingPrivate
{
    // A four-byte colour stored as one word, red in the low byte.
    struct StoredColor32
    {
        ColorRGBA32& color;
        LUDEX_DECLARE_SERIALIZE(ColorRGBA)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            uint32_t rgba = uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 |
                uint32_t(color.a) << 24;
            transfer.Transfer(rgba, "rgba");
            if constexpr (TransferFunction::kIsReading)
                color = ColorRGBA32(uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24));
        }
    };

    class TextMesh : public Component
    {
        LUDEX_DECLARE_OBJECT(TextMesh, Component)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        TextMesh(MemLabelId label, ObjectCreationMode mode);
        ~TextMesh() override;

        static void InitializeClass();

        void WillDestroy() override;
        void AwakeFromLoad(int32_t awakeMode) override;
        void Reset() override;

        // Each rebuilds the mesh only when the value changes.
        void SetText(const core::string& text);
        void SetFont(TextRendering::Font* font);
        void SetAlignment(int16_t alignment);
        const core::string& GetText() const { return m_Text; }
        int16_t GetAlignment() const { return m_Alignment; }
        int32_t GetFontInstanceID() const { return m_Font.GetInstanceID(); }

        // m_Font, else the built-in default font.
        TextRendering::Font* GetFont() const;
        // Lays the text out into the hidden mesh again.
        void ApplyToMesh();
        // Gives the game object's mesh renderer the hidden mesh, and the font's material for an empty first slot.
        void SetupMeshRenderer();
        // Null until first needed.
        Mesh* GetMesh() const;
        int32_t GetRebuildCount() const { return m_RebuildCount; }

        float m_OffsetZ = 0.0f;
        float m_CharacterSize = 1.0f;
        float m_LineSpacing = 1.0f;
        int16_t m_Anchor = 0;
        float m_TabSize = 4.0f;
        int32_t m_FontSize = 0;
        int32_t m_FontStyle = 0;
        bool m_RichText = true;
        ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);

    private:
        Mesh& GetOrMakeMesh();

        core::string m_Text;
        int16_t m_Alignment = 0;
        PPtr<TextRendering::Font> m_Font;
        int32_t m_Mesh = 0;
        int32_t m_RebuildCount = 0;
    };
}
