// Text element resolution before layout: every code point of the input buffer is tied to a glyph of
// some font asset (its own, a fallback, the package defaults or the missing glyph) and to the material
// that draws it, the materials are counted, and the character records and mesh buffers are sized.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixMaterials.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"

namespace Fontrix
{
    namespace
    {
        // Cap on the referenceCount of one material reference. ResolveCharacter tests it before
        // counting, so the 16,383rd character still fits and the 16,384th needs a copy of the
        // material.
        constexpr int32_t kMaxCharactersPerReference = 16383;

        bool IsWhiteSpace(int32_t c)
        {
            return FNX_IsWhiteSpace(c);
        }
        int32_t ToUpper(int32_t c)
        {
            return FNX_ToUpper(c);
        }
        int32_t ToLower(int32_t c)
        {
            return FNX_ToLower(c);
        }
        bool IsLower(int32_t c)
        {
            return FNX_IsLower(c);
        }
        bool IsUpper(int32_t c)
        {
            return FNX_IsUpper(c);
        }
        int32_t InstanceId(LudexEngine::Object* object)
        {
            return object != nullptr ? object->GetInstanceID() : 0;
        }
        bool HasAssets(List<FNX_FontAsset*>* list)
        {
            return list != nullptr && list->get_Count() > 0;
        }
    }

    // Makes room for count records and keeps the ones already written. The array is replaced, not
    // extended in place, so a record reference taken before this call points into the old array.
    void FNX_Text::GrowCharacterRecords(int32_t count)
    {
        auto* records = m_textInfo->characterInfo.Get();
        if (records != nullptr && records->Length() >= count)
            return;
        auto* grown = ostrel::Array<FNX_CharacterInfo>::New(RequestedArraySize(count));
        for (int64_t i = 0; records != nullptr && i < records->Length(); ++i)
            (*grown)[i] = (*records)[i];
        m_textInfo->characterInfo = grown;
    }

    // Both wrappers below call this before they add. With 4 slots and 4 entries the table becomes
    // 8 long. Existing indices stay valid, but references into the old array no longer reach the
    // table, so index m_materialReferences afresh after an add.
    void FNX_Text::GrowMaterialReferences()
    {
        // The table grows before a new entry would not fit.
        if (m_materialReferenceLookup->get_Count() >= m_materialReferences->Length())
        {
            auto* grown = ostrel::Array<FNX_MaterialReference>::New(m_materialReferences->Length() * 2);
            for (int64_t i = 0; i < m_materialReferences->Length(); ++i)
                (*grown)[i] = (*m_materialReferences)[i];
            m_materialReferences = grown;
        }
    }

    int32_t FNX_Text::AddTextMaterialReference(Material* material, FNX_FontAsset* fontAsset)
    {
        GrowMaterialReferences();
        return FNX_MaterialReference::AddMaterialReference(material, fontAsset, m_materialReferences,
            m_materialReferenceLookup);
    }

    int32_t FNX_Text::AddSpriteMaterialReference(FNX_SpriteAsset* spriteAsset)
    {
        GrowMaterialReferences();
        return FNX_MaterialReference::AddMaterialReference(spriteAsset->m_material, spriteAsset, m_materialReferences,
            m_materialReferenceLookup);
    }

