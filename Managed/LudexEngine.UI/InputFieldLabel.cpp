// The input field's label: events, the label text, the visible window and its lines, and hit testing.
#include "Managed/LudexEngine.UI/InputFieldInternal.h"

namespace LudexEngine::UI
{
    // ---- events and label ---------------------------------------------------------------------

    void InputField::SendOnValueChanged()
    {
        // The profiler marker is added whether or not there is an event object to invoke.
        UIModule::UISystemProfilerApi::AddMarker(ostrel::NewString("InputField.value"), this);
        if (m_OnValueChanged.Get() != nullptr)
            m_OnValueChanged->Invoke(m_Text);
    }

    void InputField::SendOnEndEdit()
    {
        UIModule::UISystemProfilerApi::AddMarker(ostrel::NewString("InputField.onEndEdit"), this);
        if (m_OnEndEdit.Get() != nullptr)
            m_OnEndEdit->Invoke(m_Text);
    }

    // Rebuilds what the label shows: text plus pending composition, masked for passwords, laid out
    // by the field's own generator and cut to the window around the caret. m_Text itself is not
    // changed. Without a live label and font it does nothing.
    void InputField::UpdateLabel()
    {
        if (!FieldAlive(m_TextComponent.Get()) || !FieldAlive(m_TextComponent->GetFont()) || m_PreventFontCallback)
            return;
        // Held until the end so that a nested call, such as one set off by changing the label's
        // text, returns at the top and doesn't recurse. Each way out after this line has to clear
        // it.
        m_PreventFontCallback = true;
        const std::u16string text = TextChars();
        const std::u16string composition = StringUnits(get_compositionString());
        std::u16string full;
        if (!composition.empty())
        {
            // The unfinished composition is shown at the caret but not stored. Text abcd with the
            // caret at 2 and composition xy shows abxycd.
            const size_t at = size_t(ClampPos(m_CaretPosition));
            full = text.substr(0, at) + composition + text.substr(at);
        }
        else
            full = text;
        std::u16string processed = full;
        // One mask character per text unit keeps the length the same, so caret and window
        // positions fit the masked string as well.
        if (m_InputType == InputType::Password)
            processed.assign(full.size(), m_AsteriskChar);
        // A pending composition counts as text here and hides the placeholder before anything has
        // been stored.
        if (FieldAlive(m_Placeholder.Get()))
            m_Placeholder->set_enabled(full.empty());
        // Without input the window starts from the whole text, so scrolling from the last edit is
        // not kept.
        if (!m_AllowInput)
        {
            m_DrawStart = 0;
            m_DrawEnd = m_Text->length;
        }
        if (!full.empty())
        {
            const Rect rect = m_TextComponent->GetRectTransform()->get_rect();
            TextGenerationSettings settings = m_TextComponent->BuildGenerationSettings(
                Vector2{rect.width, rect.height});
            // Characters outside the rectangle need layout records too, because the window is
            // worked out from the widths and lines of text that may not be visible yet.
            settings.generateOutOfBounds = true;
            get_cachedInputTextGenerator()->PopulateWithErrors(UnitsString(processed), settings, get_gameObject());
            // Has to follow the populate call, since it reads lines and characters from that
            // generator. The selecting end is used, so the window follows a growing selection.
            SetDrawRangeToContainCaretPosition(get_caretSelectPositionInternal());
            const int32_t length = int32_t(processed.size());
            // The window may lie outside the string. Start is held within the length and end at or
            // after start, so substr doesn't throw and the count can't go negative.
            const int32_t start = std::clamp(m_DrawStart, 0, length);
            const int32_t end = std::clamp(m_DrawEnd, start, length);
            processed = processed.substr(size_t(start), size_t(end - start));
            SetCaretVisible();
        }
        // The label receives only the window, so its own generator counts from m_DrawStart. The
        // field's cached generator counts from the start of the whole displayed text.
        m_TextComponent->SetText(UnitsString(processed));
        MarkGeometryAsDirty();
        m_PreventFontCallback = false;
    }

