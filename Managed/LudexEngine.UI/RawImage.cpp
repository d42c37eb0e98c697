// RawImage: one quad with the texture's UV rectangle.
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"

namespace LudexEngine::UI
{
    namespace
    {
        bool IsLiveTexture(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Clamping first keeps values outside 0..1 from overflowing the byte cast. The cast then
        // drops the fraction: 0.5 becomes 127.5 and is stored as 127.
        uint8_t ColorByte(float channel)
        {
            return uint8_t(Mathf::Clamp01(channel) * 255.0f);
        }
    }

    void RawImage::_ctor()
    {
        // The UV rectangle is in fractions of the texture, so 0, 0, 1, 1 shows the whole image.
        m_UVRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
        MaskableGraphic::_ctor();
        SetUseLegacyMeshGeneration(false);
    }

    void RawImage::SetTexture(Texture* value)
    {
        if (LudexEngine::Object::op_Equality(m_Texture, value))
            return;
        // The vertices go dirty along with the material, because the quad's UV scale and its very
        // presence depend on the texture.
        m_Texture = value;
        SetVerticesDirty();
        SetMaterialDirty();
    }

    void RawImage::SetUVRect(Rect value)
    {
        if (m_UVRect.x == value.x && m_UVRect.y == value.y && m_UVRect.width == value.width &&
            m_UVRect.height == value.height)
            return;
        m_UVRect = value;
        SetVerticesDirty();
    }

    // Tries the component's own texture, then the material's main texture, and falls back to the
    // shared white one.
    Texture* RawImage::GetMainTextureImpl()
    {
        if (IsLiveTexture(m_Texture))
            return m_Texture;
        Material* material = GetMaterial();
        if (IsLiveTexture(material))
            if (auto* texture = ostrel::As<Texture>(material->get_mainTexture()); IsLiveTexture(texture))
                return texture;
        return s_WhiteTexture;
    }

    void RawImage::SetNativeSizeImpl()
    {
        Texture* texture = GetMainTexture();
        if (!IsLiveTexture(texture))
            return;
        // Only the part shown counts: a texture 256 wide with a UV width of 0.5 gives a width of
        // 128.
        const int32_t width = Mathf::RoundToInt(float(texture->get_width()) * m_UVRect.width);
        const int32_t height = Mathf::RoundToInt(float(texture->get_height()) * m_UVRect.height);
        RectTransform* rect = GetRectTransform();
        // With both anchors at one point, sizeDelta is the size itself and no longer an offset
        // from the parent's size.
        rect->set_anchorMax(rect->get_anchorMin());
        rect->set_sizeDelta(Vector2{float(width), float(height)});
    }

    void RawImage::OnPopulateMeshImpl(VertexHelper* vh)
    {
        Texture* texture = GetMainTexture();
        // Clearing before the texture check leaves an empty mesh when there is no live texture.
        vh->Clear();
        if (!IsLiveTexture(texture))
            return;
        const Rect r = GetPixelAdjustedRect();
        const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
        const Vector2 texel = texture->get_texelSize();
        // Width times texel size is 1 when the texel is 1/width, as with 100 * 0.01; otherwise the
        // UVs are scaled by the ratio.
        const float uScale = float(texture->get_width()) * texel.x;
        const float vScale = float(texture->get_height()) * texel.y;
        const Color c = GetColor();
        const Color32 color{ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a)};
        const Rect uv = m_UVRect;
        // The corners run bottom left, top left, top right, bottom right, and the triangle indices
        // below rely on that order.
        vh->AddVert(Vector3{x0, y0, 0.0f}, color, Vector2{uv.get_xMin() * uScale, uv.get_yMin() * vScale});
        vh->AddVert(Vector3{x0, y1, 0.0f}, color, Vector2{uv.get_xMin() * uScale, uv.get_yMax() * vScale});
        vh->AddVert(Vector3{x1, y1, 0.0f}, color, Vector2{uv.get_xMax() * uScale, uv.get_yMax() * vScale});
        vh->AddVert(Vector3{x1, y0, 0.0f}, color, Vector2{uv.get_xMax() * uScale, uv.get_yMin() * vScale});
        vh->AddTriangle(0, 1, 2);
        vh->AddTriangle(2, 3, 0);
    }

    // Animation writes the fields directly and bypasses the setters, so both dirty marks are set
    // here.
    void RawImage::OnDidApplyAnimationProperties()
    {
        SetMaterialDirty();
        SetVerticesDirty();
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::RawImage, LudexEngine::UI::MaskableGraphic)
{
    OSTREL_FIELD(m_Texture, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("m_Tex")
    OSTREL_FIELD(m_UVRect, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(GetTexture, SetTexture, GetUVRect, SetUVRect)
    OSTREL_OVERRIDES(GetMainTexture, SetNativeSize, OnPopulateMesh)
    OSTREL_METHOD(OnDidApplyAnimationProperties, Protected)
}
