/*
 * Allocates, resets and registers the arrays that hold one text's layout. Both constructors create
 * small starting arrays, and the one that takes an owner also ties mesh entry 0 to the owner's
 * mesh. Between layouts the clearing methods reset counts and seed values in place, so the arrays
 * keep their length and stale records may remain beyond the counts. ResetVertexLayout instead
 * builds the mesh entries again when the number of vertices per quad changes.
 */
#include "Managed/Fontrix/FontrixTextInfo.h"

#include "Managed/Fontrix/FontrixText.h"

namespace Fontrix
{
    // Leaves the text without an owner: no mesh is attached to entry 0 and materialCount is not
    // set, unlike in the overload below.
    void FNX_TextInfo::_ctor()
    {
        characterInfo = ostrel::Array<FNX_CharacterInfo>::New(8);
        wordInfo = ostrel::Array<FNX_WordInfo>::New(16);
        // Empty rather than null, so code can ask for its length before the first link is stored.
        linkInfo = ostrel::Array<FNX_LinkInfo>::New(0);
        lineInfo = ostrel::Array<FNX_LineInfo>::New(2);
        pageInfo = ostrel::Array<FNX_PageInfo>::New(4);
        meshInfo = ostrel::Array<FNX_MeshInfo>::New(1);
    }

    // The owner must not be null and must have its mesh ready, because get_mesh() is read here and
    // the result stored in entry 0.
    void FNX_TextInfo::_ctor(FNX_Text* owner)
    {
        textComponent = owner;
        characterInfo = ostrel::Array<FNX_CharacterInfo>::New(8);
        wordInfo = ostrel::Array<FNX_WordInfo>::New(4);
        linkInfo = ostrel::Array<FNX_LinkInfo>::New(0);
        lineInfo = ostrel::Array<FNX_LineInfo>::New(2);
        pageInfo = ostrel::Array<FNX_PageInfo>::New(4);
        meshInfo = ostrel::Array<FNX_MeshInfo>::New(1);
        (*meshInfo)[0].mesh = owner->get_mesh();
        materialCount = 1;
    }

    void FNX_TextInfo::Clear()
    {
        // materialCount and spriteCount are not part of this reset. The character, word and line
        // records stay in place too, so the counts tell which of them are valid.
        characterCount = spaceCount = wordCount = linkCount = lineCount = pageCount = 0;
        for (int64_t i = 0; i < meshInfo->Length(); ++i)
            (*meshInfo)[i].vertexCount = 0;
    }

    void FNX_TextInfo::ClearMeshInfo(bool updateMesh)
    {
        for (int64_t i = 0; i < meshInfo->Length(); ++i)
            (*meshInfo)[i].ClearVertices(updateMesh);
    }

    void FNX_TextInfo::ResetVertexLayout(bool volumetric)
    {
        // Each entry keeps its quads. Its present layout is read from its arrays (6 indices for 4
        // vertices, or 36 for 8), so a reset to the layout it already has keeps it too.
        for (int64_t i = 0; i < meshInfo->Length(); ++i)
        {
            FNX_MeshInfo& info = (*meshInfo)[i];
            // An entry without an index array has no layout to convert, and its quad count could
            // not be worked out.
            if (info.triangles.Get() == nullptr)
                continue;
            const int64_t indices = info.triangles->Length();
            // Ten flat quads have 60 indices and 40 vertices, and 120 > 120 is false; ten
            // volumetric ones have 360 and 80, and 720 > 240 is true. Without vertices the ratio
            // is unknown, so the entry is taken to have the opposite of the requested layout.
            const bool wasVolumetric = info.vertices.Get() != nullptr
                ? indices * 2 > info.vertices->Length() * 3
                : !volumetric;
            // The divisor must match the old layout: 60 / 6 and 360 / 36 both give 10 quads, while
            // 60 / 36 would keep just 1.
            info.Create(info.mesh, int32_t(indices / (wasVolumetric ? 36 : 6)), volumetric);
        }
    }

    void FNX_TextInfo::ClearLineInfo()
    {
        if (lineInfo.Get() == nullptr)
            lineInfo = ostrel::Array<FNX_LineInfo>::New(2);
        // Covers the whole array, not just the first lineCount records, so lines left from a
        // longer text are reset as well. The character indices and visibleCharacterCount keep
        // their old values.
        for (int64_t i = 0; i < lineInfo->Length(); ++i)
        {
            FNX_LineInfo& line = (*lineInfo)[i];
            line.controlCharacterCount = line.characterCount = line.spaceCount = line.wordCount = 0;
            line.maxAdvance = line.width = 0.0f;
            // Ascender and descender start at opposite extremes, as do the extents below, so a
            // running maximum or minimum takes over the first real value it meets.
            line.ascender = -32767.0f;
            line.descender = 32767.0f;
            line.lineExtentsMin = k_infinityPositive;
            line.lineExtentsMax = k_infinityNegative;
        }
    }
}

// clang-format off
OSTREL_STRUCT(Fontrix::FNX_Vertex)
{
    OSTREL_FIELDS(position, uv, uv2, uv4, color)
}

OSTREL_STRUCT(Fontrix::FNX_CharacterInfo)
{
    OSTREL_FIELDS(character, index, stringLength, elementType, textElement, fontAsset, spriteAsset, spriteIndex,
        material, materialReferenceIndex, usesAlternateTypeface, pointSize, lineNumber, pageNumber, vertexIndex)
    OSTREL_FIELDS(vertex0, vertex1, vertex2, vertex3, topLeft, bottomLeft, topRight, bottomRight, origin, ascender,
        baseLine, descender, xAdvance, aspectRatio, scale, color, underlineColor, strikethroughColor, highlightColor,
        style, isVisible)
}

OSTREL_STRUCT(Fontrix::FNX_WordInfo)
{
    OSTREL_FIELDS(textComponent, firstCharacterIndex, lastCharacterIndex, characterCount)
}

OSTREL_STRUCT(Fontrix::FNX_LinkInfo)
{
    OSTREL_FIELDS(textComponent, hashCode, linkIdFirstCharacterIndex, linkIdLength, linkTextfirstCharacterIndex,
        linkTextLength, linkID)
}

OSTREL_STRUCT(Fontrix::FNX_LineInfo)
{
    OSTREL_FIELDS(controlCharacterCount, characterCount, visibleCharacterCount, spaceCount, wordCount,
        firstCharacterIndex, firstVisibleCharacterIndex, lastCharacterIndex, lastVisibleCharacterIndex, length,
        lineHeight, ascender, baseline, descender, maxAdvance, width, marginLeft, marginRight, alignment,
        lineExtentsMin, lineExtentsMax)
}

OSTREL_STRUCT(Fontrix::FNX_PageInfo)
{
    OSTREL_FIELDS(firstCharacterIndex, lastCharacterIndex, ascender, baseline, descender)
}

OSTREL_CLASS(Fontrix::FNX_TextInfo, System::Object)
{
    // The two constructors share the name _ctor, so they are registered by signature.
    OSTREL_FIELDS(textComponent, characterCount, spaceCount, wordCount, linkCount, lineCount, pageCount,
        materialCount, spriteCount, characterInfo, wordInfo, linkInfo, lineInfo, pageInfo, meshInfo)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(Fontrix::FNX_Text*))
    OSTREL_METHODS(Clear, ClearMeshInfo, ResetVertexLayout, ClearLineInfo)
}
// clang-format on