    void InputField::MarkGeometryAsDirty()
    {
        CanvasUpdateRegistry::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
    }

    TextGenerator* InputField::get_cachedInputTextGenerator()
    {
        if (m_InputTextCache.Get() == nullptr)
            m_InputTextCache = ostrel::New<TextGenerator>();
        return m_InputTextCache;
    }

    Mesh* InputField::get_mesh()
    {
        // The alive test, not just a null test, makes a new mesh if the old one has been
        // destroyed.
        if (!FieldAlive(m_Mesh.Get()))
            m_Mesh = ostrel::New<Mesh>();
        return m_Mesh;
    }

    // ---- visible window and lines -------------------------------------------------------------

    void InputField::SetDrawRangeToContainCaretPosition(int32_t caretPos)
    {
        TextGenerator* generator = m_InputTextCache;
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return;
        const Rect extentsRect = generator->get_rectExtents();
        const Vector2 extents{extentsRect.width, extentsRect.height};
        if (!get_multiLine())
        {
            List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
            const int32_t records = characters->get_Count();
            // Positions without a layout record count as zero width, so the loops below may ask
            // for one without a range check of their own.
            auto widthOf = [&](int32_t i) { return i >= 0 && i < records ? characters->get_Item(i).charWidth : 0.0f; };
            const int32_t visible = generator->get_characterCountVisible();
            if (m_DrawEnd > visible)
                m_DrawEnd = visible;
            float width = 0.0f;
            // The position is past the window, or at the right edge of one that is already
            // scrolled. The window is then built backwards from the position.
            if (caretPos > m_DrawEnd || (caretPos == m_DrawEnd && m_DrawStart > 0))
            {
                m_DrawEnd = caretPos;
                // With characters 10 wide, a rectangle of 50 and the position at 7, the loop takes
                // characters 6 down to 2 for a width of 50 and stops at 1. The increment after it
                // makes the start 2, so the window is 2 to 7.
                for (m_DrawStart = m_DrawEnd - 1; m_DrawStart >= 0; --m_DrawStart)
                {
                    if (width + widthOf(m_DrawStart) > extents.x)
                        break;
                    width += widthOf(m_DrawStart);
                }
                ++m_DrawStart;
            }
            else
            {
                // The start moves left only if the position lies before it. The end is thrown away
                // and filled again from the start, with width still at 0.
                if (caretPos < m_DrawStart)
                    m_DrawStart = caretPos;
                m_DrawEnd = m_DrawStart;
            }
            // Fills the room that is left on the right. After the backwards walk, width already
            // holds what was taken, so both parts together stay within the rectangle.
            while (m_DrawEnd < visible)
            {
                width += widthOf(m_DrawEnd);
                if (width > extents.x)
                    break;
                ++m_DrawEnd;
            }
            return;
        }
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t lineCount = lines->get_Count();
        // Y grows upwards, so a line's bottom is its top minus its height. The last line gets its
        // leading added back, so the space below it doesn't count against the rectangle.
        auto bottomOf = [&](int32_t line) {
            const TextRenderingModule::UILineInfo info = lines->get_Item(line);
            float bottom = info.topY - float(info.height);
            if (line == lineCount - 1)
                bottom += info.leading;
            return bottom;
        };
        const int32_t caretLine = DetermineCharacterLine(caretPos, generator);
        float bottom = 0.0f;
        int32_t startLine = 0;
        // Past the end of the window, the position's line becomes the last visible one and the
        // loop at the end adds lines above it.
        if (caretPos > m_DrawEnd)
        {
            m_DrawEnd = GetLineEndPosition(generator, caretLine);
            bottom = bottomOf(caretLine);
            startLine = caretLine;
        }
        else
        {
            if (caretPos < m_DrawStart)
                m_DrawStart = GetLineStartPosition(generator, caretLine);
            // Otherwise the window keeps its first line, or takes the position's line if that is
            // above it, and grows downwards until the next line would not fit.
            startLine = DetermineCharacterLine(m_DrawStart, generator);
            int32_t endLine = startLine;
            const float top = lines->get_Item(startLine).topY;
            bottom = bottomOf(startLine);
            while (endLine + 1 < lineCount)
            {
                bottom = bottomOf(endLine + 1);
                if (top - bottom > extents.y)
                    break;
                ++endLine;
            }
            m_DrawEnd = GetLineEndPosition(generator, endLine);
        }
        while (startLine > 0 && lines->get_Item(startLine - 1).topY - bottom <= extents.y)
            --startLine;
        m_DrawStart = GetLineStartPosition(generator, startLine);
    }

