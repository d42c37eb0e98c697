/*
 * Holds the settings and shared state of a text component and turns each change into a request for
 * work instead of rebuilding on the spot. A setter stores its value, raises m_propertiesChanged
 * and, where needed, m_sizeRecalcRequired or m_parseRequired, then marks vertices, layout or
 * material dirty so that a later pass redoes only what is stale. Virtual hooks such as
 * ApplyFontAsset and ComputeMarginSize let a derived class react; those without arguments run
 * after the field is stored, since they can find the new value only on the object. Once characters
 * are laid out, m_textInfo is the shared record that the bounds and line-shift code works on. The
 * closing block describes the types to the runtime and has to stay in step with the class.
 */
#include "Managed/Fontrix/FontrixText.h"

#include "Managed/Fontrix/FontrixSpriteAnimator.h"

#include "Managed/Fontrix/FontrixLayout.h"

#include <algorithm>
#include <cmath>

namespace Fontrix
{
    namespace
    {
        using LudexEngine::Object;

        // Uses the engine's equality operator instead of comparing addresses, so the setters for
        // fonts, materials and linked texts follow the engine's own idea of when two references
        // are the same object.
        bool Same(Object* a, Object* b)
        {
            return Object::op_Equality(a, b);
        }
        // Exact comparison of the four integer channels, alpha included, so a change of
        // transparency alone still counts as a new color.
        bool SameColor32(Color32 a, Color32 b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }
    }

    // Gives every field that needs a nonzero start its default and allocates the per-object
    // working buffers, so later code can index them without creating them first. Serialized fields
    // set here are starting values that saved data may replace.
    void FNX_Text::_ctor()
    {
        m_fontColor = Color{1, 1, 1, 1};
        // Reads m_fontColor four times, so it has to follow the line that makes the font color
        // white; before that the corners would be copied from a color not yet set.
        m_vertexGradient = FNX_VertexGradient{m_fontColor, m_fontColor, m_fontColor, m_fontColor};
        m_fontColor32 = m_underlineColor = m_strikethroughColor = m_highlightColor = s_white32;
        m_faceColor = s_white32;
        m_outlineColor = Color32{0, 0, 0, 255};
        m_fontSize = m_fontSizeBase = 36.0f;
        m_fontWeight = 400;
        m_alignment = 257;
        m_wrapRatio = 0.4f;
        m_firstOverflowCharacterIndex = -1;
        m_richText = m_parseEscapes = true;
        m_ignoreVisibility = true;
        m_renderMode = 255;
        m_shrinkBuffers = true;
        // These limits are plain counts rather than switches: CharacterBounds compares character
        // and line numbers with them directly, so a text of a few hundred characters stays far
        // below the default.
        m_maxVisibleCharacters = m_maxVisibleWords = m_maxVisibleLines = 99999;
        m_maxLinesUseDescender = true;
        m_pageToDisplay = 1;
        m_flexibleHeight = m_flexibleWidth = -1.0f;
        m_preferredWidthDirty = m_preferredHeightDirty = true;
        m_formatBuffer = ostrel::Array<char16_t>::New(kFormatBufferLength);
        // Ten entries, one for each number of decimals from 0 to 9. Entry 0 is 0.5 and entry 2 is
        // 0.005: adding the latter to 1.237 gives 1.242, whose first two decimals are the rounded
        // 1.24.
        m_roundingTable = ostrel::Array<float>::New(10);
        // Half a unit of the last shown decimal rounds the shown digits.
        for (int32_t p = 0; p < 10; ++p)
            (*m_roundingTable)[p] = float(0.5 * std::pow(10.0, -p));
        m_materialReferences = ostrel::Array<FNX_MaterialReference>::New(32);
        m_materialReferenceLookup = ostrel::New<FNX_Lookup<int32_t>>();
        // One stack per kind of style that can nest, so closing an inner setting can return to the
        // outer one of the same kind without disturbing the others.
        m_materialReferenceStack = ostrel::New<FNX_TagStack<FNX_MaterialReference>>(16);
        m_styleStack = ostrel::New<FNX_TagStack<int32_t>>(16);
        m_sizeStack = ostrel::New<FNX_TagStack<float>>(16);
        m_weightStack = ostrel::New<FNX_TagStack<int32_t>>(8);
        m_alignmentStack = ostrel::New<FNX_TagStack<int32_t>>(16);
        m_baselineShiftStack = ostrel::New<FNX_TagStack<float>>(16);
        m_indentStack = ostrel::New<FNX_TagStack<float>>(16);
        m_colorStack = ostrel::New<FNX_TagStack<Color32>>(16);
        m_underlineColorStack = ostrel::New<FNX_TagStack<Color32>>(16);
        m_strikethroughColorStack = ostrel::New<FNX_TagStack<Color32>>(16);
        m_highlightColorStack = ostrel::New<FNX_TagStack<Color32>>(16);
        m_gradientStack = ostrel::New<FNX_TagStack<Ref<FNX_ColorGradient>>>(16);
        m_actionStack = ostrel::New<FNX_TagStack<int32_t>>(16);
        m_tagParameters = ostrel::Array<float>::New(16);
        m_tagBuffer = ostrel::Array<char16_t>::New(128);
        m_tagAttributes = ostrel::Array<FNX_TagAttribute>::New(8);
        m_fontScaleFactor = 1.0f;
        m_tagColor = m_spriteTint = s_white32;
        m_lineHeightOverride = k_largeNegativeFloat;
        m_tagWidth = -1.0f;
        // The running maximum starts at a huge negative and the running minimum at a huge positive
        // number, so the first real value replaces both whatever its sign. Starting at zero would
        // be wrong for a line lying wholly above or below zero.
        m_lineMaxAscender = k_largeNegativeFloat;
        m_lineMinDescender = k_largePositiveFloat;
        m_firstOverflowCharacterIndex = -1;
        // An inside-out box, with its minimum corner above its maximum, so the first point merged
        // into it sets both corners.
        m_textExtents = FNX_Extents{k_largePositiveVector2, k_largeNegativeVector2};
        m_characterMatrix = LudexEngine::Matrix4x4::get_identity();
        m_characterWidthAdjustments = ostrel::Array<float>::New(16);
        // Runs after the assignments above, the order in which C# runs field initialisers and base
        // constructors. Any code the base constructor reaches therefore finds these defaults and
        // allocated buffers instead of zeros and nulls.
        MaskableGraphic::_ctor();
    }

