// The input field's caret object, its caret and selection mesh, and its layout sizes.
#include "Managed/LudexEngine.UI/InputFieldInternal.h"

namespace LudexEngine::UI
{
    // ---- caret object and mesh ----------------------------------------------------------------

    void InputField::Rebuild(CanvasUpdateStage update)
    {
        // The caret mesh is rebuilt in the late pre-render stage alone; a call for another stage
        // changes nothing.
        if (update == CanvasUpdateStage::LateBeforeRender)
            UpdateGeometry();
    }

    void InputField::UpdateGeometry()
    {
        if (!get_shouldHideMobileInput())
            return;
        // Created on first need, with the renderer as the marker: if it is missing or no longer
        // alive and there is a text component to sit beside, a new caret object is built.
        if (!FieldAlive(m_CachedInputRenderer.Get()) && FieldAlive(m_TextComponent.Get()))
        {
            const std::u16string name = StringUnits(get_gameObject()->get_name()) +
                StringUnits(ostrel::NewString(kCaretSuffix));
            auto* go = ostrel::New<GameObject>(UnitsString(name));
            go->set_hideFlags(HideFlags::DontSave);
            // Later lines ask go for its transform again instead of keeping a pointer from before
            // this step, because adding a component here can change what that call returns.
            if (ostrel::As<RectTransform>(go->get_transform()) == nullptr)
                go->AddComponent(ostrel::TypeObjectOf<RectTransform>());
            auto* renderer = static_cast<CanvasRenderer*>(go->AddComponent(ostrel::TypeObjectOf<CanvasRenderer>()));
            // Sharing the text's parent puts both objects in one coordinate space, so
            // AssignPositioningIfNeeded can copy local values straight across. Being the first
            // sibling makes the caret object draw before the text, which places the highlight
            // behind the glyphs.
            go->get_transform()->SetParent(m_TextComponent->get_transform()->get_parent());
            go->get_transform()->SetAsFirstSibling();
            go->set_layer(get_gameObject()->get_layer());
            // Both fields must be set before the two helper calls below: UpdateCaretMaterial
            // returns early without a live renderer, and AssignPositioningIfNeeded without a live
            // caret transform.
            m_CaretRectTrans = ostrel::As<RectTransform>(go->get_transform());
            m_CachedInputRenderer = renderer;
            UpdateCaretMaterial();
            // Keeps a layout group on the shared parent from giving the caret object a slot of its
            // own.
            if (auto* element = static_cast<LayoutElement*>(go->AddComponent(ostrel::TypeObjectOf<LayoutElement>())))
                element->SetIgnoreLayout(true);
            AssignPositioningIfNeeded();
        }
        // Still possible here when the text component was not alive, since the creation block is
        // then skipped.
        if (!FieldAlive(m_CachedInputRenderer.Get()))
            return;
        Mesh* mesh = get_mesh();
        OnFillVBO(mesh);
        m_CachedInputRenderer->SetMesh(mesh);
    }

    void InputField::UpdateCaretMaterial()
    {
        if (!FieldAlive(m_TextComponent.Get()) || !FieldAlive(m_CachedInputRenderer.Get()))
            return;
        // The default material goes through the text component's own ModifyMaterial, so a change
        // it makes for the text reaches the caret too. The white texture leaves the visible colour
        // to the vertices.
        m_CachedInputRenderer->SetMaterial(m_TextComponent->ModifyMaterial(Graphic::GetDefaultGraphicMaterial()),
            Texture2D::get_whiteTexture());
    }

    void InputField::AssignPositioningIfNeeded()
    {
        if (!FieldAlive(m_TextComponent.Get()) || !FieldAlive(m_CaretRectTrans.Get()))
            return;
        RectTransform* from = m_TextComponent->GetRectTransform();
        RectTransform* to = m_CaretRectTrans;
        // Eight values are compared first, and the setters run only if at least one differs, so an
        // unmoved text costs no transform writes.
        if (Vector3::op_Equality(to->get_localPosition(), from->get_localPosition()) &&
            Quaternion::op_Equality(to->get_localRotation(), from->get_localRotation()) &&
            Vector3::op_Equality(to->get_localScale(), from->get_localScale()) &&
            Vector2::op_Equality(to->get_anchorMin(), from->get_anchorMin()) &&
            Vector2::op_Equality(to->get_anchorMax(), from->get_anchorMax()) &&
            Vector2::op_Equality(to->get_anchoredPosition(), from->get_anchoredPosition()) &&
            Vector2::op_Equality(to->get_sizeDelta(), from->get_sizeDelta()) &&
            Vector2::op_Equality(to->get_pivot(), from->get_pivot()))
            return;
        to->set_localPosition(from->get_localPosition());
        to->set_localRotation(from->get_localRotation());
        to->set_localScale(from->get_localScale());
        to->set_anchorMin(from->get_anchorMin());
        to->set_anchorMax(from->get_anchorMax());
        // Measured from the anchors, hence written after both of them are in place.
        to->set_anchoredPosition(from->get_anchoredPosition());
        to->set_sizeDelta(from->get_sizeDelta());
        to->set_pivot(from->get_pivot());
    }