    int32_t InputField::DetermineCharacterLine(int32_t charPos, TextGenerator* generator)
    {
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t lineCount = lines->get_Count();
        for (int32_t i = 0; i < lineCount - 1; ++i)
            if (lines->get_Item(i + 1).startCharIdx > charPos)
                return i;
        return lineCount - 1;
    }

    int32_t InputField::GetLineStartPosition(TextGenerator* generator, int32_t line)
    {
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t lineCount = lines->get_Count();
        if (lineCount <= 0)
            return 0;
        // A line number out of range is moved to the nearest line.
        return lines->get_Item(std::clamp(line, 0, lineCount - 1)).startCharIdx;
    }

    int32_t InputField::GetLineEndPosition(TextGenerator* generator, int32_t line)
    {
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        line = std::max(line, 0);
        if (line + 1 < lines->get_Count())
            return lines->get_Item(line + 1).startCharIdx - 1;
        return generator->get_characterCountVisible();
    }

    // Gives the position one line up at about the same x. On the first line, or with no layout,
    // goToFirstChar chooses between the start of the text and staying put.
    int32_t InputField::LineUpCharacterPosition(int32_t originalPos, bool goToFirstChar)
    {
        TextGenerator* generator = m_InputTextCache;
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return goToFirstChar ? 0 : originalPos;
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        if (originalPos < 0 || originalPos >= characters->get_Count())
            return 0;
        const float originX = characters->get_Item(originalPos).cursorPos.x;
        const int32_t line = DetermineCharacterLine(originalPos, generator);
        if (line <= 0)
            return goToFirstChar ? 0 : originalPos;
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t endCharIdx = lines->get_Item(line).startCharIdx - 1;
        // Takes the first character at or right of the old x. With origin 30 and cursors at 0, 12,
        // 24 and 36 that is the fourth. If the line above is shorter, the result is its end.
        for (int32_t i = lines->get_Item(line - 1).startCharIdx; i < endCharIdx; ++i)
            if (characters->get_Item(i).cursorPos.x >= originX)
                return i;
        return endCharIdx;
    }

    // The counterpart of LineUpCharacterPosition. Here a position at or past the visible count
    // gives the end of the text, and on the last line goToLastChar decides whether to jump there
    // or stay.
    int32_t InputField::LineDownCharacterPosition(int32_t originalPos, bool goToLastChar)
    {
        TextGenerator* generator = m_InputTextCache;
        if (generator == nullptr || generator->get_lineCount() <= 0)
            return goToLastChar ? m_Text->length : originalPos;
        if (originalPos < 0 || originalPos >= generator->get_characterCountVisible())
            return m_Text->length;
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        const float originX = characters->get_Item(originalPos).cursorPos.x;
        const int32_t line = DetermineCharacterLine(originalPos, generator);
        if (line + 1 >= generator->get_lineCount())
            return goToLastChar ? m_Text->length : originalPos;
        const int32_t endCharIdx = GetLineEndPosition(generator, line + 1);
        for (int32_t i = generator->get_lines()->get_Item(line + 1).startCharIdx; i < endCharIdx; ++i)
            if (characters->get_Item(i).cursorPos.x >= originX)
                return i;
        return endCharIdx;
    }

