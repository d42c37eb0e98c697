// Text: generation settings from its font data, the drawing and layout generators, pixel-snapped
// quads into the vertex helper, preferred sizes, and the reaction to font texture rebuilds.
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace LudexEngine::UI
{
    namespace
    {
        bool IsLiveTextObject(LudexEngine::Object* object)
        {
            // Asks the engine object's own bool conversion instead of comparing the pointer with
            // null, so the answer follows the engine's idea of a live object.
            return LudexEngine::Object::op_Implicit(object);
        }

        bool HasDynamicFont(Font* font)
        {
            // The liveness test must come first: the short circuit keeps get_dynamic from being
            // called on a null font.
            return IsLiveTextObject(font) && font->get_dynamic();
        }

        // The generator's record and the helper's record share one layout.
        UIVertex ToHelperVertex(const TextRenderingModule::UIVertex& v)
        {
            // Copied field by field because the two records are distinct C++ types, even though
            // their members match.
            return UIVertex{v.position, v.normal, v.tangent, v.color, v.uv0, v.uv1, v.uv2, v.uv3};
        }
    }

    void Text::_ctor()
    {
        Graphic::_ctor();
        m_FontData = FontData::CreateDefault();
        m_Text = ostrel::NewString("");
        // One four-vertex buffer is allocated here and reused by OnPopulateMeshImpl for each quad,
        // so filling the mesh allocates no array per quad.
        m_QuadVerts = ostrel::Array<UIVertex>::New(4);
        SetUseLegacyMeshGeneration(false);
    }

    TextGenerator* Text::GetCachedTextGenerator()
    {
        // Created on first use. The text length at that moment is only passed to the constructor;
        // a longer text set later keeps the same generator. Null text counts as length 0 and takes
        // the constructor without a length.
        if (m_Generator.Get() == nullptr)
        {
            const int32_t length = m_Text.Get() == nullptr ? 0 : m_Text->get_Length();
            m_Generator = length != 0 ? ostrel::New<TextGenerator>(length) : ostrel::New<TextGenerator>();
        }
        return m_Generator;
    }

    // Layout measuring has a generator of its own, because it runs with other extents than drawing
    // and would otherwise replace the vertices cached for the mesh.
    TextGenerator* Text::GetCachedTextGeneratorForLayout()
    {
        if (m_LayoutGenerator.Get() == nullptr)
            m_LayoutGenerator = ostrel::New<TextGenerator>();
        return m_LayoutGenerator;
    }

    void Text::SetFont(Font* value)
    {
        if (LudexEngine::Object::op_Equality(m_FontData->m_Font, value))
            return;
        // Order matters: the text is untracked while the old font is still stored and tracked
        // again once the new one is, so a tracker that looks up the text's font finds the matching
        // one at both calls.
        FontUpdateTracker::UntrackText(this);
        m_FontData->m_Font = value;
        FontUpdateTracker::TrackText(this);
        SetAllDirty();
    }

    void Text::SetTextImpl(System::String* value)
    {
        // Null and empty count as the same value. Going from one to the other returns early, and
        // clearing a non-empty text stores an empty string, never null.
        if (System::String::IsNullOrEmpty(value))
        {
            if (System::String::IsNullOrEmpty(m_Text))
                return;
            m_Text = ostrel::NewString("");
            SetVerticesDirty();
            return;
        }
        if (System::String::op_Equality(m_Text, value))
            return;
        m_Text = value;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void Text::SetSupportRichText(bool value)
    {
        // This setter and those below share one pattern: an equal value returns before anything is
        // marked, so assigning the same setting every frame causes no rebuild.
        if (m_FontData->m_RichText == value)
            return;
        m_FontData->m_RichText = value;
        MarkVerticesAndLayout();
    }
    void Text::SetResizeTextForBestFit(bool value)
    {
        if (m_FontData->m_BestFit == value)
            return;
        m_FontData->m_BestFit = value;
        MarkVerticesAndLayout();
    }
    void Text::SetResizeTextMinSize(int32_t value)
    {
        if (m_FontData->m_MinSize == value)
            return;
        m_FontData->m_MinSize = value;
        MarkVerticesAndLayout();
    }
    void Text::SetResizeTextMaxSize(int32_t value)
    {
        if (m_FontData->m_MaxSize == value)
            return;
        m_FontData->m_MaxSize = value;
        MarkVerticesAndLayout();
    }
    void Text::SetAlignment(int32_t value)
    {
        if (m_FontData->m_Alignment == value)
            return;
        m_FontData->m_Alignment = value;
        MarkVerticesAndLayout();
    }
    void Text::SetAlignByGeometry(bool value)
    {
        if (m_FontData->m_AlignByGeometry == value)
            return;
        m_FontData->m_AlignByGeometry = value;
        // Marks the vertices only, unlike the neighbouring setters, so this change does not ask
        // for a new layout pass.
        SetVerticesDirty();
    }
    void Text::SetFontSize(int32_t value)
    {
        if (m_FontData->m_FontSize == value)
            return;
        m_FontData->m_FontSize = value;
        MarkVerticesAndLayout();
    }
    void Text::SetHorizontalOverflow(int32_t value)
    {
        if (m_FontData->m_HorizontalOverflow == value)
            return;
        m_FontData->m_HorizontalOverflow = value;
        MarkVerticesAndLayout();
    }
    void Text::SetVerticalOverflow(int32_t value)
    {
        if (m_FontData->m_VerticalOverflow == value)
            return;
        m_FontData->m_VerticalOverflow = value;
        MarkVerticesAndLayout();
    }
    void Text::SetLineSpacing(float value)
    {
        // The floats are compared exactly, so even a tiny difference counts as a change and marks
        // the text dirty.
        if (m_FontData->m_LineSpacing == value)
            return;
        m_FontData->m_LineSpacing = value;
        MarkVerticesAndLayout();
    }
    void Text::SetFontStyle(int32_t value)
    {
        if (m_FontData->m_FontStyle == value)
            return;
        m_FontData->m_FontStyle = value;
        MarkVerticesAndLayout();
    }

    // Gives the factor between generator pixels and local units; the mesh and the preferred sizes
    // are both divided by it. Without a live canvas it is 1. A dynamic font, or no font, uses the
    // canvas scale.
    float Text::GetPixelsPerUnit()
    {
        Canvas* canvas = GetCanvas();
        if (!IsLiveTextObject(canvas))
            return 1.0f;
        Font* font = GetFont();
        if (!IsLiveTextObject(font) || font->get_dynamic())
            return canvas->get_scaleFactor();
        const int32_t ownSize = font->get_fontSize();
        // Guards the division below and also rejects a font that reports no size of its own.
        if (m_FontData->m_FontSize <= 0 || ownSize <= 0)
            return 1.0f;
        // A fixed-size font is scaled by geometry instead of being rasterised again. A font made
        // at 16 with a requested size of 32 gives 0.5, so OnPopulateMeshImpl multiplies the
        // positions by 2.
        return float(ownSize) / float(m_FontData->m_FontSize);
    }

    // Collects everything the generator needs for one run. The callers differ only in the extents:
    // the full rectangle for drawing, zero or a width alone for measuring.
    TextGenerationSettings Text::BuildGenerationSettings(Vector2 extents)
    {
        Font* font = GetFont();
        const bool dynamic = HasDynamicFont(font);
        TextGenerationSettings settings{};
        settings.font = font;
        settings.color = GetColor();
        // Sizes are passed only for a dynamic font. For a fixed one they stay 0 here and below,
        // and the requested size takes effect through GetPixelsPerUnit instead.
        settings.fontSize = dynamic ? m_FontData->m_FontSize : 0;
        settings.lineSpacing = m_FontData->m_LineSpacing;
        settings.richText = m_FontData->m_RichText;
        settings.scaleFactor = GetPixelsPerUnit();
        settings.fontStyle = m_FontData->m_FontStyle;
        settings.textAnchor = m_FontData->m_Alignment;
        settings.alignByGeometry = m_FontData->m_AlignByGeometry;
        settings.resizeTextForBestFit = m_FontData->m_BestFit;
        settings.resizeTextMinSize = dynamic ? m_FontData->m_MinSize : 0;
        settings.resizeTextMaxSize = dynamic ? m_FontData->m_MaxSize : 0;
        settings.updateBounds = false;
        settings.verticalOverflow = m_FontData->m_VerticalOverflow;
        settings.horizontalOverflow = m_FontData->m_HorizontalOverflow;
        settings.generationExtents = extents;
        settings.pivot = GetRectTransform()->get_pivot();
        settings.generateOutOfBounds = false;
        return settings;
    }

    Vector2 Text::GetAnchorPivot(int32_t anchor)
    {
        // The anchors run row by row from the top left. The column, anchor % 3, gives x in steps
        // of 0.5, and the row, anchor / 3, lowers y from 1 in steps of 0.5. Anchor 5 is column 2,
        // row 1, hence (1, 0.5). Values outside 0 to 8 fall back to the bottom left.
        switch (anchor)
        {
            case 0: return Vector2{0.0f, 1.0f};
            case 1: return Vector2{0.5f, 1.0f};
            case 2: return Vector2{1.0f, 1.0f};
            case 3: return Vector2{0.0f, 0.5f};
            case 4: return Vector2{0.5f, 0.5f};
            case 5: return Vector2{1.0f, 0.5f};
            case 6: return Vector2{0.0f, 0.0f};
            case 7: return Vector2{0.5f, 0.0f};
            case 8: return Vector2{1.0f, 0.0f};
            default: return Vector2{0.0f, 0.0f};
        }
    }

    void Text::OnFontTextureChanged()
    {
        // The flag is set while OnPopulateMeshImpl runs the generator. Reacting then would
        // invalidate the generator in the middle of its own use and could re-enter the mesh
        // update.
        if (IsDestroyed() || m_IgnoreFontTextureChanges)
            return;
        // Done even for an inactive text, so that glyph coordinates from the old texture are not
        // reused later.
        GetCachedTextGenerator()->Invalidate();
        if (!IsActive())
            return;
        // During a canvas rebuild the geometry is redone on the spot instead of queueing new dirty
        // marks while the queue is being worked through. Outside a rebuild the normal dirty path
        // is enough.
        if (CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout())
            UpdateGeometry();
        else
            SetAllDirty();
    }

    void Text::UseBuiltinDefaultFont()
    {
        LudexEngine::Object* resource = Resources::GetBuiltinResource(ostrel::TypeObjectOf<Font>(),
            ostrel::NewString("Arial.ttf"));
        // Goes through SetFont so that font tracking and the dirty marks follow the change.
        SetFont(ostrel::As<Font>(resource));
    }

    // Tries the font material's texture first, since the glyphs live there, then the texture of
    // the graphic's own material, then the shared white texture. Each step checks liveness before
    // it dereferences.
    Texture* Text::GetMainTextureImpl()
    {
        Font* font = GetFont();
        if (IsLiveTextObject(font))
        {
            Material* material = font->get_material();
            if (IsLiveTextObject(material))
            {
                auto* texture = ostrel::As<Texture>(material->get_mainTexture());
                if (IsLiveTextObject(texture))
                    return texture;
            }
        }
        if (IsLiveTextObject(m_Material))
            return ostrel::As<Texture>(m_Material->get_mainTexture());
        return s_WhiteTexture;
    }

    void Text::UpdateGeometryImpl()
    {
        // Without a live font the base update is skipped altogether, so OnPopulateMeshImpl is not
        // reached from here.
        if (IsLiveTextObject(GetFont()))
            Graphic::UpdateGeometryImpl();
    }

    void Text::OnPopulateMeshImpl(VertexHelper* toFill)
    {
        if (!IsLiveTextObject(GetFont()))
            return;
        // Generating text can make a dynamic font rebuild its texture, which is reported back to
        // OnFontTextureChanged. The flag mutes that call, and both ways out below must reset it,
        // or later texture changes would be ignored.
        m_IgnoreFontTextureChanges = true;
        const Rect rect = GetRectTransform()->get_rect();
        const TextGenerationSettings settings = BuildGenerationSettings(Vector2{rect.width, rect.height});
        TextGenerator* generator = GetCachedTextGenerator();
        generator->PopulateWithErrors(GetText(), settings, get_gameObject());

        List<TextRenderingModule::UIVertex>* verts = generator->get_verts();
        // The generator works in pixels and the mesh in local units. At 2 pixels per unit, a
        // vertex at 30 ends up at 15.
        const float unitsPerPixel = 1.0f / GetPixelsPerUnit();
        const int32_t vertCount = verts->get_Count();
        if (vertCount <= 0)
        {
            // No vertices still means clearing the helper, otherwise geometry already in it would
            // stay.
            toFill->Clear();
            m_IgnoreFontTextureChanges = false;
            return;
        }
        const TextRenderingModule::UIVertex first = verts->get_Item(0);
        // Only the first vertex is pixel-adjusted, and its shift is applied to the whole text,
        // which keeps the spacing between glyphs. If 10.3 is adjusted to 10, every vertex moves by
        // -0.3.
        Vector2 snapOffset{first.position.x * unitsPerPixel, first.position.y * unitsPerPixel};
        snapOffset = Vector2::op_Subtraction(PixelAdjustPoint(snapOffset), snapOffset);
        const bool snaps = Vector2::op_Inequality(snapOffset, Vector2::get_zero());

        toFill->Clear();
        for (int32_t i = 0; i < vertCount; ++i)
        {
            // Position within the current quad: vertex 6 is slot 2 of the second quad.
            const int32_t slot = i & 3;
            UIVertex v = ToHelperVertex(verts->get_Item(i));
            v.position.x *= unitsPerPixel;
            v.position.y *= unitsPerPixel;
            v.position.z *= unitsPerPixel;
            if (snaps)
            {
                v.position.x += snapOffset.x;
                v.position.y += snapOffset.y;
            }
            (*m_QuadVerts)[slot] = v;
            // A quad is emitted once its fourth vertex is in place, so a trailing group of fewer
            // than four vertices is never added.
            if (slot == 3)
                toFill->AddUIVertexQuad(m_QuadVerts);
        }
        m_IgnoreFontTextureChanges = false;
    }

    void Text::OnEnable()
    {
        Graphic::OnEnable();
        // While disabled the text is untracked and hears of no font texture changes, so the cached
        // result may be stale and is dropped before tracking resumes.
        GetCachedTextGenerator()->Invalidate();
        FontUpdateTracker::TrackText(this);
    }

    void Text::OnDisable()
    {
        FontUpdateTracker::UntrackText(this);
        Graphic::OnDisable();
    }

    float Text::GetPreferredWidth()
    {
        // Zero extents, so the measurement does not depend on the current rectangle. The pixel
        // result is divided back to units: 200 pixels at a factor of 2 gives 100.
        const TextGenerationSettings settings = BuildGenerationSettings(Vector2::get_zero());
        return GetCachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) / GetPixelsPerUnit();
    }

    float Text::GetPreferredHeight()
    {
        // The height depends on where lines wrap, so the current pixel-adjusted width is passed
        // and only the height is left at zero. The width must therefore be settled before this is
        // asked.
        const TextGenerationSettings settings = BuildGenerationSettings(Vector2{GetPixelAdjustedRect().width, 0.0f});
        return GetCachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) / GetPixelsPerUnit();
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::Text, LudexEngine::UI::Graphic)
{
    // Only the font data and the string are saved. The generators are recreated on demand by their
    // getters, and the quad buffer by the constructor.
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_FIELD(m_FontData, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Text, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Generator, Private | NotSerialized)
    OSTREL_FIELD(m_LayoutGenerator, Private | NotSerialized)
    OSTREL_FIELD(m_IgnoreFontTextureChanges, Private | NotSerialized)
    OSTREL_FIELD(m_QuadVerts, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(GetCachedTextGenerator, GetCachedTextGeneratorForLayout, GetFont, SetFont)
    OSTREL_VIRTUAL(GetText)
    OSTREL_VIRTUAL(SetText)
    OSTREL_METHODS(GetSupportRichText, SetSupportRichText, GetResizeTextForBestFit, SetResizeTextForBestFit,
        GetResizeTextMinSize, SetResizeTextMinSize, GetResizeTextMaxSize, SetResizeTextMaxSize, GetAlignment,
        SetAlignment, GetAlignByGeometry, SetAlignByGeometry, GetFontSize, SetFontSize, GetHorizontalOverflow,
        SetHorizontalOverflow, GetVerticalOverflow, SetVerticalOverflow, GetLineSpacing, SetLineSpacing,
        GetFontStyle, SetFontStyle, GetPixelsPerUnit, BuildGenerationSettings, GetAnchorPivot, OnFontTextureChanged,
        UseBuiltinDefaultFont)
    OSTREL_OVERRIDE(GetMainTexture)
    OSTREL_OVERRIDE(UpdateGeometry)
    OSTREL_OVERRIDE(OnPopulateMesh)
    OSTREL_METHODS(OnEnable, OnDisable, CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth,
        GetPreferredWidth, GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight, GetLayoutPriority)
}
// clang-format on