    void InputField::OnFillVBO(Mesh* vbo)
    {
        auto* helper = ostrel::New<VertexHelper>();
        if (get_isFocused() && FieldAlive(m_TextComponent.Get()))
        {
            // Pixel-adjusting the zero point yields the shift that snaps the text to whole pixels.
            // Adding it to the vertices keeps caret and highlight aligned with the glyphs.
            const Vector2 roundingOffset = m_TextComponent->PixelAdjustPoint(Vector2::get_zero());
            if (!get_hasSelection())
                GenerateCaret(helper, roundingOffset);
            else
                GenerateHighlight(helper, roundingOffset);
        }
        // Outside the focus test on purpose: an unfocused field fills the mesh from an empty
        // helper, which is how an old caret or highlight disappears. The helper is disposed only
        // after its content has been written out.
        helper->FillMesh(vbo);
        helper->Dispose();
    }

    namespace
    {
        UIVertex FieldDefaultVertex(Color32 color)
        {
            // Value initialisation zeroes the members not set below, the position among them, so
            // callers must fill in the position before adding the vertex.
            UIVertex v{};
            v.normal = Vector3{0.0f, 0.0f, -1.0f};
            v.tangent = Vector4{1.0f, 0.0f, 0.0f, -1.0f};
            v.color = color;
            return v;
        }

    }

    void InputField::CreateCursorVerts()
    {
        // The four vertices are kept between rebuilds. GenerateCaret rewrites just colour and
        // position, so normal and tangent stay as set here.
        m_CursorVerts = ostrel::Array<UIVertex>::New(4);
        for (int32_t i = 0; i < 4; ++i)
            (*m_CursorVerts)[i] = FieldDefaultVertex(Color32{255, 255, 255, 255});
    }

    void InputField::GenerateCaret(VertexHelper* vbo, Vector2 roundingOffset)
    {
        if (!m_CaretVisible)
            return;
        if (m_CursorVerts.Get() == nullptr)
            CreateCursorVerts();
        // The generator holds the text from m_DrawStart onward, so positions are made relative to
        // it. With the caret at 12 and m_DrawStart at 10 the index is 2; a caret before the drawn
        // part becomes 0.
        const int32_t adjustedPos = std::max(0, get_caretPositionInternal() - m_DrawStart);
        TextGenerator* generator = m_TextComponent->GetCachedTextGenerator();
        // Without a line there is no height to take for the caret, and the line lookup below would
        // have nothing to return.
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return;
        const float ppu = m_TextComponent->GetPixelsPerUnit();
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        // An index past the last character entry gives 0. Generator values are in pixels, so they
        // are divided by pixels per unit: a cursor x of 150 at 2 pixels per unit becomes 75.
        float x = adjustedPos < characters->get_Count() ? characters->get_Item(adjustedPos).cursorPos.x : 0.0f;
        x /= ppu;
        const Rect rect = m_TextComponent->GetRectTransform()->get_rect();
        if (x > rect.get_xMax())
            x = rect.get_xMax();
        const TextRenderingModule::UILineInfo line = generator->get_lines()->get_Item(
            DetermineCharacterLine(adjustedPos, generator));
        // The caret hangs down from the line's top. A topY of 40 and a height of 32 at 2 pixels
        // per unit give a top of 20 and a bottom of 4.
        const float top = line.topY / ppu;
        const float height = float(line.height) / ppu;
        const float width = float(m_CaretWidth);
        const Color32 color = Color32::op_Implicit(get_caretColor());
        const Vector3 corners[4] = {{x, top - height, 0.0f}, {x + width, top - height, 0.0f}, {x + width, top, 0.0f},
            {x, top, 0.0f}};
        const bool offset = Vector2::op_Inequality(roundingOffset, Vector2::get_zero());
        for (int32_t i = 0; i < 4; ++i)
        {
            UIVertex& v = (*m_CursorVerts)[i];
            v.color = color;
            // Assigned afresh before the offset is added, so offsets do not pile up in the reused
            // vertices.
            v.position = corners[i];
            if (offset)
            {
                v.position.x += roundingOffset.x;
                v.position.y += roundingOffset.y;
            }
        }
        vbo->AddUIVertexQuad(m_CursorVerts);

        // The main screen's height applies unless the canvas targets a display with an index above
        // 0 that exists in the display list.
        int32_t screenHeight = Screen::get_height();
        if (UIModule::Canvas* canvas = m_TextComponent->GetCanvas(); FieldAlive(canvas))
        {
            const int32_t display = canvas->get_targetDisplay();
            if (display > 0 && Display::displays.Get() != nullptr && display < Display::displays->Length())
                screenHeight = (*Display::displays)[display]->get_renderingHeight();
        }
        // The vertical value is flipped to count from the other edge: a height of 1080 and a top
        // of 20 give 1060.
        if (EventSystems::InputSource* source = get_input())
            source->set_compositionCursorPos(Vector2{x, float(screenHeight) - top});
    }

