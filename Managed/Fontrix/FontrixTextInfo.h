// "Fontrix.dll", namespace Fontrix: the laid-out text of one component: its counts and its
// character, word, link, line, page and material mesh records.
#pragma once

#include "Managed/Fontrix/FontrixAssets.h"
#include "Managed/Fontrix/FontrixMeshInfo.h"

namespace Fontrix
{
    using LudexEngine::Color32;
    using LudexEngine::Vector2;
    using LudexEngine::Vector3;
    struct FNX_Text;
    struct FNX_FontAsset;

    struct FNX_Vertex
    {
        Vector3 position;
        Vector2 uv;
        Vector2 uv2;
        Vector2 uv4;
        Color32 color;
    };

    // One laid-out character. The indices refer to other records of the same FNX_TextInfo, and the
    // four vertices hold its quad.
    struct FNX_CharacterInfo
    {
        char16_t character;
        int32_t index;
        int32_t stringLength;
        int32_t elementType;
        ostrel::Ref<FNX_TextElement> textElement;
        ostrel::Ref<FNX_FontAsset> fontAsset;
        ostrel::Ref<FNX_SpriteAsset> spriteAsset;
        int32_t spriteIndex;
        ostrel::Ref<LudexEngine::Material> material;
        int32_t materialReferenceIndex;
        bool usesAlternateTypeface;
        float pointSize;
        int32_t lineNumber;
        int32_t pageNumber;
        int32_t vertexIndex;
        FNX_Vertex vertex0, vertex1, vertex2, vertex3;  // bottom left, top left, top right, bottom right
        // The order here differs from vertex0 to vertex3, which begin at the bottom left and go
        // clockwise; copying one group to the other by position would swap corners.
        Vector3 topLeft, bottomLeft, topRight, bottomRight;
        float origin;
        float ascender;
        float baseLine;
        float descender;
        float xAdvance;
        float aspectRatio;
        float scale;
        Color32 color;
        Color32 underlineColor, strikethroughColor, highlightColor;
        int32_t style;
        bool isVisible;
    };

    struct FNX_WordInfo
    {
        ostrel::Ref<FNX_Text> textComponent;
        int32_t firstCharacterIndex;
        int32_t lastCharacterIndex;
        int32_t characterCount;
    };

    // Both the id and the visible text of a link are kept as a start index and a length, and
    // linkID holds the id's characters in an array of their own.
    struct FNX_LinkInfo
    {
        ostrel::Ref<FNX_Text> textComponent;
        int32_t hashCode;
        int32_t linkIdFirstCharacterIndex;
        int32_t linkIdLength;
        int32_t linkTextfirstCharacterIndex;
        int32_t linkTextLength;
        ostrel::Ref<ostrel::Array<char16_t>> linkID;
    };

    struct FNX_LineInfo
    {
        int32_t controlCharacterCount;
        int32_t characterCount;
        int32_t visibleCharacterCount;
        int32_t spaceCount;
        int32_t wordCount;
        int32_t firstCharacterIndex;
        int32_t firstVisibleCharacterIndex;
        int32_t lastCharacterIndex;
        int32_t lastVisibleCharacterIndex;
        float length;
        float lineHeight;
        // ClearLineInfo seeds this with -32767 and descender with 32767, so a line that has
        // received no characters has its ascender below its descender.
        float ascender;
        float baseline;
        float descender;
        float maxAdvance;
        float width;
        float marginLeft, marginRight;
        int32_t alignment;
        Vector2 lineExtentsMin, lineExtentsMax;
    };
    // Nine leading integers take 36 bytes, the nine floats through marginRight 36, alignment 4 and
    // the two extents 16, which makes 92. Adding or removing a field stops the build here.
    static_assert(sizeof(FNX_LineInfo) == 92, "a line record is 92 bytes");

    struct FNX_PageInfo
    {
        int32_t firstCharacterIndex;
        int32_t lastCharacterIndex;
        float ascender;
        float baseline;
        float descender;
    };

    // Array lengths are capacities, not counts: after Clear the counts are 0 while the arrays stay
    // as long as before. Loops over characters, words or lines should therefore stop at the
    // matching count.
    struct FNX_TextInfo : System::Object
    {
        // Finite limits rather than floating-point infinities. The positive one seeds the minimum
        // extent and the negative one the maximum, which leaves an empty line with an inverted
        // box.
        static constexpr Vector2 k_infinityPositive{32767.0f, 32767.0f};
        static constexpr Vector2 k_infinityNegative{-32767.0f, -32767.0f};

        ostrel::Ref<FNX_Text> textComponent;
        int32_t characterCount;
        int32_t spaceCount;
        int32_t wordCount;
        int32_t linkCount;
        int32_t lineCount;
        int32_t pageCount;
        // Clear leaves this as it is; the constructor with an owner starts it at 1 for the owner's
        // own mesh.
        int32_t materialCount;
        int32_t spriteCount;
        ostrel::Ref<ostrel::Array<FNX_CharacterInfo>> characterInfo;
        ostrel::Ref<ostrel::Array<FNX_WordInfo>> wordInfo;
        ostrel::Ref<ostrel::Array<FNX_LinkInfo>> linkInfo;
        ostrel::Ref<ostrel::Array<FNX_LineInfo>> lineInfo;
        ostrel::Ref<ostrel::Array<FNX_PageInfo>> pageInfo;
        // Entry 0 belongs to the text component itself. In the UI text, entry k above 0 goes with
        // the sub-mesh in slot k.
        ostrel::Ref<ostrel::Array<FNX_MeshInfo>> meshInfo;

        void _ctor();
        void _ctor(FNX_Text* owner);
        void Clear();
        // Passes updateMesh on to each entry, whereas Clear sets the vertex counts to 0 and leaves
        // the vertices alone.
        void ClearMeshInfo(bool updateMesh);
        // Every mesh entry laid out again for 8 (volumetric) or 4 vertices per quad.
        void ResetVertexLayout(bool volumetric);
        void ClearLineInfo();
    };
}