    // Stops at the first hit in this order: the current font, its fallback table, the text's
    // sprite asset, the package fallback fonts, the default font, the default sprite asset. A null
    // result with spriteAsset set means a sprite was found; a null result with spriteAsset null
    // means nothing was. ResolveCharacter depends on that difference.
    FNX_Character* FNX_Text::FindCharacter(int32_t unicode, FNX_FontAsset** supplier, bool* alternative,
        FNX_SpriteAsset** spriteAsset, int32_t* spriteIndex)
    {
        FNX_Settings* settings = FNX_Settings::GetSettings();
        const uint32_t code = uint32_t(unicode);
        *spriteAsset = nullptr;
        *spriteIndex = -1;
        // A code point no font has may be a sprite: the text's sprite asset (with its fallbacks) comes
        // before the package fallbacks, the default sprite asset (alone) after the default font asset.
        // A sprite asset without a material has nothing to draw it with.
        auto sprite = [&](FNX_SpriteAsset* from, bool includeFallbacks) {
            if (from != nullptr)
                *spriteAsset = FNX_SpriteAsset::SearchForSpriteByUnicode(from, code, includeFallbacks, spriteIndex);
            return *spriteAsset != nullptr && *spriteIndex >= 0 && (*spriteAsset)->m_material.Get() != nullptr;
        };
        FNX_Character* found = FNX_FontAssetUtilities::GetCharacterFromFontAsset(code, m_currentFontAsset, false,
            m_styleInEffect, m_weightInEffect, alternative, supplier);
        if (found == nullptr && HasAssets(m_currentFontAsset->m_fallbackFontAssetTable))
            found = FNX_FontAssetUtilities::GetCharacterFromFontAssets(code,
                m_currentFontAsset->m_fallbackFontAssetTable, true, m_styleInEffect, m_weightInEffect, alternative,
                supplier);
        if (found == nullptr && sprite(m_spriteAsset, true))
            return nullptr;
        if (found == nullptr && settings != nullptr && HasAssets(settings->m_fallbackFontAssets))
            found = FNX_FontAssetUtilities::GetCharacterFromFontAssets(code, settings->m_fallbackFontAssets, true,
                m_styleInEffect, m_weightInEffect, alternative, supplier);
        if (found == nullptr && settings != nullptr && settings->m_defaultFontAsset.Get() != nullptr)
            found = FNX_FontAssetUtilities::GetCharacterFromFontAsset(code, settings->m_defaultFontAsset, true,
                m_styleInEffect, m_weightInEffect, alternative, supplier);
        if (found == nullptr && settings != nullptr && sprite(settings->m_defaultSpriteAsset, false))
            return nullptr;
        *spriteAsset = nullptr;
        *spriteIndex = -1;
        // The sprite outputs are cleared before this point because a rejected sprite search may
        // have left an asset in them, and ResolveCharacter would then record a sprite instead of
        // the character.
        return found;
    }

