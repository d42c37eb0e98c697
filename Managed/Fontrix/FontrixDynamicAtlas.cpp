// The dynamic font atlas: glyphs rasterised from the source font on demand and packed into the asset's single
// atlas page by the glyph engine, their glyphs and characters registered in the tables and lookups.
#include <unordered_set>

#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Managed/Fontrix/FontrixMaterials.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace Fontrix
{
    using LudexEngine::Texture2D;
    using LudexEngine::TextureFormat;
    using LudexEngine::TextCore::LowLevel::FontEngine;

    namespace
    {
        // Set in bitmap render modes and clear in distance field modes. The default mode 4165 is
        // 0x1045, where this bit is clear, so it takes the distance field path.
        constexpr int32_t kBitmapRenderModeBit = 0x10;
        using LudexEngine::TextCore::LowLevel::GlyphPackingMode;
        using LudexEngine::TextCore::LowLevel::GlyphRenderMode;
        // Used where the engine adds glyphs by index from the loaded face. The contact point rule
        // below serves AddCharacterWithGlyph, which packs a glyph object it was handed.
        constexpr GlyphPackingMode kPackBestShortSideFit = GlyphPackingMode::BestShortSideFit;
        constexpr GlyphPackingMode kPackContactPoint = GlyphPackingMode::ContactPointRule;

        // Joins the parts in order. A null part, such as an absent name, is swapped for a fresh
        // string, so no null part reaches Concat.
        System::String* AtlasText(std::initializer_list<System::String*> parts)
        {
            System::String* out = ostrel::NewString("");
            for (System::String* part : parts)
                out = System::String::Concat(out, part != nullptr ? part : ostrel::NewString(""));
            return out;
        }

        bool AtlasExists(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // The free area of an unused page. The margin comes off the width and height while the
        // origin stays at 0, 0, so 1024 by 1024 with a margin of 1 gives a 1023 by 1023 rectangle.
        GlyphRect FullRect(int32_t width, int32_t height, int32_t margin)
        {
            return GlyphRect{0, 0, width - margin, height - margin};
        }

        // Leaves the list non-null and empty either way. An existing list is emptied in place, so
        // anything else that refers to the same list sees it emptied too.
        template<typename T>
        void ClearOrCreate(Ref<T>& list)
        {
            if (list.Get() == nullptr)
                list = ostrel::New<T>();
            else
                list->Clear();
        }

        void WarnNotReadable(FNX_FontAsset* asset, Texture2D* page)
        {
            LudexEngine::Debug::LogWarning(
                AtlasText({ostrel::NewString("Unable to add glyphs to font asset ["), asset->get_name(),
                    ostrel::NewString("]: its atlas texture ["), page->get_name(),
                    ostrel::NewString("] is not readable.")}),
                page);
        }

        // The void pointer gives this and UnitAt one signature, so a single batch routine can walk
        // an array or a string. Nothing checks the cast, so each reader must be paired with its
        // own input type.
        uint32_t CodePointAt(void* input, int32_t i)
        {
            return (*static_cast<CodePointArray*>(input))[i];
        }

        // Yields one UTF-16 unit widened to 32 bits, so the matching count is the string's length
        // in units.
        uint32_t UnitAt(void* input, int32_t i)
        {
            return static_cast<System::String*>(input)->chars[i];
        }
    }

    FNX_FontAsset* FNX_FontAsset::CreateFontAsset(LudexEngine::TextRenderingModule::Font* font)
    {
        // Point size 90, padding 9, render mode 4165, a 1024 by 1024 page, and population mode 1,
        // which keeps the source font so that glyphs can be added later.
        return CreateFontAsset(font, 90, 9, 4165, 1024, 1024, 1);
    }

    FNX_FontAsset* FNX_FontAsset::CreateFontAsset(LudexEngine::TextRenderingModule::Font* font,
        int32_t samplingPointSize, int32_t atlasPadding, int32_t renderMode, int32_t atlasWidth, int32_t atlasHeight,
        int32_t atlasPopulationMode)
    {
        auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_FontAsset>();
        asset->m_version = FNX_Settings::get_version();
        // The order matters: the engine is initialised, then given a face, and GetFaceInfo then
        // describes the face loaded last.
        FontEngine::InitializeFontEngine();
        FontEngine::LoadFontFace(font, samplingPointSize);
        asset->m_faceInfo = FontEngine::GetFaceInfo();
        // Only mode 1 keeps the font. LoadSourceFace needs this reference to load the face again
        // when glyphs are added.
        if (atlasPopulationMode == 1)
            asset->m_sourceFontFile = font;
        asset->m_atlasPopulationMode = atlasPopulationMode;
        asset->m_atlasWidth = atlasWidth;
        asset->m_atlasHeight = atlasHeight;
        asset->m_atlasPadding = atlasPadding;
        asset->m_atlasRenderMode = renderMode;

        // The page starts at 0 by 0, which PrepareAtlasPage takes as not yet allocated, so it gets
        // its full size only when a glyph is first needed.
        auto* page = ostrel::New<Texture2D>(int32_t(0), int32_t(0), TextureFormat::Alpha8, false);
        asset->m_atlasTextures = TextureArray::New(1);
        (*asset->m_atlasTextures)[0] = page;

        // Has to follow the size, padding and render mode assignments, because CreateAtlasMaterial
        // reads those fields from the asset.
        asset->m_material = asset->CreateAtlasMaterial(page);

        asset->m_freeGlyphRects = ostrel::New<List<GlyphRect>>();
        asset->m_freeGlyphRects->Add(FullRect(atlasWidth, atlasHeight, asset->PackingMargin()));
        asset->m_usedGlyphRects = ostrel::New<List<GlyphRect>>();
        asset->LoadDefinition();
        return asset;
    }

    LudexEngine::Material* FNX_FontAsset::CreateAtlasMaterial(Texture2D* page)
    {
        const bool bitmap = (m_atlasRenderMode & kBitmapRenderModeBit) != 0;
        using P = FNX_ShaderProperty;
        auto* material = ostrel::New<LudexEngine::Material>(
            bitmap ? FNX_ShaderUtilities::get_bitmapShader() : FNX_ShaderUtilities::get_distanceFieldShader());
        material->SetTexture(FNX_ShaderUtilities::ID(P::MainTex), page);
        // The size comes from the asset and not from the page, which is still 0 by 0 when
        // CreateFontAsset calls this.
        material->SetFloat(FNX_ShaderUtilities::ID(P::TextureWidth), float(m_atlasWidth));
        material->SetFloat(FNX_ShaderUtilities::ID(P::TextureHeight), float(m_atlasHeight));
        if (!bitmap)
        {
            // Distance field shaders only. The scale is one more than the padding, so a padding of
            // 9 gives 10.
            material->SetFloat(FNX_ShaderUtilities::ID(P::GradientScale), float(m_atlasPadding + 1));
            material->SetFloat(FNX_ShaderUtilities::ID(P::WeightNormal), m_regularStyleWeight);
            material->SetFloat(FNX_ShaderUtilities::ID(P::WeightBold), m_boldStyleWeight);
        }
        return material;
    }

    // Holds back one pixel of width and height in distance field modes and none in bitmap modes.
    // Creation and ClearFontAssetData both use it, so a cleared asset gets the same free area as a
    // new one.
    int32_t FNX_FontAsset::PackingMargin() const
    {
        return (m_atlasRenderMode & kBitmapRenderModeBit) != 0 ? 0 : 1;
    }

    // The engine reports success as 0. Loading also changes the engine's current face, which later
    // GetGlyphIndex calls depend on, and it uses the recorded point size so that new glyphs match
    // the asset's face metrics.
    bool FNX_FontAsset::LoadSourceFace()
    {
        return FontEngine::LoadFontFace(m_sourceFontFile, m_faceInfo.pointSize) == 0;
    }

    // Gives 0 both when the face cannot be loaded and when it has no glyph for the code point; a
    // caller cannot tell the two apart.
    uint32_t FNX_FontAsset::GetGlyphIndex(uint32_t unicode)
    {
        return LoadSourceFace() ? FontEngine::GetGlyphIndex(unicode) : 0u;
    }

    // Gives the current page its real size on first use. A page that already has a size returns
    // true before the readability test, so checkReadable matters only while a dimension is still
    // 0. With checkReadable false the result is always true, which is why those callers ignore it.
    bool FNX_FontAsset::PrepareAtlasPage(bool checkReadable)
    {
        Texture2D* page = (*m_atlasTextures)[m_atlasTextureIndex];
        if (page->get_width() != 0 && page->get_height() != 0)
            return true;
        if (checkReadable && !page->get_isReadable())
        {
            WarnNotReadable(this, page);
            return false;
        }
        // These are the same fields the free rectangle was built from, so positions chosen by the
        // packer fall inside the page.
        page->Resize(m_atlasWidth, m_atlasHeight);
        FontEngine::ResetAtlasTexture(page);
        return true;
    }

    // The table and the lookup have to change together. Adding a key twice to a dictionary throws,
    // so callers first make sure the glyph index is absent.
    void FNX_FontAsset::AddGlyphToTables(Glyph* glyph)
    {
        m_glyphTable->Add(glyph);
        m_glyphLookupDictionary->Add(glyph->index, glyph);
    }

    void FNX_FontAsset::AddCharacterToTables(FNX_Character* character)
    {
        m_characterTable->Add(character);
        m_characterLookupDictionary->Add(character->m_unicode, character);
    }

    // Adds one character, reusing the glyph when another code point already brought it in. The
    // character lookup is not consulted here, so the caller must know the code point is absent, or
    // AddCharacterToTables would add a duplicate key. On each false return the out character is
    // null.
    bool FNX_FontAsset::TryAddCharacterInternal(uint32_t unicode, FNX_Character** character)
    {
        *character = nullptr;
        if (!LoadSourceFace())
            return false;
        const uint32_t glyphIndex = FontEngine::GetGlyphIndex(unicode);
        if (glyphIndex == 0)
            return false;

        Glyph* glyph = nullptr;
        if (!m_glyphLookupDictionary->TryGetValue(glyphIndex, &glyph))
        {
            if (!PrepareAtlasPage(true))
                return false;
            if (!FontEngine::TryAddGlyphToTexture(glyphIndex, m_atlasPadding, kPackBestShortSideFit, m_freeGlyphRects,
                    m_usedGlyphRects, GlyphRenderMode(m_atlasRenderMode), (*m_atlasTextures)[m_atlasTextureIndex],
                    &glyph))
                return false;
            AddGlyphToTables(glyph);
            m_glyphIndexList->Add(glyphIndex);
        }
        *character = ostrel::New<FNX_Character>(unicode, glyph);
        AddCharacterToTables(*character);
        if (FNX_Settings::get_fontFeaturesAtRunTime())
            UpdateGlyphAdjustmentRecords();
        return true;
    }

    // The body both batched forms share: `unitAt` reads the i-th input unit, `missing` receives a code point
    // whose glyph did not fit. A code point or glyph repeated in the request is taken once.
    template<typename Missing>
    bool FNX_FontAsset::TryAddCharactersBatch(int32_t count, uint32_t (*unitAt)(void*, int32_t), void* input,
        Missing missing)
    {
        // m_glyphIndexList keeps its content after the return: both callers read its count to
        // learn whether any glyph was put forward for packing.
        ClearOrCreate(m_glyphIndexList);
        ClearOrCreate(m_charactersToAdd);
        bool allHaveGlyphs = true;
        // New glyphs enter the lookups only after packing, so these sets catch repeats until then.
        // For "aab" on an empty asset, with a font that has separate glyphs for both letters, the
        // second a is skipped, leaving two characters and two glyph indices.
        std::unordered_set<uint32_t> pendingCodes, pendingGlyphs;
        for (int32_t i = 0; i < count; ++i)
        {
            const uint32_t unicode = unitAt(input, i);
            if (m_characterLookupDictionary->ContainsKey(unicode) || pendingCodes.count(unicode) != 0)
                continue;
            const uint32_t glyphIndex = FontEngine::GetGlyphIndex(unicode);
            if (glyphIndex == 0)
            {
                allHaveGlyphs = false;
                continue;
            }
            // Carries just the glyph index for now; m_glyph is filled in once the Glyph object is
            // known.
            auto* character = ostrel::New<FNX_Character>(unicode, glyphIndex);
            Glyph* glyph = nullptr;
            // The atlas already has this glyph through another code point, so the character is
            // registered at once without packing. A repeat of it later in the input is then caught
            // by the character lookup.
            if (m_glyphLookupDictionary->TryGetValue(glyphIndex, &glyph))
            {
                character->m_glyph = glyph;
                AddCharacterToTables(character);
                continue;
            }
            pendingCodes.insert(unicode);
            // Different code points can map to one glyph. The index is queued once, but each
            // character is queued, so both end up sharing the glyph.
            if (pendingGlyphs.insert(glyphIndex).second)
                m_glyphIndexList->Add(glyphIndex);
            m_charactersToAdd->Add(character);
        }
        if (m_glyphIndexList->get_Count() == 0)
            return false;

        PrepareAtlasPage(false);
        ostrel::Array<Ref<Glyph>>* glyphs = nullptr;
        // A false result can still come with some glyphs placed, so it is kept for the return
        // value and whatever the engine handed back is registered first.
        const bool allPlaced = FontEngine::TryAddGlyphsToTexture(m_glyphIndexList, m_atlasPadding,
            kPackBestShortSideFit, m_freeGlyphRects, m_usedGlyphRects, GlyphRenderMode(m_atlasRenderMode),
            (*m_atlasTextures)[m_atlasTextureIndex], &glyphs);
        // The engine's shared buffer ends its glyphs with a null; later entries are left from earlier calls.
        for (int64_t i = 0; glyphs != nullptr && i < glyphs->Length() && (*glyphs)[i].Get() != nullptr; ++i)
            if (!m_glyphLookupDictionary->ContainsKey((*glyphs)[i]->index))
                AddGlyphToTables((*glyphs)[i]);

        // Success is judged per character, by whether its glyph index reached the lookup. If three
        // distinct glyphs were queued and two fitted, the characters of those two are registered
        // and those of the third go to missing.
        for (int32_t i = 0; i < m_charactersToAdd->get_Count(); ++i)
        {
            FNX_Character* character = m_charactersToAdd->get_Item(i);
            Glyph* glyph = nullptr;
            if (m_glyphLookupDictionary->TryGetValue(character->m_glyphIndex, &glyph))
            {
                character->m_glyph = glyph;
                AddCharacterToTables(character);
            }
            else
            {
                missing(character->m_unicode);
            }
        }
        return allPlaced && allHaveGlyphs;
    }

    bool FNX_FontAsset::TryAddCharacters(CodePointArray* unicodes, CodePointArray** missingUnicodes)
    {
        // This list is static and shared by all font assets, so it is emptied for each request and
        // its content is copied into a new array before being handed out.
        ClearOrCreate(s_missingUnicodesFromFontFile);
        // Reports the whole request as missing and returns false, so a caller can return its
        // result directly. The caller receives a copy, not its own array. A null input cannot be
        // copied and throws, after the warning has been logged.
        const auto wholeInput = [&] {
            if (unicodes == nullptr)
                ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null.");
            CodePointArray* copy = CodePointArray::New(unicodes->Length());
            for (int64_t i = 0; i < unicodes->Length(); ++i)
                (*copy)[i] = (*unicodes)[i];
            *missingUnicodes = copy;
            return false;
        };
        const bool staticAsset = m_atlasPopulationMode == 0;
        if (unicodes == nullptr || unicodes->Length() == 0 || staticAsset)
        {
            LudexEngine::Debug::LogWarning(
                AtlasText({ostrel::NewString("Unable to add characters to font asset ["), get_name(),
                    ostrel::NewString(staticAsset ? "] because it is static." : "] because nothing was requested.")}),
                this);
            return wholeInput();
        }
        // The face must be loaded before the batch starts, because the batch asks the engine for
        // glyph indices without loading a face itself.
        if (!LoadSourceFace())
            return wholeInput();

        const bool added = TryAddCharactersBatch(int32_t(unicodes->Length()), CodePointAt, unicodes,
            [](uint32_t unicode) { s_missingUnicodesFromFontFile->Add(unicode); });
        if (m_glyphIndexList->get_Count() == 0)
            return wholeInput();
        *missingUnicodes = nullptr;
        const int32_t missing = s_missingUnicodesFromFontFile->get_Count();
        // An array is allocated only when there is something to report, so at this point a null
        // result means that no queued glyph was left out.
        if (missing > 0)
        {
            *missingUnicodes = CodePointArray::New(missing);
            for (int32_t i = 0; i < missing; ++i)
                (**missingUnicodes)[i] = s_missingUnicodesFromFontFile->get_Item(i);
        }
        return added;
    }

    bool FNX_FontAsset::TryAddCharacters(CodePointArray* unicodes)
    {
        CodePointArray* missing = nullptr;
        return TryAddCharacters(unicodes, &missing);
    }

    // Follows the array form, but reports the whole request by handing back the input string
    // itself. That is set before the face is loaded, so a failed load already has its answer. A
    // null input logs the warning and comes back as null instead of throwing.
    bool FNX_FontAsset::TryAddCharacters(System::String* characters, System::String** missingCharacters)
    {
        ClearOrCreate(s_missingUnicodesFromFontFile);
        const bool staticAsset = m_atlasPopulationMode == 0;
        if (characters == nullptr || characters->length == 0 || staticAsset)
        {
            LudexEngine::Debug::LogWarning(
                AtlasText({ostrel::NewString("Unable to add characters to font asset ["), get_name(),
                    ostrel::NewString(staticAsset ? "] because it is static." : "] because nothing was requested.")}),
                this);
            *missingCharacters = characters;
            return false;
        }
        *missingCharacters = characters;
        if (!LoadSourceFace())
            return false;

        System::String* missing = ostrel::NewString("");
        const bool added = TryAddCharactersBatch(characters->length, UnitAt, characters, [&](uint32_t unicode) {
            // Narrowing loses nothing, because the values passed here were read as 16-bit units by
            // UnitAt.
            const char16_t unit = char16_t(unicode);
            missing = System::String::Concat(missing, ostrel::NewStringUTF16(&unit, 1));
        });
        if (m_glyphIndexList->get_Count() == 0)
            return false;
        *missingCharacters = missing;
        return added;
    }

    bool FNX_FontAsset::TryAddCharacters(System::String* characters)
    {
        // The longer overload writes through its out pointer without a null check, so a local has
        // to receive the result even though it is dropped.
        System::String* missing = nullptr;
        return TryAddCharacters(characters, &missing);
    }

    // A code point that is already registered counts as success. No face is loaded here, so the
    // index comes from the face the engine currently holds, and the caller must have loaded the
    // right one.
    bool FNX_FontAsset::TryAddCharacter(uint32_t unicode)
    {
        if (m_characterLookupDictionary->ContainsKey(unicode))
            return true;
        const uint32_t glyphIndex = FontEngine::GetGlyphIndex(unicode);
        if (glyphIndex == 0)
            return false;
        Glyph* glyph = nullptr;
        if (!m_glyphLookupDictionary->TryGetValue(glyphIndex, &glyph))
        {
            PrepareAtlasPage(false);
            if (!FontEngine::TryAddGlyphToTexture(glyphIndex, m_atlasPadding, kPackBestShortSideFit, m_freeGlyphRects,
                    m_usedGlyphRects, GlyphRenderMode(m_atlasRenderMode), (*m_atlasTextures)[m_atlasTextureIndex],
                    &glyph))
                return false;
            AddGlyphToTables(glyph);
        }
        AddCharacterToTables(ostrel::New<FNX_Character>(unicode, glyph));
        return true;
    }

    // Registers a character for a glyph object the caller already has. If the code point is known,
    // the existing character is returned and the passed glyph is ignored. Null means the atlas had
    // no room, and then neither table has gained an entry.
    FNX_Character* FNX_FontAsset::AddCharacterWithGlyph(uint32_t unicode, Glyph* glyph)
    {
        FNX_Character* character = nullptr;
        if (m_characterLookupDictionary->TryGetValue(unicode, &character))
            return character;
        PrepareAtlasPage(false);
        if (!m_glyphLookupDictionary->ContainsKey(glyph->index))
        {
            // A glyph without area, such as a space, has no pixels to place, so it skips packing
            // and rendering.
            if (glyph->glyphRect.width == 0 || glyph->glyphRect.height == 0)
            {
                m_glyphTable->Add(glyph);
            }
            else
            {
                // This only reserves a rectangle. The pixels are drawn by RenderPendingGlyphs,
                // which also enters the glyph in the table and lookup.
                if (!FontEngine::TryPackGlyphInAtlas(glyph, m_atlasPadding, kPackContactPoint,
                        GlyphRenderMode(m_atlasRenderMode), m_atlasWidth, m_atlasHeight, m_freeGlyphRects,
                        m_usedGlyphRects))
                    return nullptr;
                ClearOrCreate(m_glyphsToRender);
                m_glyphsToRender->Add(glyph);
            }
        }
        character = ostrel::New<FNX_Character>(unicode, glyph);
        AddCharacterToTables(character);
        RenderPendingGlyphs();
        return character;
    }

    // Draws the queued glyphs and then registers them. The queue is emptied at the end, so another
    // call does nothing until a glyph is queued again.
    void FNX_FontAsset::RenderPendingGlyphs()
    {
        if (m_glyphsToRender.Get() == nullptr || m_glyphsToRender->get_Count() == 0)
            return;
        PrepareAtlasPage(false);
        Texture2D* page = (*m_atlasTextures)[m_atlasTextureIndex];
        FontEngine::RenderGlyphsToTexture(m_glyphsToRender, m_atlasPadding, GlyphRenderMode(m_atlasRenderMode), page);
        // Applied once after the whole queue is drawn, so the upload cost does not grow with the
        // number of glyphs.
        page->Apply(false, false);
        for (int32_t i = 0; i < m_glyphsToRender->get_Count(); ++i)
        {
            Glyph* glyph = m_glyphsToRender->get_Item(i);
            glyph->atlasIndex = m_atlasTextureIndex;
            m_glyphTable->Add(glyph);
            if (!m_glyphLookupDictionary->ContainsKey(glyph->index))
                m_glyphLookupDictionary->Add(glyph->index, glyph);
        }
        ClearOrCreate(m_glyphsPacked);
        m_glyphsToRender->Clear();
    }

    void FNX_FontAsset::ClearFontAssetData(bool setAtlasSizeToZero)
    {
        m_glyphTable->Clear();
        m_characterTable->Clear();
        m_usedGlyphRects->Clear();
        // The free and used rectangles describe the same page and must be reset together, or the
        // packer would go on treating erased areas as occupied.
        m_freeGlyphRects = ostrel::New<List<GlyphRect>>();
        m_freeGlyphRects->Add(FullRect(m_atlasWidth, m_atlasHeight, PackingMargin()));
        ClearOrCreate(m_glyphsToPack);
        ClearOrCreate(m_glyphsPacked);
        if (m_fontFeatureTable.Get() != nullptr && m_fontFeatureTable->m_glyphPairAdjustmentRecords.Get() != nullptr)
            m_fontFeatureTable->m_glyphPairAdjustmentRecords->Clear();
        // Page 0 is the one page ClearAtlasPages keeps, so the index must return to it or it could
        // refer to a destroyed page.
        m_atlasTextureIndex = 0;
        ClearAtlasPages(setAtlasSizeToZero);
        // Comes last, so that it works from the emptied tables and the reset pages.
        LoadDefinition();
    }

    // Keeps page 0 and destroys the later ones. Their slots become null while the array keeps its
    // length, so code that walks it must expect empty slots.
    void FNX_FontAsset::ClearAtlasPages(bool setAtlasSizeToZero)
    {
        if (m_atlasTextures.Get() == nullptr)
            return;
        for (int64_t i = 0; i < m_atlasTextures->Length(); ++i)
        {
            Texture2D* page = (*m_atlasTextures)[i];
            if (i > 0 && AtlasExists(page))
            {
                LudexEngine::Object::DestroyImmediate(page, true);
                (*m_atlasTextures)[i] = nullptr;
                continue;
            }
            if (!AtlasExists(page))
                continue;
            if (!page->get_isReadable())
            {
                LudexEngine::Debug::LogWarning(
                    AtlasText({ostrel::NewString("Unable to clear the atlas texture ["), page->get_name(),
                        ostrel::NewString("] of font asset ["), get_name(),
                        ostrel::NewString("]: it is not readable.")}),
                    page);
                continue;
            }
            // Size 0 puts the page back in its initial state, and PrepareAtlasPage gives it the
            // full size again when the next glyph arrives. Otherwise it takes the asset's size
            // straight away.
            const int32_t width = setAtlasSizeToZero ? 0 : m_atlasWidth;
            const int32_t height = setAtlasSizeToZero ? 0 : m_atlasHeight;
            if (page->get_width() != width || page->get_height() != height)
                page->Resize(width, height, TextureFormat::Alpha8, false);
            FontEngine::ResetAtlasTexture(page);
            page->Apply();
            // Only page 0 gets this far, since later pages were either destroyed or skipped above.
            if (i == 0)
                m_atlasTexture = page;
        }
    }
}
