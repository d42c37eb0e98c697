/*
 * Turns a TrueType file into a font asset. Make wraps the file's bytes in a native font, loads its
 * face into the glyph engine, creates the asset with an empty atlas and a material, has the
 * requested glyphs packed and drawn, and hands the placed glyphs to one of two layout functions.
 * The engine holds the loaded face as shared state, so face metrics, drawing and pair adjustments
 * all have to come between loading the face and releasing it. MakeFont shares only the first step
 * and returns a font that stays alive.
 */
#include "Tools/ContentBuilder/FontAssetBuilder.h"

#include <algorithm>
#include <vector>

#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/Public/TextRenderingModule.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Scripting/Scripting.h"
#include "Tools/ContentBuilder/DynamicFont.h"

namespace
{
    using ScriptFontEngine = LudexEngine::TextCore::LowLevel::FontEngine;
    using LudexEngine::TextCore::Glyph;
    using LudexEngine::TextCore::GlyphRect;
    using RectList = LudexEngine::TextCore::LowLevel::RectList;

    // The cast is unchecked: T has to be the script type that matches the native object's class.
    template<typename T>
    T* FontAssetWrapper(Object* native)
    {
        return reinterpret_cast<T*>(Scripting::GetManagedWrapper(native));
    }

    // Makes a square page with one byte per pixel. InitTexture has to run before the pixel data is
    // acquired, and the acquired data is released again once it is cleared.
    Texture2D* FontAssetAtlas(int32_t size, const std::string& name)
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(size, size, kTexFormatAlpha8, 0, 1, 1);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        // Cleared because glyphs are drawn only into their own rectangles; the rest of the page
        // has to read as zero coverage.
        std::fill(data->m_Data.begin(), data->m_Data.end(), uint8_t(0));
        data->Release();
        texture->SetName((name + " Atlas").c_str());
        return texture;
    }

    System::String* FontAssetString(const std::string& text)
    {
        return ostrel::NewString(text.c_str());
    }

    // The glyphs of the requested characters packed and drawn into the atlas, with the code point of each.
    struct PlacedGlyphs
    {
        // Runs parallel to glyphs: codes[i] belongs to glyphs[i]. A character the font lacks is in
        // neither list, while one whose glyph was not placed keeps its code and has a null glyph,
        // so users of the pair test for null.
        std::vector<uint32_t> codes;
        std::vector<Glyph*> glyphs;
    };

    // Maps characters to glyph indexes, has the engine pack and draw each distinct index once,
    // then looks the resulting glyphs up again by index, because the result is matched by index
    // and not by position. The face must already be loaded.
    PlacedGlyphs FontAssetPlaceGlyphs(const FontAssetBuilder::Request& request, int32_t renderMode,
        LudexEngine::Texture2D* atlas)
    {
        PlacedGlyphs placed;
        auto* indexes = ostrel::New<LudexEngine::TextCore::LowLevel::IndexList>();
        std::vector<uint32_t> wanted;
        for (char32_t c : request.characters)
        {
            const uint32_t index = ScriptFontEngine::GetGlyphIndex(uint32_t(c));
            // Index 0 is a TrueType font's missing-glyph entry, so the character is dropped
            // instead of being drawn as a placeholder box.
            if (index == 0)
                continue;
            placed.codes.push_back(uint32_t(c));
            wanted.push_back(index);
            // The search covers the entries before the one just pushed, so an index goes to the
            // packer only the first time. If three characters map to 36, 36 and 37, wanted holds
            // all three but indexes holds 36 and 37.
            if (std::find(wanted.begin(), wanted.end() - 1, index) == wanted.end() - 1)
                indexes->Add(index);
        }
        RectList* freeRects = ostrel::New<RectList>();
        // Packing starts from one free rectangle the size of the whole page and an empty used
        // list.
        freeRects->Add(GlyphRect{0, 0, request.atlasSize, request.atlasSize});
        RectList* usedRects = ostrel::New<RectList>();
        ostrel::Array<ostrel::Ref<Glyph>>* glyphs = nullptr;
        ScriptFontEngine::TryAddGlyphsToTexture(indexes, request.padding,
            LudexEngine::TextCore::LowLevel::GlyphPackingMode::ContactPointRule, freeRects, usedRects,
            LudexEngine::TextCore::LowLevel::GlyphRenderMode(renderMode), atlas, &glyphs);
        for (uint32_t index : wanted)
        {
            Glyph* found = nullptr;
            // The engine may leave the array null or hold null entries in it; either way the
            // character ends up with a null glyph.
            for (int64_t i = 0; glyphs != nullptr && i < glyphs->Length() && found == nullptr; ++i)
                if ((*glyphs)[i].Get() != nullptr && (*glyphs)[i]->index == index)
                    found = (*glyphs)[i].Get();
            placed.glyphs.push_back(found);
        }
        return placed;
    }

    // Fills the glyph table and the character table, then has the asset build its lookups and pair
    // records from them, so both calls at the end must stay after the loop.
    void FontAssetCurrentLayout(Fontrix::FNX_FontAsset* asset, const PlacedGlyphs& placed)
    {
        // Set before LoadDefinition, since an asset without a version counts as the older layout,
        // which is converted on load.
        asset->m_version = Fontrix::FNX_Settings::get_version();
        for (size_t i = 0; i < placed.codes.size(); ++i)
        {
            Glyph* glyph = placed.glyphs[i];
            if (glyph == nullptr)
                continue;
            bool known = false;
            // Compares by identity: characters that share a glyph hold the same Glyph object,
            // which is listed once while each character still gets its own entry. The scan is
            // linear per character.
            for (int32_t k = 0; k < asset->m_glyphTable->get_Count() && !known; ++k)
                known = asset->m_glyphTable->get_Item(k) == glyph;
            if (!known)
                asset->m_glyphTable->Add(glyph);
            asset->m_characterTable->Add(ostrel::New<Fontrix::FNX_Character>(placed.codes[i], glyph));
        }
        asset->LoadDefinition();
        asset->UpdateGlyphAdjustmentRecords();
    }

    // Rewrites an asset that Make has filled in the current form: face metrics move to the legacy
    // record, the atlas to its single field, and the current fields are then emptied. It asks the
    // engine for kerning, so the face must still be loaded.
    void FontAssetOlderLayout(Fontrix::FNX_FontAsset* asset, const PlacedGlyphs& placed, int32_t padding)
    {
        // A reference into the asset, not a copy: every metric has to be read before m_faceInfo is
        // reset below.
        const LudexEngine::TextCore::FaceInfo& face = asset->m_faceInfo;
        auto* info = ostrel::New<Fontrix::FNX_LegacyFaceInfo>();
        info->name = face.familyName;
        info->pointSize = float(face.pointSize);
        info->scale = face.scale;
        info->characterCount = int32_t(placed.codes.size());
        info->lineHeight = face.lineHeight;
        info->baseline = face.baseline;
        info->ascender = face.ascentLine;
        info->capHeight = face.capLine;
        info->descender = face.descentLine;
        info->centerLine = face.meanLine;
        info->superscriptOffset = face.superscriptOffset;
        info->subscriptOffset = face.subscriptOffset;
        info->subSize = face.subscriptSize;
        info->underline = face.underlineOffset;
        info->underlineThickness = face.underlineThickness;
        info->strikethrough = face.strikethroughOffset;
        info->strikethroughThickness = face.strikethroughThickness;
        info->tabWidth = face.tabWidth;
        info->padding = float(padding);
        info->atlasWidth = float(asset->m_atlasWidth);
        info->atlasHeight = float(asset->m_atlasHeight);
        asset->m_fontInfo = info;
        asset->fontWeights = Fontrix::FontWeightArray::New(Fontrix::FNX_FontAsset::kWeightCount);
        // Taken out of the array before the array is dropped on the next line.
        asset->atlas = (*asset->m_atlasTextures)[0];
        asset->m_atlasTextures = nullptr;
        asset->m_faceInfo = LudexEngine::TextCore::FaceInfo{};

        asset->m_glyphInfoList = ostrel::New<System::Collections::Generic::List<Fontrix::FNX_LegacyGlyph*>>();
        // One element longer than the character list, so it is never empty, even when no character
        // was found. Slots of unplaced glyphs are skipped and not written.
        auto* pairIndexes = ostrel::Array<uint32_t>::New(int64_t(placed.codes.size()) + 1);
        for (size_t i = 0; i < placed.codes.size(); ++i)
        {
            Glyph* glyph = placed.glyphs[i];
            if (glyph == nullptr)
                continue;
            auto* old = ostrel::New<Fontrix::FNX_LegacyGlyph>();
            old->id = int32_t(placed.codes[i]);
            old->x = float(glyph->glyphRect.x);
            old->width = glyph->metrics.width;
            old->height = glyph->metrics.height;
            // Flips the vertical origin from the bottom of the atlas to the top. In a 256 high
            // atlas, a glyph at y 10 with height 20 gets 256 - 10 - 20 = 226, the distance from
            // the top edge to the glyph's top.
            old->y = float(asset->m_atlasHeight - glyph->glyphRect.y) - glyph->metrics.height;
            old->xOffset = glyph->metrics.horizontalBearingX;
            old->yOffset = glyph->metrics.horizontalBearingY;
            old->xAdvance = glyph->metrics.horizontalAdvance;
            old->scale = 1.0f;
            asset->m_glyphInfoList->Add(old);
            (*pairIndexes)[int64_t(i)] = glyph->index;
        }

        // Kerning by code point, from the engine's pair table of the placed glyphs.
        asset->m_kerningTable = ostrel::New<Fontrix::FNX_KerningTable>();
        auto* pairs = ScriptFontEngine::GetGlyphPairAdjustmentTable(pairIndexes);
        // Goes back from glyph index to code point. When several characters share a glyph, the
        // first in request order stands for it; an index that was not placed gives 0.
        const auto codeOf = [&](uint32_t index) {
            for (size_t i = 0; i < placed.glyphs.size(); ++i)
                if (placed.glyphs[i] != nullptr && placed.glyphs[i]->index == index)
                    return placed.codes[i];
            return 0u;
        };
        for (int64_t i = 0; pairs != nullptr && i < pairs->Length(); ++i)
        {
            const auto& record = (*pairs)[i];
            // A first glyph index of 0 marks the end of the filled records, so the loop stops
            // there and does not read the rest.
            if (record.firstAdjustmentRecord.glyphIndex == 0)
                break;
            Fontrix::FNX_GlyphValueRecord first, second;
            first._ctor(record.firstAdjustmentRecord.glyphValueRecord);
            second._ctor(record.secondAdjustmentRecord.glyphValueRecord);
            asset->m_kerningTable->kerningPairs->Add(ostrel::New<Fontrix::FNX_KerningPair>(
                codeOf(record.firstAdjustmentRecord.glyphIndex), first,
                codeOf(record.secondAdjustmentRecord.glyphIndex), second));
        }
        // Replaces the engine's mode value that Make stored here with the older layout's own code,
        // so it must run after Make fills the creation settings. m_atlasRenderMode keeps the
        // engine's value.
        asset->m_creationSettings.renderMode = 6;
    }
}