    // Needs a free slot at m_totalCharacterCount and m_currentMaterialIndex already set to the
    // sprite's material; both callers put the index back afterwards. The sprite counts as a
    // character in the total and again in m_resolvedSpriteCount.
    void FNX_Text::AddSpriteRecord(FNX_SpriteAsset* spriteAsset, int32_t spriteIndex, char16_t character,
        int32_t stringIndex, int32_t stringLength)
    {
        ++(*m_materialReferences)[m_currentMaterialIndex].referenceCount;
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_totalCharacterCount];
        record.elementType = 1;
        record.character = character;
        record.spriteIndex = spriteIndex;
        record.fontAsset = m_currentFontAsset;
        record.spriteAsset = spriteAsset;
        record.materialReferenceIndex = m_currentMaterialIndex;
        record.material = (*m_materialReferences)[m_currentMaterialIndex].material;
        record.textElement = spriteAsset->get_spriteCharacterTable()->get_Item(spriteIndex);
        record.usesAlternateTypeface = false;
        record.index = stringIndex;
        record.stringLength = stringLength;
        ++m_totalCharacterCount;
        ++m_resolvedSpriteCount;
    }

    // Tries the missing glyph in the current font, the package fallbacks and the default font,
    // then settles for a space from the current font. It overwrites input.unicode in the caller's
    // buffer, so later readers see the replacement and not the code point that was missing. The
    // result can still be null when the space is not found either.
    FNX_Character* FNX_Text::FindReplacement(FNX_InputChar& input, FNX_FontAsset** supplier, bool* alternative)
    {
        FNX_Settings* settings = FNX_Settings::GetSettings();
        // Without settings, or with the setting at 0, the default glyph is used, the same rule as
        // in FNX_Settings::MissingGlyph.
        const int32_t missing = settings != nullptr ? settings->m_missingGlyphCodePoint : 0;
        const int32_t notFound = input.unicode;
        input.unicode = missing == 0 ? FNX_Settings::kDefaultMissingGlyph : missing;
        auto search = [&](int32_t code) {
            FNX_Character* found = FNX_FontAssetUtilities::GetCharacterFromFontAsset(uint32_t(code), m_currentFontAsset,
                true, m_styleInEffect, m_weightInEffect, alternative, supplier);
            if (found == nullptr && settings != nullptr && HasAssets(settings->m_fallbackFontAssets))
                found = FNX_FontAssetUtilities::GetCharacterFromFontAssets(uint32_t(code),
                    settings->m_fallbackFontAssets, true, m_styleInEffect, m_weightInEffect, alternative, supplier);
            if (found == nullptr && settings != nullptr && settings->m_defaultFontAsset.Get() != nullptr)
                found = FNX_FontAssetUtilities::GetCharacterFromFontAsset(uint32_t(code), settings->m_defaultFontAsset,
                    true, m_styleInEffect, m_weightInEffect, alternative, supplier);
            return found;
        };
        if (FNX_Character* found = search(input.unicode))
            return found;
        input.unicode = ' ';
        FNX_Character* space = FNX_FontAssetUtilities::GetCharacterFromFontAsset(' ', m_currentFontAsset, true,
            m_styleInEffect, m_weightInEffect, alternative, supplier);
        // Reached only when the missing glyph itself was not found, so a successful replacement by
        // that glyph logs nothing here. The message takes notFound because input.unicode is a
        // space by now.
        if (settings == nullptr || !settings->m_missingCharacterWarningsOff)
        {
            // The code point as the escape names it: at least four hexadecimal digits.
            char code[16];
            std::snprintf(code, sizeof(code), "%04X", uint32_t(notFound));
            const std::string message = std::string("The character with Unicode value \\u") + code +
                " was not found in the font asset or any of its fallbacks; it was replaced "
                "by a space.";
            LudexEngine::Debug::LogWarning(ostrel::NewString(message.c_str()), this);
        }
        return space;
    }

    // Turns one buffer entry into one record: applies the case style, finds a sprite or a
    // character, switches to the supplier's font and material if that is another font, counts the
    // character, writes the record and switches back. Without the switch back, the next character
    // would be searched from the fallback font instead of the text's current one.
    void FNX_Text::ResolveCharacter(FNX_InputChar& input)
    {
        FNX_FontAsset* previousFont = m_currentFontAsset;
        Material* previousMaterial = m_currentMaterial;
        const int32_t previousIndex = m_currentMaterialIndex;
        int32_t code = input.unicode;
        if (m_elementType == 0)
        {
            // The bits are tested in the order 16, 8, 32 and the first one set wins: with 24 in
            // effect, 'a' becomes 'A' and 'A' stays. Only the local code is converted, not the
            // buffer entry.
            if ((m_styleInEffect & 16) != 0)
                code = IsLower(code) ? ToUpper(code) : code;
            else if ((m_styleInEffect & 8) != 0)
                code = IsUpper(code) ? ToLower(code) : code;
            else if ((m_styleInEffect & 32) != 0)
                code = IsLower(code) ? ToUpper(code) : code;
        }
        bool alternative = false;
        FNX_FontAsset* supplier = nullptr;
        FNX_SpriteAsset* spriteAsset = nullptr;
        int32_t spriteIndex = -1;
        FNX_Character* character = FindCharacter(code, &supplier, &alternative, &spriteAsset, &spriteIndex);
        if (spriteAsset != nullptr)
        {
            m_currentMaterialIndex = AddSpriteMaterialReference(spriteAsset);
            AddSpriteRecord(spriteAsset, spriteIndex, char16_t(code), input.stringIndex, input.length);
            m_elementType = 0;
            m_currentMaterialIndex = previousIndex;
            return;
        }
        if (character == nullptr)
        {
            character = FindReplacement(input, &supplier, &alternative);
            // The replacement is taken as it is, without case conversion, and it decides below
            // whether the entry counts as white space.
            code = input.unicode;
        }
        const bool fallback = character != nullptr && supplier != nullptr &&
            InstanceId(supplier) != InstanceId(m_currentFontAsset);
        if (fallback)
        {
            m_currentFontAsset = supplier;
            FNX_Settings* settings = FNX_Settings::GetSettings();
            const bool matchPreset = settings != nullptr && settings->m_fallbackUsesMainMaterial;
            m_currentMaterial = matchPreset
                ? FNX_MaterialManager::GetFallbackMaterial(m_currentMaterial, supplier->m_material)
                : supplier->m_material.Get();
            m_currentMaterialIndex = AddTextMaterialReference(m_currentMaterial, m_currentFontAsset);
        }
        // White space and the zero-width space U+200B get a record but are not counted, so they
        // take no room in the mesh buffers sized from referenceCount. The text "a b" makes three
        // records and a count of 2.
        if (!IsWhiteSpace(code) && code != 0x200B)
        {
            if ((*m_materialReferences)[m_currentMaterialIndex].referenceCount < kMaxCharactersPerReference)
                ++(*m_materialReferences)[m_currentMaterialIndex].referenceCount;
            else
            {
                // A reference counts at most 16,383 characters: the rest go to a copy of its material.
                auto* copy = ostrel::New<Material>(m_currentMaterial);
                m_currentMaterial = copy;
                m_currentMaterialIndex = AddTextMaterialReference(copy, m_currentFontAsset);
                ++(*m_materialReferences)[m_currentMaterialIndex].referenceCount;
            }
        }
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_totalCharacterCount];
        record.elementType = 0;
        record.textElement = character;
        record.usesAlternateTypeface = alternative;
        record.character = char16_t(code);
        record.fontAsset = m_currentFontAsset;
        record.spriteAsset = nullptr;
        record.index = input.stringIndex;
        record.stringLength = input.length;
        record.material = m_currentMaterial;
        record.materialReferenceIndex = m_currentMaterialIndex;
        // Taken after the adds above, because growing the table replaces the array.
        FNX_MaterialReference& reference = (*m_materialReferences)[m_currentMaterialIndex];
        reference.isFallbackMaterial = fallback;
        if (fallback)
        {
            reference.fallbackMaterial = previousMaterial;
            m_currentFontAsset = previousFont;
            m_currentMaterial = previousMaterial;
            m_currentMaterialIndex = previousIndex;
        }
        ++m_totalCharacterCount;
    }

    // Resets the parse state, registers the text's own font and material, then walks the buffer up
    // to the first zero code point, giving tags to ParseRichTextTag and the rest to
    // ResolveCharacter. Returns the number of records, or 0 when the font asset, the material or
    // the buffer is missing; the earlier records and mesh buffers are then left alone.
    int32_t FNX_Text::ResolveTextElements(ostrel::Array<FNX_InputChar>* buffer, bool canvas)
    {
        m_totalCharacterCount = 0;
        m_resolvedSpriteCount = 0;
        m_isBold = false;
        m_noParse = false;
        if (m_fontAsset.Get() == nullptr || m_sharedMaterial.Get() == nullptr || buffer == nullptr)
            return 0;
        m_styleInEffect = m_fontStyle;
        // A base style with the bold bit takes weight 700 whatever m_fontWeight holds, and the
        // weight stack gets the same value as its default.
        m_weightInEffect = (m_fontStyle & 1) != 0 ? 700 : m_fontWeight;
        m_weightStack->SetDefault(m_weightInEffect);
        m_styleCounters.Clear();
        m_currentFontAsset = m_fontAsset;
        m_currentMaterial = m_sharedMaterial;
        m_currentMaterialIndex = 0;
        FNX_MaterialReference first{};
        first._ctor(0, m_currentFontAsset, nullptr, m_currentMaterial, m_padding);
        m_materialReferenceStack->SetDefault(first);
        m_materialReferenceLookup->Clear();
        // m_currentMaterialIndex was set to 0 above, which relies on this being the first entry
        // after the clear. An add placed before it would shift the text's own material.
        AddTextMaterialReference(m_currentMaterial, m_currentFontAsset);
        if (m_textInfo.Get() == nullptr)
            m_textInfo = ostrel::New<FNX_TextInfo>(this);
        m_elementType = 0;
        if (LudexEngine::Object::op_Implicit(m_linkedText))
        {
            m_linkedText->set_text(ostrel::NewString(""));
            m_linkedText->RebuildNow();
        }
        for (int32_t i = 0; i < buffer->Length() && (*buffer)[i].unicode != 0; ++i)
        {
            // Runs on every step so that the slot at m_totalCharacterCount exists before either
            // path writes to it. A tag that adds no record leaves the slot for the next step.
            GrowCharacterRecords(m_totalCharacterCount + 1);
            int32_t end = i;
            const int32_t indexBeforeTag = m_currentMaterialIndex;
            // A '<' that does not parse as a tag falls through and is resolved like an ordinary
            // character.
            if (m_richText && (*buffer)[i].unicode == '<' && ParseRichTextTag(buffer, i + 1, &end))
            {
                // Only a sprite tag adds a character.
                if ((m_styleInEffect & 1) != 0)
                    m_isBold = true;
                if (m_elementType == 1)
                {
                    // The record spans the whole tag in the source string: with the '<' at 5 and
                    // the tag's last entry at 20, the length is 16. Its character is 0xE000 plus
                    // the sprite index, so sprite 3 is stored as 0xE003.
                    const int32_t from = (*buffer)[i].stringIndex;
                    AddSpriteRecord(m_currentSpriteAsset, m_currentSpriteIndex, char16_t(0xE000 + m_currentSpriteIndex),
                        from, (*buffer)[end].stringIndex - from + 1);
                    m_elementType = 0;
                    // Only a sprite gives the index back. After other tags, whatever index the
                    // parser left stays in effect for the characters that follow.
                    m_currentMaterialIndex = indexBeforeTag;
                }
                i = end;
                continue;
            }
            ResolveCharacter((*buffer)[i]);
        }
        // A measuring pass returns just the count and leaves the mesh buffers as they are. It uses
        // up the flag and sets m_parseRequired, so a new measuring pass has to set m_measuring
        // again.
        if (m_measuring)
        {
            m_measuring = false;
            m_parseRequired = true;
            return m_totalCharacterCount;
        }
        SizeMeshBuffers(canvas);
        return m_totalCharacterCount;
    }

    // Fits the mesh array, the character records and the buffers of each material to the counts
    // gathered. It has to run after the whole buffer is resolved, since the reference counts are
    // final only then.
    void FNX_Text::SizeMeshBuffers(bool canvas)
    {
        FNX_TextInfo* info = m_textInfo;
        const int32_t materialCount = m_materialReferenceLookup->get_Count();
        info->spriteCount = m_resolvedSpriteCount;
        info->materialCount = materialCount;
        auto* meshes = info->meshInfo.Get();
        if (meshes == nullptr || meshes->Length() < materialCount)
        {
            auto* grown = ostrel::Array<FNX_MeshInfo>::New(materialCount);
            for (int64_t k = 0; meshes != nullptr && k < meshes->Length(); ++k)
                (*grown)[k] = (*meshes)[k];
            info->meshInfo = meshes = grown;
        }
        auto* records = info->characterInfo.Get();
        // The slack of 256 keeps small changes in length from reallocating. With 100 characters,
        // 356 records stay, while 357 are cut to RequestedArraySize(256).
        if (records != nullptr && records->Length() > m_totalCharacterCount + 256)
        {
            const int32_t size = RequestedArraySize(std::max(m_totalCharacterCount + 1, 256));
            auto* shrunk = ostrel::Array<FNX_CharacterInfo>::New(size);
            for (int32_t i = 0; i < size && i < records->Length(); ++i)
                (*shrunk)[i] = (*records)[i];
            info->characterInfo = shrunk;
        }
        const bool volumetric = !canvas && m_volumetric;
        const int32_t perCharacter = volumetric ? 8 : 4;
        for (int32_t k = 0; k < materialCount; ++k)
        {
            FNX_MeshInfo& mesh = (*meshes)[k];
            // Entry 0 is never passed to PrepareSubMesh. For the others a true result drops the
            // vertices, so the Create branch below builds the entry anew instead of resizing it.
            if (k >= 1 && PrepareSubMesh(k))
                mesh.vertices = nullptr;
            const int32_t n = (*m_materialReferences)[k].referenceCount;
            // Unlike the records' block rule, 1,024 characters still round up to a power of two.
            const int32_t quads = n <= 1024 ? LudexEngine::Mathf::NextPowerOfTwo(n + 1) : n + 256;
            LudexEngine::Mesh* target = MeshOfBuffer(k);
            if (mesh.vertices.Get() == nullptr)
            {
                mesh.Create(target != nullptr ? target : mesh.mesh.Get(), n + 1, volumetric);
                continue;
            }
            const int32_t held = int32_t(mesh.vertices->Length());
            const bool small = held < perCharacter * n;
            // Both forms allow 256 spare characters of four vertices: with n at 10, 1,064 held
            // vertices stay and 1,068 are idle. A volumetric character takes eight, so there the
            // 1,024 spare vertices are 128 characters.
            const bool idle = canvas ? (held / 4) - n > 256 : held > perCharacter * n + 1024;
            // Growing needs no permission, since the characters would not fit otherwise. Shrinking
            // also needs m_shrinkBuffers and an n above 0, so a material without counted
            // characters keeps its buffers.
            if (small || (m_shrinkBuffers && n > 0 && idle))
                mesh.ResizeBuffers(quads, volumetric);
        }
        ClearIdleSubMeshes(materialCount);
    }
}
