// Underline, strikethrough and highlight of a text mesh: runs of styled characters tracked by the second
// pass, each drawn into the first mesh buffer after the glyph quads of the first material.
#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace Fontrix
{
    using LudexEngine::Vector3;

    namespace
    {
        // Turns the style bits of laid-out characters into underline, strikethrough and highlight
        // geometry. TrackDecorations takes one record index at a time and hands it to three
        // trackers, which open, extend or close their run in the shared FNX_DecorationRuns.
        // Closing a run emits its vertices at runs.vertexIndex and moves that index on, so the
        // three kinds form one sequence in mesh buffer 0. Records must arrive in ascending order,
        // because a run whose style has just stopped is closed at record i - 1. The buffer helpers
        // make room before the writes and cut the slack afterwards.
        Vector3 Shifted(Vector3 v, float dx, float dy)
        {
            return Vector3{v.x + dx, v.y + dy, v.z};
        }
    }

    // Sizes are passed on in quads of four vertices, so vertexEnd should be a multiple of four:
    // 412 asks for 103 quads, but 414 would ask for 103 as well and fall short.
    bool FNX_Text::ReserveFirstBuffer(int32_t vertexEnd, bool grow)
    {
        FNX_MeshInfo& mesh = (*m_textInfo->meshInfo)[0];
        const int64_t held = mesh.vertices.Get() != nullptr ? mesh.vertices->Length() : 0;
        // With 400 vertices held and 412 needed, growing asks for max(103, 100 + 50) = 150 quads,
        // or 600 vertices, which leaves room for further runs of 12.
        if (held >= vertexEnd)
            return true;
        // Half as much again as held: decorations appended one by one reallocate a few times, not each time;
        // the second pass trims the buffer back to the decorations' end.
        mesh.ResizeBuffers(int32_t(grow ? std::max<int64_t>(vertexEnd / 4, held / 4 + held / 8) : vertexEnd / 4));
        // The array is looked up again because the resize may have replaced it. False tells the
        // caller to write nothing.
        return mesh.vertices.Get() != nullptr && mesh.vertices->Length() >= vertexEnd;
    }

    int32_t FNX_Text::FirstBufferLength()
    {
        const FNX_MeshInfo& mesh = (*m_textInfo->meshInfo)[0];
        return mesh.vertices.Get() != nullptr ? int32_t(mesh.vertices->Length()) : 0;
    }

    void FNX_Text::TrimFirstBuffer(int32_t heldBefore, int32_t vertexEnd)
    {
        // The buffer is not cut below the length it had before the decorations. With 400 held
        // before and an end at 412, a buffer of 600 shrinks to 412; with an end at 380 it shrinks
        // to 400.
        const int32_t end = std::max(heldBefore, vertexEnd);
        if (FirstBufferLength() > end)
            (*m_textInfo->meshInfo)[0].ResizeBuffers(end / 4);
    }

    bool FNX_Text::DecorationShown(int32_t i)
    {
        // Page numbers in the records count from 0 while m_pageToDisplay counts from 1, hence the
        // + 1. The page matters in overflow mode 5 alone.
        const FNX_CharacterInfo& r = (*m_textInfo->characterInfo)[i];
        return !(i > m_maxVisibleCharacters || r.lineNumber > m_maxVisibleLines ||
            (m_overflowMode == 5 && r.pageNumber + 1 != m_pageToDisplay));
    }

    void FNX_Text::TrackDecorations(FNX_DecorationRuns& runs, int32_t i)
    {
        // A scope guard: the flag is cleared on leaving the method, even when a tracker throws.
        struct Drawing
        {
            bool& flag;
            ~Drawing() { flag = false; }
        } drawing{m_drawingDecorations};
        // AppendLineDecorationImpl passes this flag to ReserveFirstBuffer as its grow argument, so
        // runs tracked here enlarge the buffer with slack, while a call made with the flag down
        // asks for the exact size.
        m_drawingDecorations = true;
        TrackUnderline(runs, i);
        TrackStrikethrough(runs, i);
        TrackHighlight(runs, i);
    }

    namespace
    {
        // A run may begin at a shown record up to the line's last visible character, never at a line
        // break, nor at a separator that is the line's last visible character.
        bool RunMayBegin(const FNX_CharacterInfo& r, const FNX_LineInfo& line, int32_t i, bool shown)
        {
            // Refusing records past the last visible character keeps a run that was closed there
            // from opening again on the line's trailing spaces.
            const int32_t c = r.character;
            return shown && i <= line.lastVisibleCharacterIndex && c != 10 && c != 13 &&
                !(i == line.lastVisibleCharacterIndex && FNX_IsSeparator(c));
        }
    }

    void FNX_Text::TrackUnderline(FNX_DecorationRuns& runs, int32_t i)
    {
        // Scale, SDF scale and baseline are gathered from the styled records before the run opens,
        // so the start point can use them at once. The line is drawn when the run ends, since a
        // later, larger character may still push it down.
        const FNX_CharacterInfo& r = (*m_textInfo->characterInfo)[i];
        const FNX_LineInfo& line = (*m_textInfo->lineInfo)[r.lineNumber];
        const int32_t c = r.character;
        // The style ended on the previous record, so the run closes there and this record adds
        // nothing to it.
        if ((r.style & 4) == 0)
        {
            if (runs.underline)
                EndUnderline(runs, i - 1);
            return;
        }
        const bool shown = DecorationShown(i);
        // Breakable characters such as spaces do not influence the thickness or the height of the
        // line.
        if (!FNX_IsBreakable(c))
        {
            runs.underlineMaxScale = std::max(runs.underlineMaxScale, r.scale);
            runs.underlineMaxSdf = std::max(runs.underlineMaxSdf, std::abs(runs.latestSdfScale));
            // A new page has its own vertical position, so the minimum starts over instead of
            // keeping the previous page's value. 32767 is the "nothing gathered yet" value here,
            // above the baselines expected.
            if (r.pageNumber != runs.underlineLastPage)
                runs.underlineBaseline = 32767.0f;
            // The lowest position wins, computed with the largest scale so far. With baseline 0
            // and an offset of -10, scales 1 and then 2 give -10 and then -20, and the whole run
            // is drawn at -20.
            runs.underlineBaseline = std::min(runs.underlineBaseline,
                r.baseLine + runs.underlineMaxScale * m_fontAsset->m_faceInfo.underlineOffset);
            runs.underlineLastPage = r.pageNumber;
        }
        if (!runs.underline && RunMayBegin(r, line, i, shown))
        {
            runs.underline = true;
            runs.underlineStartScale = r.scale;
            // A maximum of 0 means nothing has been gathered, as when the run opens on a breakable
            // character; this record's own scale is taken so that the line does not get zero
            // thickness.
            if (runs.underlineMaxScale == 0.0f)
            {
                runs.underlineMaxScale = runs.underlineStartScale;
                runs.underlineMaxSdf = runs.latestSdfScale;
            }
            runs.underlineStart = Vector3{r.bottomLeft.x, runs.underlineBaseline, 0.0f};
            runs.underlineColor = r.underlineColor;
        }
        if (!runs.underline)
            return;
        // The order of these cases matters. The end of the line is tested first, so trailing
        // spaces stay bare; a hidden record then ends the run one record earlier; last comes a
        // colour change in the next record, which ends the run here so that the next record can
        // open one in its own colour. The bound on i protects the read of record i + 1.
        if (m_characterCount == 1)
            EndUnderline(runs, i);
        else if (i == line.lastCharacterIndex || i >= line.lastVisibleCharacterIndex)
            EndUnderline(runs, FNX_IsBreakable(c) ? line.lastVisibleCharacterIndex : i);
        else if (!shown)
            EndUnderline(runs, i - 1);
        else if (i < m_characterCount - 1 &&
            !FNX_Color32Equal((*m_textInfo->characterInfo)[i + 1].underlineColor, runs.underlineColor))
            EndUnderline(runs, i);
    }

    void FNX_Text::EndUnderline(FNX_DecorationRuns& runs, int32_t k)
    {
        // A negative k draws nothing, but the gathered values are still reset, since the next run
        // relies on finding 0, 0 and 32767 there.
        runs.underline = false;
        if (k >= 0)
        {
            const FNX_CharacterInfo& end = (*m_textInfo->characterInfo)[k];
            AppendLineDecoration(runs.underlineStart, Vector3{end.topRight.x, runs.underlineBaseline, 0.0f},
                &runs.vertexIndex, runs.underlineStartScale, end.scale, runs.underlineMaxScale, runs.underlineMaxSdf,
                runs.underlineColor);
        }
        runs.underlineMaxScale = 0.0f;
        runs.underlineMaxSdf = 0.0f;
        runs.underlineBaseline = 32767.0f;
    }

    void FNX_Text::TrackStrikethrough(FNX_DecorationRuns& runs, int32_t i)
    {
        // Unlike an underline, a strikethrough keeps the height and scale of its first record, so
        // a change of point size, baseline or font has to end it. Colour is not compared: the run
        // keeps the colour it began with.
        auto* records = m_textInfo->characterInfo.Get();
        const FNX_CharacterInfo& r = (*records)[i];
        const FNX_LineInfo& line = (*m_textInfo->lineInfo)[r.lineNumber];
        const int32_t c = r.character;
        if ((r.style & 64) == 0)
        {
            if (runs.strikethrough)
                EndStrikethrough(runs, i - 1);
            return;
        }
        const bool shown = DecorationShown(i);
        if (!runs.strikethrough && RunMayBegin(r, line, i, shown))
        {
            const float offset = r.fontAsset->m_faceInfo.strikethroughOffset;
            runs.strikethrough = true;
            runs.strikethroughPointSize = r.pointSize;
            runs.strikethroughScale = r.scale;
            runs.strikethroughStart = Vector3{r.bottomLeft.x, r.baseLine + offset * r.scale, 0.0f};
            runs.strikethroughColor = r.strikethroughColor;
            runs.strikethroughBaseline = r.baseLine;
        }
        if (!runs.strikethrough)
            return;
        // Used as the upper limit for the run's end, so that a change noticed on trailing
        // characters does not stretch the line beyond the last visible one.
        const int32_t lastVisible = line.lastVisibleCharacterIndex;
        if (m_characterCount == 1)
            EndStrikethrough(runs, i);
        else if (i == line.lastCharacterIndex)
            EndStrikethrough(runs, FNX_IsBreakable(c) ? lastVisible : i);
        else if (i < m_characterCount - 1 &&
            ((*records)[i + 1].pointSize != runs.strikethroughPointSize ||
                !FNX_MathUtilities::Approximately((*records)[i + 1].baseLine + runs.offsetY,
                    runs.strikethroughBaseline)))
            EndStrikethrough(runs, i > lastVisible ? lastVisible : i);
        else if (i < m_characterCount - 1 && (*records)[i + 1].fontAsset.Get() != nullptr &&
            r.fontAsset.Get() != nullptr &&
            (*records)[i + 1].fontAsset->GetInstanceID() != r.fontAsset->GetInstanceID())
            EndStrikethrough(runs, i);
        else if (!shown)
            EndStrikethrough(runs, i - 1);
    }

    void FNX_Text::EndStrikethrough(FNX_DecorationRuns& runs, int32_t k)
    {
        runs.strikethrough = false;
        if (k < 0)
            return;
        const FNX_CharacterInfo& end = (*m_textInfo->characterInfo)[k];
        // The end height uses the end record's baseline and font offset but the run's scale.
        // AppendLineDecorationImpl then levels both ends to the lower of the two heights.
        const float offset = end.fontAsset.Get() != nullptr ? end.fontAsset->m_faceInfo.strikethroughOffset : 0.0f;
        const float scale = runs.strikethroughScale;
        AppendLineDecoration(runs.strikethroughStart, Vector3{end.topRight.x, end.baseLine + offset * scale, 0.0f},
            &runs.vertexIndex, scale, scale, scale, runs.latestSdfScale, runs.strikethroughColor);
    }

    void FNX_Text::TrackHighlight(FNX_DecorationRuns& runs, int32_t i)
    {
        const FNX_CharacterInfo& r = (*m_textInfo->characterInfo)[i];
        const FNX_LineInfo& line = (*m_textInfo->lineInfo)[r.lineNumber];
        // The box already reaches the previous record, so it is drawn as it stands; no end index
        // is needed, unlike for the two line decorations.
        if ((r.style & 512) == 0)
        {
            if (runs.highlight)
            {
                DrawHighlightQuad(&runs.vertexIndex, runs.highlightStart, runs.highlightEnd, runs.highlightColor);
                runs.highlight = false;
            }
            return;
        }
        const bool shown = DecorationShown(i);
        if (!runs.highlight && RunMayBegin(r, line, i, shown))
        {
            runs.highlight = true;
            // The corners start inside out, so the first minimum and maximum take over the first
            // record's edges whatever they are.
            runs.highlightStart = Vector3{2147483648.0f, 2147483648.0f, 0.0f};
            runs.highlightEnd = Vector3{-2147483648.0f, -2147483648.0f, 0.0f};
            runs.highlightColor = r.highlightColor;
        }
        if (!runs.highlight)
            return;
        Vector3& start = runs.highlightStart;
        Vector3& end = runs.highlightEnd;
        // With the same colour the box simply grows to enclose the record, from descender to
        // ascender, and so covers characters of different heights.
        if (FNX_Color32Equal(r.highlightColor, runs.highlightColor))
        {
            start.x = std::min(start.x, r.bottomLeft.x);
            start.y = std::min(start.y, r.descender);
            end.x = std::max(end.x, r.topRight.x);
            end.y = std::max(end.y, r.ascender);
        }
        else
        {
            // Adjacent boxes meet halfway between the last edge and the next character.
            end.x = (end.x + r.bottomLeft.x) * 0.5f;
            start.y = std::min(start.y, r.descender);
            end.y = std::max(end.y, r.ascender);
            DrawHighlightQuad(&runs.vertexIndex, start, end, runs.highlightColor);
            // The new box starts at the shared edge: with the old edge at 10 and this character's
            // left at 12, both boxes meet at 11. Its start.y holds the old top and its end.y this
            // descender for now; the minimum and maximum taken at the following records of the
            // same colour put them in order.
            start = end;
            end = Vector3{r.topRight.x, r.descender, 0.0f};
            runs.highlightColor = r.highlightColor;
        }
        // Closing at the last visible character gives each line a box of its own, rather than one
        // box spanning several lines.
        if (m_characterCount == 1 || i == line.lastCharacterIndex || i >= line.lastVisibleCharacterIndex || !shown)
        {
            DrawHighlightQuad(&runs.vertexIndex, start, end, runs.highlightColor);
            runs.highlight = false;
        }
    }

    void FNX_Text::AppendLineDecorationImpl(Vector3 start, Vector3 end, int32_t* index, float startScale,
        float endScale, float maxScale, float sdfScale, Color32 color)
    {
        // Without the underline glyph there is nothing to stretch, so the call leaves *index
        // unchanged and the buffer untouched. The warning is also given when there are no settings
        // to silence it.
        if (m_underlineCharacter.Get() == nullptr || m_underlineCharacter->m_glyph.Get() == nullptr)
        {
            FNX_Settings* settings = FNX_Settings::GetSettings();
            if (settings == nullptr || !settings->m_missingCharacterWarningsOff)
                LudexEngine::Debug::LogWarning(
                    ostrel::NewString(
                        ("Unable to draw an underline or strikethrough for "
                         "text object " +
                            FNX_AsciiName(get_name()) + ": no underline character.")
                            .c_str()),
                    this);
            return;
        }
        FNX_MeshInfo& mesh = (*m_textInfo->meshInfo)[0];
        // A run takes 12 vertices, three quads: left cap, stretched middle and right cap. The
        // arrays must be reached through mesh after the reservation, because a resize may replace
        // them.
        const int32_t i = *index;
        if (!ReserveFirstBuffer(i + 12, m_drawingDecorations))
            return;
        // Both ends take the lower height, which keeps the line horizontal.
        start.y = end.y = std::min(start.y, end.y);
        const LudexEngine::TextCore::Glyph* glyph = m_underlineCharacter->m_glyph;
        const float glyphWidth = glyph->metrics.width;
        // Each cap is half the glyph wide. With a glyph width of 8 and a scale of 0.5 a cap is 2
        // units; a run of 3 units is shorter than the glyph's 4, so its caps become 1.5 each and
        // the middle has no width.
        float segment = glyphWidth * 0.5f * maxScale;
        if (end.x - start.x < glyphWidth * maxScale)
            segment = (end.x - start.x) / 2.0f;
        const float thickness = m_fontAsset->m_faceInfo.underlineThickness;
        // The line hangs down from the given height by its thickness, and the padding on both
        // sides leaves room for the soft edge of the distance field.
        const float below = -(thickness + m_padding) * maxScale;
        const float above = m_padding * maxScale;
        Vector3 v[12];
        // Each quad runs bottom left, top left, top right, bottom right; neighbouring quads repeat
        // the two corners they share because their texture coordinates differ.
        v[0] = Shifted(start, 0.0f, below);
        v[1] = Shifted(start, 0.0f, above);
        v[2] = Shifted(v[1], segment, 0.0f);
        v[3] = Shifted(v[0], segment, 0.0f);
        v[4] = v[3];
        v[5] = v[2];
        v[6] = Shifted(end, -segment, above);
        v[7] = Shifted(end, -segment, below);
        v[8] = v[7];
        v[9] = v[6];
        v[10] = Shifted(end, 0.0f, above);
        v[11] = Shifted(end, 0.0f, below);

        const GlyphRect rect = glyph->glyphRect;
        const float w = float(m_fontAsset->m_atlasWidth), h = float(m_fontAsset->m_atlasHeight);
        const float p = m_padding;
        // The padding is scaled to each end's own size relative to the largest; a maximum of 0
        // gives 0 instead of a division by zero.
        const float startPadding = maxScale != 0.0f ? p * startScale / maxScale : 0.0f;
        const float endPadding = maxScale != 0.0f ? p * endScale / maxScale : 0.0f;
        const float x = float(rect.x), y = float(rect.y), width = float(rect.width), height = float(rect.height);
        const float uL = (x - startPadding) / w, vB = (y - p) / h, vT = (y + height + p) / h;
        // With x 100, width 20 and both paddings 5, the columns lie at 95, 105, 115 and 125 before
        // the division by the atlas width.
        const float uML = (x - startPadding + width / 2.0f) / w, uMR = (x + endPadding + width / 2.0f) / w;
        const float uR = (x + endPadding + width) / w;
        // The middle quad samples a sliver around one column, 0.4995 to 0.5005 for a uML of 0.5,
        // so stretching it does not distort the glyph.
        const Vector2 uv[12] = {{uL, vB}, {uL, vT}, {uML, vT}, {uML, vB}, {uML * 0.999f, vB}, {uML * 0.999f, vT},
            {uML * 1.001f, vT}, {uML * 1.001f, vB}, {uMR, vB}, {uMR, vT}, {uR, vT}, {uR, vB}};
        // A run of no length maps every vertex to its start rather than dividing by zero.
        const float length = end.x - start.x;
        auto fraction = [&](const Vector3& vertex) { return length != 0.0f ? (vertex.x - start.x) / length : 0.0f; };
        // The second texture set measures along the whole run, from 0 at its start to 1 at its
        // end, so the three quads continue one another without a jump.
        const float f[12] = {0.0f, 0.0f, fraction(v[2]), fraction(v[2]), fraction(v[4]), fraction(v[4]), fraction(v[6]),
            fraction(v[6]), fraction(v[8]), fraction(v[8]), 1.0f, 1.0f};
        const float top[12] = {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};
        // A decoration is never more opaque than the text: a colour alpha of 200 with a font alpha
        // of 128 gives 128.
        color.a = std::min(color.a, m_fontColor32.a);
        for (int32_t k = 0; k < 12; ++k)
        {
            (*mesh.vertices)[i + k] = v[k];
            (*mesh.uv0)[i + k] = uv[k];
            (*mesh.uv2)[i + k] = Vector2{PackUV(f[k], top[k]), std::abs(sdfScale)};
            (*mesh.colors)[i + k] = color;
        }
        *index = i + 12;
    }
}