namespace
{
    // The glyph engine reads a font's bytes through the text rendering module, which content written
    // without the engine's modules lacks: it is installed for the build of one asset, and taken out again.
    class FontAssetTextRendering
    {
    public:
        // Tries to read the font's bytes first: if that works, the module is already present and
        // nothing is installed. The font must therefore hold its data before this object is made.
        explicit FontAssetTextRendering(Object& font)
        {
            std::vector<char> bytes;
            const StaticModuleRegistration* module = FindStaticModuleRegistration("TextRendering");
            if (GetTextRenderingModule().GetFontFileData(font, bytes) || module == nullptr)
                return;
            module->function(m_Registry);
            m_Registry.initializeCallbacks.Invoke();
            m_Installed = true;
        }
        ~FontAssetTextRendering()
        {
            // Cleans up only what this object installed; a module that was there before is left
            // running.
            if (m_Installed)
                m_Registry.cleanupCallbacks.Invoke();
        }
        // Not copyable, because a copy would run the cleanup callbacks a second time.
        FontAssetTextRendering(const FontAssetTextRendering&) = delete;
        FontAssetTextRendering& operator=(const FontAssetTextRendering&) = delete;

    private:
        ModuleRegistry m_Registry;
        bool m_Installed = false;
    };

    // Reads the file before creating the object, so an unreadable or empty file gives null and
    // leaves no font behind. The caller decides the font's lifetime: Make destroys it, MakeFont
    // hands it on.
    TextRendering::Font* FontAssetNativeFont(const std::string& trueTypePath)
    {
        std::vector<char> bytes = ReadTrueTypeFile(trueTypePath.c_str());
        if (bytes.empty())
            return nullptr;
        auto* font = static_cast<TextRendering::Font*>(Object::Produce(TypeOf<TextRendering::Font>(),
            TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->GetImpl()->m_FontData = std::move(bytes);
        return font;
    }
}

LudexEngine::TextRenderingModule::Font* FontAssetBuilder::MakeFont(const std::string& trueTypePath)
{
    TextRendering::Font* font = FontAssetNativeFont(trueTypePath);
    // The name is the part after the last slash, extension included: "fonts/Sans.ttf" gives
    // "Sans.ttf". Without a slash, npos + 1 wraps to 0 and the whole path is used.
    if (font != nullptr)
        font->SetName(trueTypePath.substr(trueTypePath.find_last_of('/') + 1).c_str());
    return font != nullptr ? FontAssetWrapper<LudexEngine::TextRenderingModule::Font>(font) : nullptr;
}

Fontrix::FNX_FontAsset* FontAssetBuilder::Make(const Request& request)
{
    TextRendering::Font* font = FontAssetNativeFont(request.trueTypePath);
    if (font == nullptr)
        return nullptr;
    // Lives until Make returns, so both the face and the font are released while the text
    // rendering module is still installed.
    const FontAssetTextRendering module(*font);
    const auto release = [&] {
        TextCore::FontEngine::ReleaseFontFace(font);
        Object::DestroyObject(font);
    };
    // Both calls return 0 on success, and the face is loaded only if the engine started. No asset
    // exists yet at this point, so a failure has just the font to clean up.
    if (ScriptFontEngine::InitializeFontEngine() != 0 ||
        ScriptFontEngine::LoadFontFace(FontAssetWrapper<LudexEngine::TextRenderingModule::Font>(font),
            request.pointSize) != 0)
    {
        release();
        return nullptr;
    }

    auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_FontAsset>();
    asset->set_name(FontAssetString(request.name));
    asset->m_faceInfo = ScriptFontEngine::GetFaceInfo();
    auto* atlas = FontAssetWrapper<LudexEngine::Texture2D>(FontAssetAtlas(request.atlasSize, request.name));
    asset->m_atlasTextures = Fontrix::TextureArray::New(1);
    (*asset->m_atlasTextures)[0] = atlas;
    asset->m_atlasWidth = asset->m_atlasHeight = request.atlasSize;
    asset->m_atlasPadding = request.padding;
    // The older layout's atlas is a 16-times raster distance field (its render-mode code 6).
    const int32_t renderMode = request.olderLayout ? 16426 : request.renderMode;
    asset->m_atlasRenderMode = renderMode;
    // The asset makes its own material here, so its face, atlas, padding and render mode are set
    // before this call.
    auto* material = request.shaderMaterial
        ? asset->CreateAtlasMaterial(atlas)
        : ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    material->set_name(FontAssetString(request.name + " Material"));
    asset->m_material = material;
    asset->m_creationSettings.pointSize = request.pointSize;
    asset->m_creationSettings.padding = request.padding;
    asset->m_creationSettings.atlasWidth = asset->m_creationSettings.atlasHeight = request.atlasSize;
    asset->m_creationSettings.renderMode = renderMode;
    asset->m_creationSettings.sourceFontFileId = FontAssetString(request.trueTypePath);

    const PlacedGlyphs placed = FontAssetPlaceGlyphs(request, renderMode, atlas);
    if (request.olderLayout)
        FontAssetOlderLayout(asset, placed, request.padding);
    else
        FontAssetCurrentLayout(asset, placed);
    // Comes after the layout functions, since these still need the loaded face for pair
    // adjustments. The asset keeps no link to this font, only the file's path in its creation
    // settings.
    release();
    return asset;
}