    void InputField::GenerateHighlight(VertexHelper* vbo, Vector2 roundingOffset)
    {
        int32_t start = std::max(0, get_caretPositionInternal() - m_DrawStart);
        int32_t end = std::max(0, get_caretSelectPositionInternal() - m_DrawStart);
        if (start > end)
            std::swap(start, end);
        // From here end is inclusive: a selection from 2 to 5 covers characters 2, 3 and 4. If
        // both ends lie before the drawn part, end becomes -1 and the loop does not run.
        end -= 1;
        TextGenerator* generator = m_TextComponent->GetCachedTextGenerator();
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return;
        const float ppu = m_TextComponent->GetPixelsPerUnit();
        const Rect rect = m_TextComponent->GetRectTransform()->get_rect();
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        int32_t line = DetermineCharacterLine(start, generator);
        int32_t lineEnd = GetLineEndPosition(generator, line);
        UIVertex vert = FieldDefaultVertex(Color32::op_Implicit(m_SelectionColor));
        const int32_t count = characters->get_Count();
        for (int32_t c = start; c <= end && c < count; ++c)
        {
            // A quad is emitted only at a line's last character or the selection's last one. With
            // characters 3 to 11 selected and a line ending at 7, the quads cover 3 to 7 and 8 to
            // 11.
            if (c != lineEnd && c != end)
                continue;
            const TextRenderingModule::UICharInfo startInfo = characters->get_Item(start);
            const TextRenderingModule::UICharInfo endInfo = characters->get_Item(c);
            const TextRenderingModule::UILineInfo lineInfo = lines->get_Item(std::min(line, lines->get_Count() - 1));
            const float left = startInfo.cursorPos.x / ppu;
            const float top = lineInfo.topY / ppu;
            float right = (endInfo.cursorPos.x + endInfo.charWidth) / ppu;
            const float bottom = top - float(lineInfo.height) / ppu;
            // A right edge outside the rect on either side is moved to the rect's right border, so
            // that line is highlighted out to the border.
            if (right > rect.get_xMax() || right < rect.get_xMin())
                right = rect.get_xMax();
            // Indices in the helper are absolute, so the triangles count from the vertices already
            // present: the first quad uses 0 to 3, the second 4 to 7.
            const int32_t first = vbo->GetCurrentVertCount();
            const Vector3 corners[4] = {{left, bottom, 0.0f}, {right, bottom, 0.0f}, {right, top, 0.0f},
                {left, top, 0.0f}};
            for (const Vector3& corner : corners)
            {
                vert.position = Vector3{corner.x + roundingOffset.x, corner.y + roundingOffset.y, 0.0f};
                vbo->AddVert(vert);
            }
            vbo->AddTriangle(first, first + 1, first + 2);
            vbo->AddTriangle(first + 2, first + 3, first);
            start = c + 1;
            ++line;
            lineEnd = GetLineEndPosition(generator, line);
        }
    }

    // ---- layout answers -----------------------------------------------------------------------

    float InputField::GetPreferredWidth()
    {
        if (!FieldAlive(m_TextComponent.Get()))
            return 0.0f;
        // Measures the whole m_Text, not just the drawn part, and passes zero extents because no
        // width is given yet.
        const TextGenerationSettings settings = m_TextComponent->BuildGenerationSettings(Vector2::get_zero());
        return m_TextComponent->GetCachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) /
            m_TextComponent->GetPixelsPerUnit();
    }

    float InputField::GetPreferredHeight()
    {
        if (!FieldAlive(m_TextComponent.Get()))
            return 0.0f;
        // Height depends on how the text wraps, so the current rect width is passed in and must be
        // settled before this is asked.
        const Rect rect = m_TextComponent->GetRectTransform()->get_rect();
        const TextGenerationSettings settings = m_TextComponent->BuildGenerationSettings(Vector2{rect.width, 0.0f});
        return m_TextComponent->GetCachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) /
            m_TextComponent->GetPixelsPerUnit();
    }
}
