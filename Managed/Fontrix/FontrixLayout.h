// "Fontrix.dll", namespace Fontrix: the saved layout states that line breaking goes back to, and the
// working values of one build of a text mesh.
#pragma once

#include <string>

#include "Managed/Corlib/CorlibChar.h"
#include "Managed/Fontrix/FontrixText.h"

namespace Fontrix
{
    // A copy of the layout state at one character of the layout pass.
    struct FNX_WordWrapState : System::Object
    {
        int32_t previousWordBreak;
        int32_t characterIndex;
        int32_t visibleCharactersOnLine, firstCharacterIndex, firstVisibleCharacterIndex, lastVisibleCharIndex;
        int32_t lineNumber;
        float lineOffset, maxLineAscender, maxLineDescender, startOfLineAscender;
        FNX_LineInfo lineInfo;
        bool hasLineInfo;
        float maxAscender, maxCapHeight, maxDescender;
        FNX_Extents textExtents;
        int32_t linkCount;
        float preferredWidth, preferredHeight;
        float xAdvance, currentFontScale, currentFontSize, baselineOffset;
        int32_t fontStyle;
        FNX_FontStyleCounters basicStyleStack;
        bool isNonBreakingSpace, tagNoParsing;
        Color32 vertexColor, underlineColor, strikethroughColor, highlightColor;
        Ref<FNX_TagStack<Color32>> colorStack, underlineColorStack, strikethroughColorStack, highlightColorStack;
        Ref<FNX_TagStack<Ref<FNX_ColorGradient>>> colorGradientStack;
        Ref<FNX_TagStack<float>> sizeStack, indentStack, baselineStack;
        Ref<FNX_TagStack<int32_t>> fontWeightStack, styleStack, actionStack, lineJustificationStack;
        Ref<FNX_TagStack<FNX_MaterialReference>> materialReferenceStack;
        Ref<FNX_FontAsset> currentFontAsset;
        Ref<FNX_SpriteAsset> currentSpriteAsset;
        Ref<Material> currentMaterial;
        int32_t currentMaterialIndex;

        void _ctor() {}
    };

    // Values local to one build (layout and second pass).
    struct FNX_LayoutPass
    {
        bool canvas = false;
        float sdfScaleFactor = 1.0f;
        int32_t i = 0;
        int32_t c = 0;
        float baseScale = 1.0f;
        float lineGap = 0.0f;
        float smallCapsFactor = 1.0f;
        float elementScale = 0.0f;
        float advanceScale = 0.0f;
        float padding = 0.0f;
        float stylePadding = 0.0f;
        float boldAdvance = 1.0f;
        int32_t pageToDisplay = 0;
        float marginHeight = 0.0f;
        float textWidth = 0.0f;
        float pageAscender = 0.0f;
        float maxVisibleDescender = 0.0f;
        bool descenderFrozen = false;
        int32_t ellipsisIndex = 0;
        bool firstWord = true;
        bool ignoreNoBreak = false;
        bool breakAtEveryPoint = false;
        int32_t wrapIndex = 0;
        int32_t previousPageOverflow = 0;
        float spacingAdjustment = 0.0f;
        float xPlacement = 0.0f, yPlacement = 0.0f, xAdvanceAdjustment = 0.0f;
        float monoOffset = 0.0f;
        float elementAscender = 0.0f, elementDescender = 0.0f;
        float baselineY = 0.0f;
        bool alternate = false;
        int32_t previousMaterialIndex = 0;
        Vector4 margin{};
        LudexEngine::TextCore::Glyph* glyph = nullptr;
        // Second pass.
        int32_t wordCount = 0;
        int32_t wordFirst = 0;
        bool inWord = false;
        float latestSdfScale = 0.0f;
    };

    // The running values of one preferred-size pass.
    struct FNX_MeasureRun : FNX_LayoutPass
    {
        float pointSize = 0.0f;
        LudexEngine::Vector2 area{};
        bool ignoreAutoSize = false;
        float lineWidth = 0.0f, wrappedWidth = 0.0f, widest = 0.0f;
        float renderedWidth = 0.0f, renderedHeight = 0.0f;
        FNX_WordWrapState* lineStart = nullptr;
        FNX_WordWrapState* lastBreak = nullptr;
        LudexEngine::Vector2 result{};
    };

    // Underline, strikethrough and highlight runs of the second pass.
    struct FNX_DecorationRuns
    {
        int32_t vertexIndex = 0;
        bool underline = false;
        LudexEngine::Vector3 underlineStart{};
        float underlineStartScale = 0.0f;
        Color32 underlineColor{255, 255, 255, 255};
        float underlineMaxScale = 0.0f;
        float underlineMaxSdf = 0.0f;
        float underlineBaseline = 32767.0f;
        int32_t underlineLastPage = 0;
        bool strikethrough = false;
        LudexEngine::Vector3 strikethroughStart{};
        float strikethroughPointSize = 0.0f;
        float strikethroughScale = 0.0f;
        Color32 strikethroughColor{255, 255, 255, 255};
        float strikethroughBaseline = 0.0f;
        bool highlight = false;
        LudexEngine::Vector3 highlightStart{};
        LudexEngine::Vector3 highlightEnd{};
        Color32 highlightColor{255, 255, 0, 64};
        float latestSdfScale = 0.0f;
        // The second-pass offset y of the record being tracked.
        float offsetY = 0.0f;
    };

    // The name with every unit outside ASCII as '?', for messages.
    std::string FNX_AsciiName(System::String* s);

    // Bold and italic shape characters of the main typeface only: sprites and alternate-typeface
    // characters keep the normal weight, advance and slant.
    inline bool FNX_TakesStyle(int32_t elementType, bool alternateTypeface, int32_t style, int32_t bit)
    {
        return elementType == 0 && !alternateTypeface && (style & bit) != 0;
    }

    // Character classes of the layout: the core library's.
    inline bool FNX_IsWhiteSpace(int32_t c)
    {
        return System::CharInfo::IsWhiteSpace(c);
    }
    // White space or the zero-width space.
    inline bool FNX_IsBreakable(int32_t c)
    {
        return FNX_IsWhiteSpace(c) || c == 0x200B;
    }
    inline bool FNX_IsSeparator(int32_t c)
    {
        return System::CharInfo::IsSeparator(c);
    }
    inline bool FNX_IsControl(int32_t c)
    {
        return System::CharInfo::IsControl(c);
    }
    inline bool FNX_IsLetterOrDigit(int32_t c)
    {
        return System::CharInfo::IsLetterOrDigit(c);
    }
    inline bool FNX_IsPunctuation(int32_t c)
    {
        return System::CharInfo::IsPunctuation(c);
    }
    inline bool FNX_IsLower(int32_t c)
    {
        return System::CharInfo::IsLower(c);
    }
    inline bool FNX_IsUpper(int32_t c)
    {
        return System::CharInfo::IsUpper(c);
    }
    inline int32_t FNX_ToUpper(int32_t c)
    {
        return System::CharInfo::ToUpper(c);
    }
    inline int32_t FNX_ToLower(int32_t c)
    {
        return System::CharInfo::ToLower(c);
    }
}
