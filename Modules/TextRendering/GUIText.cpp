/*
 * Draws a text element and reports the rectangle it covers, both along the same path.
 * GetFontAndMaterial settles on a usable pair, Generator lays the text out and gives the origin
 * and size of its bounds, and the transform's position places the result. Pixel-correct text snaps
 * its position to whole pixels and takes the pixel offset; other text is placed in viewport units
 * and takes the transform's scale. Layout can run scripts, so drawing resolves the pair again
 * after Generator returns and before it touches the material.
 */
#include "Modules/TextRendering/GUIText.h"

#include <cmath>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/UTF8.h"

namespace TextRenderingPrivate
{
    LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(GUIText, GUIElement, 132, "TextRenderingPrivate", "TextRendering",
        &ProduceObjectOfType<GUIText>, false, false, nullptr, nullptr, nullptr)
}
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TextRenderingPrivate::GUIText)

namespace TextRenderingPrivate
{
    namespace
    {
        const char* const kGUITextSource = "Modules/TextRendering/Public/GUIText";
        // Instance ID of the built-in font, or 0 while no lookup has succeeded. An ID can be
        // resolved again on each call, whereas a kept pointer would dangle once the font is
        // destroyed.
        int32_t s_GUITextDefaultFont = 0;

        // Two floats under the vector's type name.
        struct StoredVector2
        {
            Vector2f& value;
            static const char* GetTypeString() { return "Vector2f"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(value.x, "x");
                transfer.Transfer(value.y, "y");
            }
        };

        // Looked up once and remembered.
        TextRendering::Font* GUITextDefaultFont()
        {
            PPtr<TextRendering::Font> remembered;
            remembered.SetInstanceID(s_GUITextDefaultFont);
            if (TextRendering::Font* font = remembered)
                return font;
            TextRendering::Font* font = TextRendering::GetBuiltinDefaultFont();
            s_GUITextDefaultFont = font != nullptr ? font->GetInstanceID() : 0;
            return font;
        }

        Material* MaterialOf(int32_t instanceID)
        {
            PPtr<Material> material;
            material.SetInstanceID(instanceID);
            return material;
        }

        Vector3f PositionOf(const Component& component, Vector3f* lossyScale)
        {
            GameObject* go = component.GetGameObjectPtr();
            const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
            if (lossyScale)
                *lossyScale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
            return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        }

        // Layout units to viewport units when not pixel-correct: (0.05, -0.05) x pixel scale x scale.
        Vector2f ViewportScale(const TextRendering::Font& font, const Vector3f& lossyScale)
        {
            // With pixel scale 1 and object scale 1 the factors are (0.05, -0.05), so a layout 10
            // units wide covers 0.5 of the viewport. The negative y turns the layout's downward y
            // into the viewport's upward y.
            const float pixelScale = font.GetImpl() != nullptr ? font.GetImpl()->m_PixelScale : 1.0f;
            return Vector2f(0.05f * pixelScale * lossyScale.x, -0.05f * pixelScale * lossyScale.y);
        }

        Matrix4x4f Translation(float x, float y)
        {
            Matrix4x4f m;
            m.SetTranslate(Vector3f(x, y, 0.0f));
            return m;
        }
        Matrix4x4f Scale(float x, float y)
        {
            Matrix4x4f m;
            m.SetScale(Vector3f(x, y, 1.0f));
            return m;
        }

        // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round
        // would give -3. Snapped positions thus step evenly across zero.
        float RoundHalfUp(float v)
        {
            return std::floor(v + 0.5f);
        }
    }