    // Records what has become stale without asking for a rebuild; callers must also mark vertices,
    // layout or material dirty. Pass size when measurements may change, and parse when the
    // character list must be produced again from the source.
    void FNX_Text::MarkChanged(bool size, bool parse)
    {
        m_propertiesChanged = true;
        // The flags are joined with OR, so a weaker change cannot cancel a stronger one still
        // waiting. After MarkChanged(true, false) and then MarkChanged(false, true), both size and
        // parse are pending.
        m_sizeRecalcRequired = m_sizeRecalcRequired || size;
        m_parseRequired = m_parseRequired || parse;
    }

    // For changes that can alter the size of the text as well as its look. Setters that affect
    // only the look call SetVerticesDirty alone and so spare the surrounding layout a pass.
    void FNX_Text::DirtyVerticesAndLayout()
    {
        SetVerticesDirty();
        SetLayoutDirty();
    }

    // Shared body for float settings that affect measurement but leave the parsed characters
    // valid. It takes the field by reference, so the comparison and the store act on the member
    // itself.
    void FNX_Text::SetLayoutFloat(float& field, float value)
    {
        // Exact comparison, so even a tiny change triggers a rebuild. A NaN is never equal to
        // itself, so assigning one gets past this check each time.
        if (field == value)
            return;
        field = value;
        MarkChanged(true, false);
        DirtyVerticesAndLayout();
    }

    // Shared body for integer settings that change where or how glyphs are drawn but not their
    // measured size: neither the size nor the parse flag is raised and layout is left alone.
    void FNX_Text::SetVertexInt(int32_t& field, int32_t value)
    {
        if (field == value)
            return;
        m_propertiesChanged = true;
        field = value;
        SetVerticesDirty();
    }