    // ---- hit testing --------------------------------------------------------------------------

    Vector2 InputField::ScreenToLocal(Vector2 screen)
    {
        if (!FieldAlive(m_TextComponent.Get()))
            return screen;
        UIModule::Canvas* canvas = m_TextComponent->GetCanvas();
        if (!FieldAlive(canvas))
            return screen;
        Transform* textTransform = m_TextComponent->get_transform();
        Vector3 local{0.0f, 0.0f, 0.0f};
        // On an overlay canvas, screen coordinates can be used directly as world coordinates.
        // Otherwise a camera ray is cut with the plane of the text. With no live camera the result
        // stays at the origin.
        if (canvas->get_renderMode() == UIModule::RenderMode::ScreenSpaceOverlay)
            local = textTransform->InverseTransformPoint(Vector3{screen.x, screen.y, 0.0f});
        else if (Camera* camera = canvas->get_worldCamera(); FieldAlive(camera))
        {
            const Ray ray = camera->ScreenPointToRay(Vector3{screen.x, screen.y, 0.0f});
            Plane plane{};
            plane._ctor(textTransform->get_forward(), textTransform->get_position());
            float distance = 0.0f;
            plane.Raycast(ray, distance);
            local = textTransform->InverseTransformPoint(ray.GetPoint(distance));
        }
        return Vector2{local.x, local.y};
    }

    // Gives the caret position nearest to a point in the label's space, counted within the text
    // the label shows. Callers add m_DrawStart to get a position in the whole text. Points above
    // the lines give 0, points below them the visible count.
    int32_t InputField::GetCharacterIndexFromPosition(Vector2 pos)
    {
        if (!FieldAlive(m_TextComponent.Get()))
            return 0;
        TextGenerator* generator = m_TextComponent->GetCachedTextGenerator();
        const int32_t lineCount = generator->get_lineCount();
        if (lineCount == 0)
            return 0;
        const int32_t line = GetUnclampedCharacterLineFromPosition(pos, generator);
        if (line < 0)
            return 0;
        const int32_t visible = generator->get_characterCountVisible();
        if (line >= lineCount)
            return visible;
        const float ppu = m_TextComponent->GetPixelsPerUnit();
        List<TextRenderingModule::UICharInfo>* characters = generator->get_characters();
        const int32_t endCharIndex = GetLineEndPosition(generator, line);
        for (int32_t i = generator->get_lines()->get_Item(line).startCharIdx; i < endCharIndex && i < visible; ++i)
        {
            const TextRenderingModule::UICharInfo info = characters->get_Item(i);
            // Layout records are in pixels and the point is in local units, so both x and width
            // are divided by the pixels per unit.
            const float x = info.cursorPos.x / ppu;
            const float w = info.charWidth / ppu;
            // True while the point is nearer to the left edge than to the right one. For x 10 and
            // width 8, a point at 13 gives this character, while 15 goes on to the next.
            if (pos.x - x < x + w - pos.x)
                return i;
        }
        return endCharIndex;
    }

    // The result may lie outside the lines: -1 above the first one and the line count below the
    // last one. The caller has to test for both before it uses the result as an index.
    int32_t InputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator)
    {
        if (!get_multiLine())
            return 0;
        const float y = pos.y * m_TextComponent->GetPixelsPerUnit();
        float lastBottom = 0.0f;
        List<TextRenderingModule::UILineInfo>* lines = generator->get_lines();
        const int32_t lineCount = lines->get_Count();
        for (int32_t i = 0; i < lineCount; ++i)
        {
            const TextRenderingModule::UILineInfo info = lines->get_Item(i);
            const float top = info.topY;
            const float bottom = top - float(info.height);
            if (y > top)
                return y > top - 0.5f * (top - lastBottom) ? i - 1 : i;
            if (y > bottom)
                return i;
            lastBottom = bottom;
        }
        return lineCount;
    }
}