    GUIText::GUIText(MemLabelId label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    GUIText::~GUIText() = default;

    // These values repeat the member initialisers in the class, so a change to one of these
    // defaults has to be made in both places.
    void GUIText::Reset()
    {
        Super::Reset();
        m_PixelCorrect = true;
        m_Alignment = 0;
        m_Anchor = 0;
        m_LineSpacing = 1.0f;
        m_TabSize = 4.0f;
        m_PixelOffset = Vector2f(0.0f, 0.0f);
    }

    TextRendering::Font* GUIText::GetFontOrDefault() const
    {
        if (TextRendering::Font* font = m_Font)
            return font;
        return GUITextDefaultFont();
    }

    void GUIText::SetFont(TextRendering::Font* font)
    {
        m_Font.SetInstanceID(font != nullptr ? font->GetInstanceID() : 0);
    }

    void GUIText::SetMaterial(Material* material)
    {
        m_Material.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
    }

    // A material set on the element wins over the font's own. The built-in font is looked up only
    // when one half is still missing, so a complete pair never logs.
    std::pair<TextRendering::Font*, Material*> GUIText::GetFontAndMaterial()
    {
        TextRendering::Font* font = m_Font;
        Material* material = m_Material;
        if (font != nullptr && material == nullptr)
            material = MaterialOf(font->GetDefaultMaterialInstanceID());
        if (font != nullptr && material != nullptr)
            return {font, material};
        TextRendering::Font* fallback = GUITextDefaultFont();
        if (fallback == nullptr)
        {
            LUDEX_LOG_AT(kLogModeLog, kGUITextSource, 0, "Couldn't load default font!");
            return {nullptr, nullptr};
        }
        Material* fallbackMaterial = MaterialOf(fallback->GetDefaultMaterialInstanceID());
        if (fallbackMaterial == nullptr)
        {
            LUDEX_LOG_AT(kLogModeLog, kGUITextSource, 0, "Couldn't load default font material!");
            return {nullptr, nullptr};
        }
        // Each half falls back on its own: a material set without a font is kept and used with the
        // built-in font, and a font without a material borrows the built-in font's.
        return {font != nullptr ? font : fallback, material != nullptr ? material : fallbackMaterial};
    }

    // origin and size are written only on success, so callers must test for null before they read
    // them.
    TextMeshGenerator* GUIText::Generator(TextRendering::Font& font, Vector2f& origin, Vector2f& size) const
    {
        // UTF-16 never needs more units than UTF-8 has bytes: a two-byte character becomes one
        // unit and a four-byte one becomes two. The extra element keeps the buffer non-empty for
        // empty text.
        std::vector<uint16_t> units(m_Text.size() + 1);
        size_t count = 0;
        ConvertUTF8ToUTF16(m_Text.c_str(), m_Text.size(), units.data(), &count);
        TextMeshGeneratorSettings settings;
        settings.font = &font;
        settings.anchor = m_Anchor;
        settings.alignment = m_Alignment;
        settings.richText = m_RichText;
        settings.flags = m_PixelCorrect ? TextMeshGenerator::kPixelCorrect : 0;
        settings.color = m_Color;
        settings.fontSize = m_FontSize;
        settings.wrapWidth = 0.0f;
        settings.tabSize = m_TabSize;
        settings.lineSpacing = m_LineSpacing;
        settings.pixelUnit = 1.0f;
        settings.fontStyle = m_FontStyle;
        settings.lifetime = 5;
        // Null too when the layout's scripts destroyed the font: the callers then read nothing of it.
        TextMeshGenerator* generator = GetTextMeshGenerator(units.data(), int32_t(count), settings);
        if (generator == nullptr)
            return nullptr;
        const Rectf& bounds = generator->GetBounds();
        size = Vector2f(bounds.width, bounds.height);
        origin = generator->GetTextOffset(Rectf(0.0f, 0.0f, -bounds.width, 2.0f * bounds.height));
        return generator;
    }

    void GUIText::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context)
    {
        if (m_Text.empty())
            return;
        const std::pair<TextRendering::Font*, Material*> layOutWith = GetFontAndMaterial();
        if (layOutWith.first == nullptr || layOutWith.second == nullptr)
            return;
        // The ID is taken before layout because the font may be destroyed during it; comparing IDs
        // later avoids reading through the old pointer.
        const int32_t fontID = layOutWith.first->GetInstanceID();
        Vector2f origin, size;
        TextMeshGenerator* generator = Generator(*layOutWith.first, origin, size);
        if (generator == nullptr || generator->GetGlyphCounts().empty() || generator->GetGlyphCounts()[0] == 0)
            return;
        // The layout may rebuild the font's texture, and the scripts that rebuild runs may change or destroy
        // the materials: the material is taken after it. A font changed meanwhile is drawn from the next frame.
        const std::pair<TextRendering::Font*, Material*> drawWith = GetFontAndMaterial();
        if (drawWith.first == nullptr || drawWith.second == nullptr || drawWith.first->GetInstanceID() != fontID)
            return;

        GfxDevice& device = GetGfxDevice();
        // A named local, so it lives until the method returns, past the last Render; a temporary
        // would be gone before the matrices are changed.
        DeviceMatricesState saved(device);
        // Moves x from the left edge of the bounds to the line the text is aligned on. With
        // origin.x -50 and width 101, centred text gets 0.5, snapped to 1 when pixel-correct, and
        // right-aligned text gets 51.
        if (m_Alignment == 1)
            origin.x = m_PixelCorrect ? RoundHalfUp(origin.x + size.x / 2.0f) : origin.x + size.x / 2.0f;
        else if (m_Alignment == 2)
            origin.x += size.x;
        Vector3f lossyScale;
        const Vector3f position = PositionOf(*this, &lossyScale);
        Matrix4x4f view;
        if (m_PixelCorrect)
        {
            LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, false);
            // The offset is added before rounding so that the sum lands on a whole pixel: position
            // 0.5 in a width of 801 with no offset gives 400.5, then 401.
            const float px = RoundHalfUp(position.x * cameraRect.width + m_PixelOffset.x);
            const float py = RoundHalfUp(position.y * cameraRect.height + m_PixelOffset.y);
            // The factors act on a point from last to first, giving (px + origin.x + x, py +
            // origin.y - y). With px 100, py 200 and origin (-10, 5), the layout point (3, 4)
            // lands on (93, 201).
            view = Translation(px, py);
            view *= Scale(1.0f, -1.0f);
            view *= Translation(origin.x, -origin.y);
        }
        else
        {
            Matrix4x4f projection;
            projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
            device.SetProjectionMatrix(projection);
            const Vector2f k = ViewportScale(*drawWith.first, lossyScale);
            // k.y is negative for a positive scale, so subtracting moves the text up by a positive
            // origin.y. For position (0.5, 0.5), k (0.05, -0.05) and origin (-4, 2) the
            // translation is (0.3, 0.6).
            view = Translation(position.x + k.x * origin.x, position.y - k.y * origin.y);
            view *= Scale(k.x, k.y);
        }
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(view);
        device.SetWorldMatrix(identity);
        Material& material = *drawWith.second;
        const int passes = material.GetPassCount();
        for (int pass = 0; pass < passes; ++pass)
            if (material.SetPassWithShader(pass, context, 0) >= 0)
                generator->Render(device, 0);
    }

    // The camera rectangle is ignored: the result is in pixels of the whole screen as the screen
    // manager reports it.
    Rectf GUIText::GetScreenRect(const Rectf&)
    {
        // An empty text has no rectangle, and looks for no font (a missing default one would be logged).
        if (m_Text.empty())
            return Rectf();
        TextRendering::Font* font = GetFontAndMaterial().first;
        if (font == nullptr)
            return Rectf();
        Vector2f origin, size;
        if (Generator(*font, origin, size) == nullptr)
            return Rectf();
        ScreenManager& screenManager = GetScreenManager();
        const Vector2f screen = Vector2f(float(screenManager.GetWidth()), float(screenManager.GetHeight()));
        Vector3f lossyScale;
        const Vector3f position = PositionOf(*this, &lossyScale);
        Rectf rect;
        if (m_PixelCorrect)
        {
            rect.x = origin.x + RoundHalfUp(position.x * screen.x + m_PixelOffset.x);
            rect.y = origin.y + RoundHalfUp(position.y * screen.y + m_PixelOffset.y);
            rect.width = size.x;
            rect.height = -size.y;
        }
        else
        {
            const Vector2f k = ViewportScale(*font, lossyScale);
            rect.x = (position.x + k.x * origin.x) * screen.x;
            rect.y = (position.y - k.y * origin.y) * screen.y;
            rect.width = size.x * k.x * screen.x;
            rect.height = size.y * k.y * screen.y;
        }
        // The origin is the top edge, so pixel-correct text and text with a positive vertical
        // scale arrive with a negative height. Folding it moves y to the bottom edge: y 200 with
        // height -30 becomes y 170 with height 30.
        if (rect.height < 0.0f)
        {
            rect.y += rect.height;
            rect.height = -rect.height;
        }
        return rect;
    }

    // One body serves both reading and writing, so the names and their order define the stored
    // form and must stay as they are for existing data to load.
    template<class TransferFunction>
    void GUIText::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Text, "m_Text");
        transfer.Align();
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        StoredVector2 pixelOffset{m_PixelOffset};
        transfer.Transfer(pixelOffset, "m_PixelOffset");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_Font, "m_Font");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle", 0x800000);
        StoredColor32 color{m_Color};
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
        transfer.Transfer(m_RichText, "m_RichText");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(GUIText)
}