    // Replacing the string makes both the parsed characters and the measurements stale, so both
    // flags go up. Assigning text equal to the present text does nothing, which makes it cheap to
    // set the same label every frame.
    void FNX_Text::set_text(System::String* value)
    {
        if (System::String::op_Equality(m_text, value))
            return;
        m_text = value;
        // Records that the text now comes from this property. It is set only when the string
        // differs, so assigning an equal string leaves the current input source as it was.
        m_inputSource = int32_t(FNX_TextInputSource::Property);
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    void FNX_Text::set_rightToLeft(bool value)
    {
        if (m_rightToLeft == value)
            return;
        m_rightToLeft = value;
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // A new font brings other glyphs and metrics, so the text is parsed and measured again.
    // Assigning the current font returns early and does not run ApplyFontAsset.
    void FNX_Text::set_font(FNX_FontAsset* value)
    {
        if (Same(m_fontAsset, value))
            return;
        // Must come before ApplyFontAsset, which has no parameter and can learn of the new font
        // only through this field.
        m_fontAsset = value;
        ApplyFontAsset();
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // SetSharedMaterial is handed the value and is responsible for storing it; this method only
    // marks the results stale. Glyph metrics do not depend on the material, so parse is raised
    // without size and layout is not dirtied.
    void FNX_Text::set_fontSharedMaterial(Material* value)
    {
        if (Same(m_sharedMaterial, value))
            return;
        SetSharedMaterial(value);
        MarkChanged(false, true);
        SetVerticesDirty();
        SetMaterialDirty();
    }

    // Unlike the single-material setter this makes no comparison, so every call marks the text for
    // parsing and the material for an update, even with the same array.
    void FNX_Text::set_fontSharedMaterials(MaterialArray* value)
    {
        SetSharedMaterials(value);
        MarkChanged(false, true);
        SetVerticesDirty();
        SetMaterialDirty();
    }

    // Stores the given material directly instead of going through SetSharedMaterial, and so has to
    // refresh the padding itself.
    void FNX_Text::set_fontMaterial(Material* value)
    {
        // Instance IDs are read only when both sides exist, which keeps the calls off a null
        // pointer. A null value therefore skips the early return and is stored like any other
        // change.
        if (LudexEngine::Object::op_Implicit(m_sharedMaterial) && value != nullptr &&
            m_sharedMaterial->GetInstanceID() == value->GetInstanceID())
            return;
        m_sharedMaterial = value;
        // Has to follow the store: the hook takes no argument, so calling it earlier would give
        // the padding of the previous material.
        m_padding = ComputeMaterialPadding();
        MarkChanged(false, true);
        SetVerticesDirty();
        SetMaterialDirty();
    }

    // Color does not affect glyph choice or size, so only the vertices are rebuilt.
    void FNX_Text::set_color(Color value)
    {
        if (Color::op_Equality(m_fontColor, value))
            return;
        m_propertiesChanged = true;
        m_fontColor = value;
        SetVerticesDirty();
    }

    // Changes the alpha of m_fontColor in place and keeps red, green and blue. With color (1, 0,
    // 0, 1), setting 0.5 leaves (1, 0, 0, 0.5); set_color would need all four channels.
    void FNX_Text::set_alpha(float value)
    {
        if (m_fontColor.a == value)
            return;
        m_fontColor.a = value;
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    void FNX_Text::set_useVertexGradient(bool value)
    {
        if (m_useVertexGradient == value)
            return;
        m_propertiesChanged = true;
        m_useVertexGradient = value;
        SetVerticesDirty();
    }

    // Assigns without comparing the four corners, so each call costs a vertex rebuild even when
    // the gradient is the same.
    void FNX_Text::set_vertexGradient(FNX_VertexGradient value)
    {
        m_propertiesChanged = true;
        m_vertexGradient = value;
        SetVerticesDirty();
    }

    // Keeps only a reference to the preset; m_vertexGradient is not touched. Use
    // ApplyGradientPreset to copy the preset's colors into it.
    void FNX_Text::set_vertexGradientPreset(FNX_ColorGradient* value)
    {
        m_propertiesChanged = true;
        m_vertexGradientPreset = value;
        SetVerticesDirty();
    }

    // Sprites take up room in a line and are chosen while the text is parsed, so a new asset makes
    // both the characters and the measurements stale. There is no equality check.
    void FNX_Text::set_spriteAsset(FNX_SpriteAsset* value)
    {
        m_spriteAsset = value;
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // Copies the preset's corner colors once, so later edits to the preset do not reach this text
    // until it is applied again. With no preset the present gradient stays as it is.
    void FNX_Text::ApplyGradientPreset(FNX_ColorGradient* preset)
    {
        if (!LudexEngine::Object::op_Implicit(preset))
            return;
        m_vertexGradient = FNX_VertexGradient{preset->m_topLeft, preset->m_topRight, preset->m_bottomLeft,
            preset->m_bottomRight};
        SetVerticesDirty();
    }

    void FNX_Text::set_tintSprites(bool value)
    {
        if (m_tintSprites == value)
            return;
        m_tintSprites = value;
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    void FNX_Text::set_overrideColorTags(bool value)
    {
        if (m_overrideColorTags == value)
            return;
        m_propertiesChanged = true;
        m_overrideColorTags = value;
        SetVerticesDirty();
    }

    // A getter with a side effect: when there is a material its color overwrites m_faceColor, so
    // the result follows edits made to the material directly. Without a material the last cached
    // value is returned. The cache is also what set_faceColor compares against.
    Color32 FNX_Text::get_faceColor()
    {
        if (LudexEngine::Object::op_Implicit(m_sharedMaterial))
            m_faceColor = Color32::op_Implicit(m_sharedMaterial->GetColor(ostrel::NewString("_FaceColor")));
        return m_faceColor;
    }

    // Passes the color to the virtual hook, which gets it as an argument and so can run before the
    // cache is updated. Keep the final store, or the next call would be compared with an old
    // color.
    void FNX_Text::set_faceColor(Color32 value)
    {
        if (SameColor32(m_faceColor, value))
            return;
        ApplyFaceColor(value);
        m_propertiesChanged = true;
        m_faceColor = value;
        SetVerticesDirty();
        SetMaterialDirty();
    }

    // Refreshes the cache from the material in the same way as get_faceColor, converting the
    // material's float color to 8-bit channels on the way.
    Color32 FNX_Text::get_outlineColor()
    {
        if (LudexEngine::Object::op_Implicit(m_sharedMaterial))
            m_outlineColor = Color32::op_Implicit(m_sharedMaterial->GetColor(ostrel::NewString("_OutlineColor")));
        return m_outlineColor;
    }

    void FNX_Text::set_outlineColor(Color32 value)
    {
        if (SameColor32(m_outlineColor, value))
            return;
        ApplyOutlineColor(value);
        m_propertiesChanged = true;
        m_outlineColor = value;
        SetVerticesDirty();
    }

    // Prefers the width held by the material and falls back to the cached number when there is no
    // material. Reading it also updates the value that set_outlineWidth uses to detect a change.
    float FNX_Text::get_outlineWidth()
    {
        if (LudexEngine::Object::op_Implicit(m_sharedMaterial))
            m_outlineWidth = m_sharedMaterial->GetFloat(ostrel::NewString("_OutlineWidth"));
        return m_outlineWidth;
    }

    void FNX_Text::set_outlineWidth(float value)
    {
        if (m_outlineWidth == value)
            return;
        ApplyOutlineWidth(value);
        m_propertiesChanged = true;
        m_outlineWidth = value;
        SetVerticesDirty();
    }

    // The text itself is unchanged by a new size, so it is measured again but not parsed again.
    void FNX_Text::set_fontSize(float value)
    {
        if (m_fontSize == value)
            return;
        MarkChanged(true, false);
        m_fontSize = value;
        // While auto-sizing is on, m_fontSize is a fitted result, so the base size is left alone.
        // With a base of 36, setting 20 then gives a font size of 20 and a base still at 36; with
        // auto-sizing off both become 20.
        if (!m_autoSize)
            m_fontSizeBase = value;
        DirtyVerticesAndLayout();
    }

    void FNX_Text::set_fontWeight(int32_t value)
    {
        if (m_fontWeight == value)
            return;
        m_fontWeight = value;
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // Works out the scale in steps: 1 without a canvas, the canvas scale when no font is assigned,
    // and otherwise the ratio of the font size to the point size of the font in use.
    float FNX_Text::get_pixelsPerUnit()
    {
        LudexEngine::UIModule::Canvas* canvas = GetCanvas();
        if (!LudexEngine::Object::op_Implicit(canvas))
            return 1.0f;
        if (!LudexEngine::Object::op_Implicit(m_fontAsset))
            return canvas->get_scaleFactor();
        // A font may be assigned while the font in use has not been chosen yet; there is no point
        // size to divide by until then, so the neutral scale is returned.
        if (!LudexEngine::Object::op_Implicit(m_currentFontAsset))
            return 1.0f;
        const float pointSize = float(m_currentFontAsset->m_faceInfo.pointSize);
        // Keeps the division below from dividing by zero and the result from being zero or
        // negative.
        if (pointSize <= 0.0f || m_fontSize <= 0.0f)
            return 1.0f;
        // For example, text of size 36 in a font whose point size is 90 gives 0.4.
        return m_fontSize / pointSize;
    }

    void FNX_Text::set_autoSize(bool value)
    {
        if (m_autoSize == value)
            return;
        m_autoSize = value;
        DirtyVerticesAndLayout();
    }

    void FNX_Text::set_autoSizeMin(float value)
    {
        if (m_autoSizeMin == value)
            return;
        m_autoSizeMin = value;
        DirtyVerticesAndLayout();
    }

    void FNX_Text::set_autoSizeMax(float value)
    {
        if (m_autoSizeMax == value)
            return;
        m_autoSizeMax = value;
        DirtyVerticesAndLayout();
    }

    void FNX_Text::set_fontStyle(int32_t value)
    {
        if (m_fontStyle == value)
            return;
        m_fontStyle = value;
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // Alignment moves finished lines inside the rectangle without changing their size, so the
    // vertex-only path of SetVertexInt is enough.
    void FNX_Text::set_alignment(int32_t value)
    {
        SetVertexInt(m_alignment, value);
    }

    void FNX_Text::set_wordWrap(bool value)
    {
        if (m_wordWrap == value)
            return;
        m_wordWrap = value;
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // Overflow handling works on characters already parsed, so size is raised but parse is not, in
    // contrast to set_wordWrap.
    void FNX_Text::set_overflowMode(int32_t value)
    {
        if (m_overflowMode == value)
            return;
        m_overflowMode = value;
        MarkChanged(true, false);
        DirtyVerticesAndLayout();
    }

    // Makes another text the follower of this one and releases the previous follower, keeping
    // m_isLinkedText on both in step with the link. Either may be null: a null value just detaches
    // the present follower.
    void FNX_Text::set_linkedText(FNX_Text* value)
    {
        if (!Same(m_linkedText, value))
        {
            if (LudexEngine::Object::op_Implicit(m_linkedText))
            {
                // Held in a local because m_linkedText is about to be replaced, while the old
                // follower still has several fields to reset.
                FNX_Text* released = m_linkedText;
                released->set_overflowMode(0);
                // Detaches the rest of the chain by recursion. With A linked to B and B to C,
                // clearing A's link makes B release C; C has no follower of its own, so its call
                // skips this block and the recursion ends.
                released->set_linkedText(nullptr);
                released->m_isLinkedText = false;
                // The released text starts from its own first character again instead of where the
                // text before it left off.
                released->m_firstVisibleCharacter = 0;
                // The fields above were written directly, so the old follower must be told by hand
                // that its measurements are stale.
                released->MarkChanged(true, false);
                released->DirtyVerticesAndLayout();
            }
            m_linkedText = value;
            if (LudexEngine::Object::op_Implicit(value))
            {
                // Only the link flag is set here. The new follower's m_firstVisibleCharacter is
                // left alone, since where it should begin depends on how this text is laid out.
                value->m_isLinkedText = true;
                value->MarkChanged(true, false);
                value->DirtyVerticesAndLayout();
            }
        }
        // Outside the comparison, so this text is marked for measuring even when the same link is
        // assigned again.
        MarkChanged(true, false);
        DirtyVerticesAndLayout();
    }

    // Has no equality check, so every call requests a new layout. It changes this text's flag only
    // and does not touch m_linkedText on any text.
    void FNX_Text::set_isLinkedText(bool value)
    {
        m_isLinkedText = value;
        // A starting position makes sense only while another text feeds this one; left in place,
        // it would hide the beginning of a text that now stands alone.
        if (!value)
            m_firstVisibleCharacter = 0;
        MarkChanged(true, false);
        DirtyVerticesAndLayout();
    }

    void FNX_Text::set_kerning(bool value)
    {
        if (m_kerning == value)
            return;
        MarkChanged(true, false);
        m_kerning = value;
        DirtyVerticesAndLayout();
    }

    // Changes the room around each glyph quad but not the advance between characters, so only the
    // vertices are rebuilt.
    void FNX_Text::set_extraPadding(bool value)
    {
        if (m_extraPadding == value)
            return;
        m_propertiesChanged = true;
        m_extraPadding = value;
        // Has no parameter and must see the new m_extraPadding, so the field is stored first.
        UpdatePadding();
        SetVerticesDirty();
    }

    // Decides whether tags in the string are obeyed or shown as text, so the same string yields a
    // different list of characters and must be parsed again.
    void FNX_Text::set_richText(bool value)
    {
        if (m_richText == value)
            return;
        m_richText = value;
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // Switching escape handling changes which characters the same source produces, hence the new
    // parse along with the new measurement.
    void FNX_Text::set_parseEscapes(bool value)
    {
        if (m_parseEscapes == value)
            return;
        m_parseEscapes = value;
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // The field is stored before ApplyOverlayMode because the hook takes no argument and reads the
    // mode from the object.
    void FNX_Text::set_overlay(bool value)
    {
        if (m_overlay == value)
            return;
        m_overlay = value;
        ApplyOverlayMode();
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    void FNX_Text::set_orthographic(bool value)
    {
        if (m_orthographic == value)
            return;
        m_propertiesChanged = true;
        m_orthographic = value;
        SetVerticesDirty();
    }

    // Goes through ApplyCulling only and requests no vertex rebuild: which faces are drawn does
    // not change the shape of the mesh.
    void FNX_Text::set_culling(bool value)
    {
        if (m_culling == value)
            return;
        m_culling = value;
        ApplyCulling();
        m_propertiesChanged = true;
    }

    void FNX_Text::set_ignoreRectMaskCulling(bool value)
    {
        if (m_ignoreRectMaskCulling == value)
            return;
        m_ignoreRectMaskCulling = value;
        m_propertiesChanged = true;
    }

    // Raises m_propertiesChanged without marking anything dirty, so this call alone does not
    // schedule a rebuild; the new value counts from the next one.
    void FNX_Text::set_ignoreVisibility(bool value)
    {
        if (m_ignoreVisibility == value)
            return;
        m_propertiesChanged = true;
        m_ignoreVisibility = value;
    }

    void FNX_Text::set_uvLineOffset(float value)
    {
        if (m_uvLineOffset == value)
            return;
        m_propertiesChanged = true;
        m_uvLineOffset = value;
        SetVerticesDirty();
    }

    // Like set_ignoreVisibility this only raises the flag. A caller that needs the new mode
    // applied at once has to request the rebuild separately.
    void FNX_Text::set_renderMode(int32_t value)
    {
        if (m_renderMode == value)
            return;
        m_renderMode = value;
        m_propertiesChanged = true;
    }

    // Assigns without a comparison, so avoid calling it each frame with an unchanged order: every
    // call rebuilds the vertices.
    void FNX_Text::set_geometrySortingOrder(int32_t value)
    {
        m_geometrySortingOrder = value;
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    void FNX_Text::set_shrinkBuffers(bool value)
    {
        m_shrinkBuffers = value;
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    // Raises parse but not size, and dirties vertices but not layout, so changing the limit, for
    // instance to reveal lines one by one, does not make neighbouring elements move.
    void FNX_Text::set_maxVisibleLines(int32_t value)
    {
        if (m_maxVisibleLines == value)
            return;
        MarkChanged(false, true);
        m_maxVisibleLines = value;
        SetVerticesDirty();
    }

    void FNX_Text::set_maxLinesUseDescender(bool value)
    {
        if (m_maxLinesUseDescender == value)
            return;
        m_maxLinesUseDescender = value;
        MarkChanged(false, true);
        SetVerticesDirty();
    }

    // The margin narrows the area the text may use, so the derived size is recomputed at once
    // instead of waiting for the rebuild.
    void FNX_Text::set_margin(Vector4 value)
    {
        if (Vector4::op_Equality(m_margin, value))
            return;
        m_margin = value;
        // Takes no argument and works from m_margin, so it must follow the store; called earlier
        // it would keep the size for the old margin.
        ComputeMarginSize();
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    // Heavier than writing the field: a change in either direction, even to false, forces a new
    // parse and marks everything dirty. The other setters write m_propertiesChanged directly and
    // so avoid this.
    void FNX_Text::set_propertiesChanged(bool value)
    {
        if (m_propertiesChanged == value)
            return;
        m_propertiesChanged = value;
        m_parseRequired = true;
        SetAllDirty();
    }

    // Switching the mode changes the vertex layout held in m_textInfo, so the existing data is
    // reset before a rebuild is requested and no rebuild fills the old layout.
    void FNX_Text::set_volumetric(bool value)
    {
        if (m_volumetric == value)
            return;
        m_volumetric = value;
        // The text info may not exist yet; in that case there is nothing to convert and the stored
        // flag is enough.
        if (m_textInfo.Get() != nullptr)
            m_textInfo->ResetVertexLayout(value);
        m_parseRequired = true;
        DirtyVerticesAndLayout();
    }

    // Without a mesh there is nothing to measure, so a zero-sized box at the origin is returned
    // instead of calling the hook.
    LudexEngine::Bounds FNX_Text::get_bounds()
    {
        if (!LudexEngine::Object::op_Implicit(m_mesh))
            return {};
        return ComputeCompoundBounds();
    }

    // Builds the box around the laid-out characters from m_textInfo. With fromOrigin false it
    // covers visible characters from their quad's left edge and ignores limited. With fromOrigin
    // true it starts at the pen origin; limited then decides between all characters, spaces
    // included, and only the visible ones within the display limits.
    LudexEngine::Bounds FNX_Text::CharacterBounds(bool fromOrigin, bool limited)
    {
        FNX_TextInfo* info = m_textInfo;
        // The count is checked against the array before the loop, so a layout that is absent or
        // out of step gives an empty box instead of a read past the end.
        if (info == nullptr || info->characterInfo.Get() == nullptr || info->characterCount < 0 ||
            info->characterCount > info->characterInfo->Length())
            return {};
        // Starts inside out so that the first accepted character sets all four edges, whatever the
        // signs of its coordinates.
        Vector2 low = k_largePositiveVector2, high = k_largeNegativeVector2;
        for (int32_t i = 0; i < info->characterCount; ++i)
        {
            const FNX_CharacterInfo& c = (*info->characterInfo)[i];
            // Stops instead of skipping because the index only grows and line numbers do not fall
            // along the text, so nothing after the first character past a limit can be inside it.
            if (fromOrigin && limited && (i > m_maxVisibleCharacters || c.lineNumber > m_maxVisibleLines))
                break;
            // An invisible character counts in one case only: fromOrigin without limited. Trailing
            // spaces therefore widen that box and no other.
            if (!c.isVisible && (!fromOrigin || limited))
                continue;
            low.x = std::min(low.x, fromOrigin ? c.origin : c.bottomLeft.x);
            low.y = std::min(low.y, c.descender);
            // Uses the pen position after the character, not the right edge of its quad, so the
            // spacing that follows the last glyph is part of the width.
            high.x = std::max(high.x, c.xAdvance);
            high.y = std::max(high.y, c.ascender);
        }
        // The second part of the result is half the size. A box from (0, -2) to (10, 8) gives
        // centre (5, 3) and extents (5, 5), which GetRenderedSize doubles to 10 by 10. Depth stays
        // zero because only x and y are gathered.
        const LudexEngine::Vector3 centre{(low.x + high.x) / 2, (low.y + high.y) / 2, 0};
        return LudexEngine::Bounds{centre, {(high.x - low.x) / 2, (high.y - low.y) / 2, 0}};
    }

    // Makes a separate copy so that edits for one text do not change the material other texts
    // share. A missing source gives null, which callers must be ready for. The copy is not stored
    // here, so whoever asks for it has to keep it.
    Material* FNX_Text::NewMaterialInstance(Material* source)
    {
        if (!Object::op_Implicit(source))
            return nullptr;
        auto* instance = ostrel::New<Material>(source);
        instance->set_shaderKeywords(source->get_shaderKeywords());
        // The suffix marks copies in tools and logs: "Body" becomes "Body (Instance)". Copying a
        // copy adds it a second time.
        instance->set_name(System::String::Concat(source->get_name(), ostrel::NewString(" (Instance)")));
        return instance;
    }

    // The base class fades its own renderer first; the same arguments then go to the hook, so a
    // derived class can fade whatever else it draws in step. Dropping either call would leave part
    // of the text at the old color.
    void FNX_Text::CrossFadeColorImpl(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
    {
        MaskableGraphic::CrossFadeColorImpl(targetColor, duration, ignoreTimeScale, useAlpha);
        CrossFadeColorInternal(targetColor, duration, ignoreTimeScale, useAlpha);
    }

    // The alpha counterpart of CrossFadeColorImpl, with the same order: base class first, then the
    // hook with the same values.
    void FNX_Text::CrossFadeAlphaImpl(float alpha, float duration, bool ignoreTimeScale)
    {
        MaskableGraphic::CrossFadeAlphaImpl(alpha, duration, ignoreTimeScale);
        CrossFadeAlphaInternal(alpha, duration, ignoreTimeScale);
    }

    // Moves the characters from first to last, both included, down by delta; a negative delta
    // moves them up. Quad corners, line metrics and stored vertices move together, because later
    // code such as CharacterBounds reads the metrics while drawing uses the vertices. With delta
    // 5, a baseline at 12 ends at 7.
    void FNX_Text::ShiftLineVerticallyImpl(int32_t first, int32_t last, float delta)
    {
        FNX_TextInfo* info = m_textInfo;
        if (info == nullptr || info->characterInfo.Get() == nullptr)
            return;
        const LudexEngine::Vector3 down{0, delta, 0};
        auto lower = [&down](LudexEngine::Vector3& v) { v = LudexEngine::Vector3{v.x, v.y - down.y, v.z}; };
        // Clamps the range to the array, so indices beyond either end are ignored. For an empty
        // array the end is -1, and for a first beyond last the loop does not run either.
        const int32_t end = std::min(last, static_cast<int32_t>(info->characterInfo->Length()) - 1);
        for (int32_t i = std::max(first, 0); i <= end; ++i)
        {
            FNX_CharacterInfo& c = (*info->characterInfo)[i];
            lower(c.bottomLeft);
            lower(c.topLeft);
            lower(c.topRight);
            lower(c.bottomRight);
            c.ascender -= delta;
            c.baseLine -= delta;
            c.descender -= delta;
            // Characters that are not drawn still need their metrics moved, as line and bounds
            // calculations use them, but they have no quad to shift.
            if (!c.isVisible)
                continue;
            lower(c.vertex0.position);
            lower(c.vertex1.position);
            lower(c.vertex2.position);
            lower(c.vertex3.position);
        }
    }

    // Finds the animator on first use and keeps it. Unlike the other cached getters it adds the
    // component when there is none, so merely reading this property can change the game object.
    FNX_SpriteAnimator* FNX_Text::get_spriteAnimator()
    {
        if (!Object::op_Implicit(m_spriteAnimator))
        {
            m_spriteAnimator = GetComponent<FNX_SpriteAnimator>();
            if (!Object::op_Implicit(m_spriteAnimator))
                m_spriteAnimator = get_gameObject()->AddComponent<FNX_SpriteAnimator>();
        }
        return m_spriteAnimator;
    }

    // Looks for an existing component and never adds one, so the result can be empty. An empty
    // result is not remembered as final: the search is repeated at each call until a component
    // appears.
    LudexEngine::UI::LayoutElement* FNX_Text::get_layoutElement()
    {
        if (!Object::op_Implicit(m_layoutElement))
            m_layoutElement = GetComponent<LudexEngine::UI::LayoutElement>();
        return m_layoutElement;
    }

    // Caches the lookup, as layout code asks for the transform often. The call inside is qualified
    // with the base class on purpose; without that it would reach this method again and recurse
    // without end.
    LudexEngine::Transform* FNX_Text::get_transform()
    {
        if (!Object::op_Implicit(m_transform))
            m_transform = LudexEngine::Component::get_transform();
        return m_transform;
    }

    // The same cache for the rectangle transform: the lookup runs only while the field holds no
    // live object.
    LudexEngine::RectTransform* FNX_Text::get_rectTransform()
    {
        if (!Object::op_Implicit(m_rectTransform))
            m_rectTransform = GetRectTransform();
        return m_rectTransform;
    }

    // Extents are measured from the centre to an edge, so they are doubled to give full width and
    // height.
    Vector2 FNX_Text::GetRenderedSize()
    {
        const LudexEngine::Bounds b = get_textBounds();
        return Vector2{b.extents.x * 2, b.extents.y * 2};
    }

    // Same conversion, but the caller's flag is passed on to choose which characters the measured
    // box covers.
    Vector2 FNX_Text::GetRenderedSize(bool onlyVisible)
    {
        const LudexEngine::Bounds b = ComputeTextBounds(onlyVisible);
        return Vector2{b.extents.x * 2, b.extents.y * 2};
    }
}

// clang-format off
OSTREL_NAMESPACE(Fontrix, "Fontrix.dll", "Fontrix")

OSTREL_STRUCT(Fontrix::FNX_InputChar)
{
    // The runtime finds these fields by the names given here, so a field added to or renamed in
    // the struct has to be changed in this list too.
    OSTREL_FIELDS(unicode, stringIndex, length)
}

OSTREL_STRUCT(Fontrix::FNX_TagAttribute)
{
    // Each entry describes one tag attribute by hashes and by a start and length instead of a
    // string of its own, so reading tags needs no new strings.
    OSTREL_FIELDS(nameHashCode, valueHashCode, valueType, valueStartIndex, valueLength, unitType)
}

// Registered as a generic class, since FNX_Text uses the stack with several element types, among
// them int32_t, float, Color32 and FNX_MaterialReference.
OSTREL_GENERIC_CLASS(Fontrix::FNX_TagStack, System::Object)
OSTREL_CLASS(Fontrix::FNX_Text, LudexEngine::UI::MaskableGraphic, Abstract)
{
    // Fields marked SerializeField are saved with the object although they are protected, so
    // renaming one breaks the link to saved data. m_alignment shows the remedy: its extra
    // attribute names m_lineJustification, letting values saved under that name still load. Fields
    // marked NotSerialized are found or computed again at run time.
    OSTREL_FIELD(m_text, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_rightToLeft, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fontAsset, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_currentFontAsset, Protected | NotSerialized)
    OSTREL_FIELD(m_sharedMaterial, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_sharedMaterialList, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fontColor, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fontColor32, Protected | NotSerialized)
    OSTREL_FIELD(m_underlineColor, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_strikethroughColor, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_highlightColor, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_useVertexGradient, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_vertexGradient, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_vertexGradientPreset, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_spriteAsset, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_tintSprites, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_overrideColorTags, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_faceColor, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_outlineColor, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_outlineWidth, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fontSize, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fontSizeBase, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fontScale, Protected | NotSerialized)
    OSTREL_FIELD(m_fontWeight, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_autoSize, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_autoSizeMin, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_autoSizeMax, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fontStyle, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_isBold, Protected | NotSerialized)
    OSTREL_FIELD(m_alignment, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute,
        attribute->m_oldName = ostrel::NewString("m_lineJustification"))
    OSTREL_FIELD(m_characterSpacing, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_wordSpacing, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_lineSpacing, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_lineSpacingAdjustment, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_paragraphSpacing, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_characterWidthAdjustment, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_wordWrap, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_wrapRatio, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_overflowMode, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_firstOverflowCharacterIndex, Protected | NotSerialized)
    OSTREL_FIELD(m_linkedText, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_isLinkedText, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_isTruncated, Protected | NotSerialized)
    OSTREL_FIELD(m_kerning, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_extraPadding, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_richText, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_parseEscapes, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_overlay, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_orthographic, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_culling, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ignoreRectMaskCulling, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ignoreVisibility, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_horizontalMapping, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_verticalMapping, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_uvLineOffset, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_renderMode, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_geometrySortingOrder, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_shrinkBuffers, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_firstVisibleCharacter, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_maxVisibleCharacters, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_maxVisibleWords, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_maxVisibleLines, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_maxLinesUseDescender, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_pageToDisplay, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_margin, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_legacyAnimation, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_autoSizeContainer, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_volumetric, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_mesh, Protected | NotSerialized)
    OSTREL_FIELD(m_transform, Protected | NotSerialized)
    OSTREL_FIELD(m_rectTransform, Protected | NotSerialized)
    OSTREL_FIELD(m_layoutElement, Protected | NotSerialized) OSTREL_FIELD(m_spriteAnimator, Protected | NotSerialized)
    OSTREL_FIELD(m_flexibleHeight, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_flexibleWidth, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_minWidth, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_minHeight, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_maxWidth, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_maxHeight, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_layoutPriority, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELDS(m_propertiesChanged, m_parseRequired, m_sizeRecalcRequired, m_defaultsPending, m_measuring, m_preferredWidthDirty)
    OSTREL_FIELDS(m_preferredHeightDirty, m_preferredWidth, m_preferredHeight, m_inputSource, m_inputBuffer, m_formatBuffer)
    OSTREL_FIELDS(m_formatLength, m_roundingTable, m_styleStack, m_padding, m_marginWidth, m_marginHeight)
    OSTREL_FIELDS(m_styleDepth, m_sizeStack, m_weightStack, m_alignmentStack, m_baselineShiftStack, m_indentStack)
    OSTREL_FIELDS(m_colorStack, m_underlineColorStack, m_strikethroughColorStack, m_highlightColorStack, m_gradientStack, m_actionStack)
    OSTREL_FIELDS(m_tagParameters, m_underlineCharacter, m_ellipsisCharacter, m_styleInEffect, m_weightInEffect)
    OSTREL_FIELDS(m_tagBuffer, m_tagAttributes, m_characterWidthAdjustments, m_textInfo, m_styleCounters, m_noParse)
    OSTREL_FIELDS(m_tagEffectsEnabled, m_tagGradient, m_tintCurrentSprite, m_cachedDefaultSpriteAsset, m_currentMaterial)
    OSTREL_FIELDS(m_currentMaterialIndex, m_currentFontSize, m_fontScaleFactor, m_lineAlignment, m_tagColor, m_baselineShift)
    OSTREL_FIELDS(m_penX, m_tagCharacterSpacing, m_monoSpacing, m_tagIndent, m_tagLineIndent, m_lineHeightOverride)
    OSTREL_FIELDS(m_tagMarginLeft, m_tagMarginRight, m_tagWidth, m_noBreakRun, m_characterMatrix, m_hasCharacterMatrix)
    OSTREL_FIELDS(m_currentSpriteAsset, m_currentSpriteIndex, m_spriteTint, m_elementType, m_characterCount, m_pageNumber)
    OSTREL_FIELDS(m_startsNewPage, m_lineOffset, m_totalCharacterCount, m_materialReferences, m_materialReferenceLookup, m_materialReferenceStack)
    OSTREL_FIELDS(m_autoSizeUpperBound, m_autoSizeLowerBound, m_charWidthReduction, m_measureAttempts, m_measureCharacters)
    OSTREL_FIELDS(m_lineFirstCharacter, m_lineFirstVisibleCharacter, m_lineLastCharacter, m_lineLastVisibleCharacter, m_lineNumber, m_lineVisibleCount)
    OSTREL_FIELDS(m_lineMaxAscender, m_lineMinDescender, m_lineStartAscender, m_textMaxAscender, m_maxCapHeight, m_textMinDescender)
    OSTREL_FIELDS(m_textExtents, m_currentElement, m_lastBreakState, m_lineStartState, m_autoSizeAttempts, m_autoLineSpacingDelta)
    OSTREL_FIELDS(m_breakAnywhere, m_isMaskingEnabled, m_isSdfShader, m_rectTransformCorners, m_previousLossyScaleY, m_characterInputIndex)
    OSTREL_FIELDS(m_fontMaterial, m_fontMaterialList, m_paddingCheckRequired, m_isAwake, m_ignoreActiveState, m_isMaterialDirty, m_verticesAlreadyDirty, m_layoutAlreadyDirty, m_isLayoutDirty, m_drawingDecorations)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(get_autoSizeContainer, set_autoSizeContainer, get_mesh, ApplyFontAsset, UpdateFontAsset, SetSharedMaterial, GetMaterialInstance, GetSharedMaterials, SetSharedMaterials, GetMaterialInstances, ApplyFaceColor, ApplyOutlineColor, ApplyOutlineWidth, ApplyOverlayMode, ApplyCulling, ComputeMaterialPadding, RebuildNow, UpdatePadding, SizeArrays, GenerateTextMesh, ComputePreferredValues, ComputeCompoundBounds, ComputeMarginSize, SetSubMeshesActive, UpdateTextObject)
    OSTREL_VIRTUALS(CreateMaterialInstance, ComputeLocalCorners, CrossFadeColorInternal, CrossFadeAlphaInternal, ShiftLineVertically)
    OSTREL_VIRTUALS(ClearMesh, DisableMasking, AppendLineDecoration, DrawHighlightQuad, StoreGlyphVertices, AppendGlyphQuad, StoreSpriteVertices, AppendSpriteQuad, RunPreRenderPass, SubMeshMesh, SubMeshPadding, PrepareSubMesh, ClearIdleSubMeshes, CanUpload, HandMeshToRenderer)
    ostrel_b.template Virtual<&Self::OstrelDispatches_ComputeMaterialPaddingOf, &Self::ComputeMaterialPaddingOfImpl>("ComputeMaterialPadding");
    // These two replace base class methods, whereas the lists above introduce new virtual ones.
    // Further down, names that stand for several signatures, such as SetText or GetRenderedSize,
    // are listed one signature at a time, because the name alone would not say which function is
    // meant.
    OSTREL_OVERRIDES(CrossFadeColor, CrossFadeAlpha)
    OSTREL_METHODS(get_text, set_text)
    OSTREL_METHODS(get_rightToLeft, set_rightToLeft, get_font, set_font, get_fontSharedMaterial, set_fontSharedMaterial)
    OSTREL_METHODS(get_fontSharedMaterials, set_fontSharedMaterials, get_fontMaterial, set_fontMaterial, get_fontMaterials, set_fontMaterials)
    OSTREL_METHODS(get_color, set_color, get_alpha, set_alpha, get_useVertexGradient, set_useVertexGradient)
    OSTREL_METHODS(get_vertexGradient, set_vertexGradient, get_vertexGradientPreset, set_vertexGradientPreset,
        get_spriteAsset, set_spriteAsset, ApplyGradientPreset)
    OSTREL_METHODS(get_tintSprites, set_tintSprites, get_overrideColorTags, set_overrideColorTags, get_faceColor, set_faceColor)
    OSTREL_METHODS(get_outlineColor, set_outlineColor, get_outlineWidth, set_outlineWidth, get_fontSize, set_fontSize)
    OSTREL_METHODS(get_fontScale, get_fontWeight, set_fontWeight, get_pixelsPerUnit, get_autoSize, set_autoSize)
    OSTREL_METHODS(get_autoSizeMin, set_autoSizeMin, get_autoSizeMax, set_autoSizeMax, get_fontStyle, set_fontStyle)
    OSTREL_METHODS(get_isBold, get_alignment, set_alignment, get_characterSpacing, set_characterSpacing, get_wordSpacing)
    OSTREL_METHODS(set_wordSpacing, get_lineSpacing, set_lineSpacing, get_lineSpacingAdjustment, set_lineSpacingAdjustment, get_paragraphSpacing)
    OSTREL_METHODS(set_paragraphSpacing, get_characterWidthAdjustment, set_characterWidthAdjustment, get_wordWrap, set_wordWrap, get_wrapRatio)
    OSTREL_METHODS(set_wrapRatio, get_overflowMode, set_overflowMode, get_isOverflowing, get_firstOverflowCharacterIndex, get_linkedText)
    OSTREL_METHODS(set_linkedText, get_isLinkedText, set_isLinkedText, get_isTruncated, get_kerning, set_kerning)
    OSTREL_METHODS(get_extraPadding, set_extraPadding, get_richText, set_richText, get_parseEscapes, set_parseEscapes)
    OSTREL_METHODS(get_overlay, set_overlay, get_orthographic, set_orthographic, get_culling, set_culling)
    OSTREL_METHODS(get_ignoreRectMaskCulling, set_ignoreRectMaskCulling, get_ignoreVisibility, set_ignoreVisibility, get_horizontalMapping, set_horizontalMapping)
    OSTREL_METHODS(get_verticalMapping, set_verticalMapping, get_uvLineOffset, set_uvLineOffset, get_renderMode, set_renderMode)
    OSTREL_METHODS(get_geometrySortingOrder, set_geometrySortingOrder, get_shrinkBuffers, set_shrinkBuffers, get_firstVisibleCharacter, set_firstVisibleCharacter)
    OSTREL_METHODS(get_maxVisibleCharacters, set_maxVisibleCharacters, get_maxVisibleWords, set_maxVisibleWords, get_maxVisibleLines, set_maxVisibleLines)
    OSTREL_METHODS(get_maxLinesUseDescender, set_maxLinesUseDescender, get_pageToDisplay, set_pageToDisplay, get_margin, set_margin)
    OSTREL_METHODS(get_propertiesChanged, set_propertiesChanged, get_legacyAnimation, set_legacyAnimation, get_volumetric, set_volumetric)
    OSTREL_METHODS(get_flexibleHeight, get_flexibleWidth, get_minWidth, get_minHeight, get_maxWidth, get_maxHeight)
    OSTREL_METHODS(get_layoutPriority, get_layoutElement, get_spriteAnimator, get_transform, get_rectTransform)
    OSTREL_OVERLOAD(SetText, void(System::String*)) OSTREL_OVERLOAD(SetText, void(System::String*, bool))
    OSTREL_OVERLOAD(SetText, void(System::Text::StringBuilder*))
    OSTREL_OVERLOAD(SetFormattedText, void(System::String*, float))
    OSTREL_OVERLOAD(SetFormattedText, void(System::String*, float, float))
    OSTREL_OVERLOAD(SetFormattedText, void(System::String*, float, float, float))
    OSTREL_OVERLOAD(SetCharArray, void(ostrel::Array<char16_t>*))
    OSTREL_OVERLOAD(SetCharArray, void(ostrel::Array<char16_t>*, int32_t, int32_t))
    OSTREL_OVERLOAD(SetCharArray, void(ostrel::Array<int32_t>*, int32_t, int32_t))
    OSTREL_METHODS(get_textInfo, get_bounds, get_textBounds, ComputeTextBounds, get_renderedWidth, get_renderedHeight)
    OSTREL_OVERLOAD(GetRenderedSize, LudexEngine::Vector2())
    OSTREL_OVERLOAD(GetRenderedSize, LudexEngine::Vector2(bool))
    OSTREL_METHODS(RescaleSdf, PrepareInputBuffer, SetTextForMeasure, HexDigitValue, RequestedArraySize, ParseRichTextTag)
    OSTREL_METHODS(get_preferredWidth, get_preferredHeight, GetPreferredWidth, GetPreferredHeight, GetRenderedWidth, GetRenderedHeight)
    OSTREL_OVERLOAD(GetPreferredSize, LudexEngine::Vector2())
    OSTREL_OVERLOAD(GetPreferredSize, LudexEngine::Vector2(float, float))
    OSTREL_OVERLOAD(GetPreferredSize, LudexEngine::Vector2(System::String*))
    OSTREL_OVERLOAD(GetPreferredSize, LudexEngine::Vector2(System::String*, float, float))
}
// clang-format on
