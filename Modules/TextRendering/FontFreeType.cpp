// FreeType faces of dynamic fonts: the library and its memory hooks, the face lookup order, glyph
// rendering, and the process-wide map of system font files.
#include <freetype/freetype.h>
#include <freetype/ftbitmap.h>
#include <freetype/ftmodapi.h>
#include <freetype/ftsynth.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/SystemFonts.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"

namespace TextRendering
{
    namespace
    {
        // The pair has three states. Index -1 is a file named by the platform list but not yet
        // opened, index 0 with an empty path is a recorded miss, and an index from 0 with a path
        // is a face ready to open.
        struct OSFaceLocation
        {
            core::string path;
            int32_t faceIndex = -1;
        };

        FT_Library g_FreeTypeLibrary = nullptr;
        FT_Memory g_FreeTypeMemory = nullptr;
        bool g_FreeTypeInitialized = false;
        // One buffer serves the conversions of all fonts, so a glyph that RenderCharacter returns
        // from it is overwritten by the next converted glyph.
        FT_Bitmap g_ConversionBitmap;
        bool g_ConversionBitmapInitialized = false;
        std::vector<core::string>* g_FallbackFontNames = nullptr;
        typedef std::map<FaceKey, OSFaceLocation> OSFontMap;
        // The set orders by a plain function pointer, so it must be constructed with
        // ScannedPathLess; a default-constructed set would call through null.
        typedef bool (*ScannedPathCompare)(const core::string&, const core::string&);
        typedef std::set<core::string, ScannedPathCompare> ScannedFontFiles;
        OSFontMap* g_OSFontMap = nullptr;
        ScannedFontFiles* g_ScannedFontFiles = nullptr;

        void* FreeTypeAlloc(FT_Memory, long size)
        {
            return LUDEX_MALLOC_ALIGNED(kMemFont, size_t(size), 16);
        }
        void FreeTypeFree(FT_Memory, void* block)
        {
            LUDEX_FREE(kMemFont, block);
        }
        // FreeType also passes the old size, which is not used. Label and alignment must match
        // FreeTypeAlloc, because both handle the same blocks.
        void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
        {
            return LUDEX_REALLOC_ALIGNED(kMemFont, block, size_t(newSize), 16);
        }

        bool ScannedPathLess(const core::string& a, const core::string& b)
        {
            return a.view() < b.view();
        }

        void InitOSFontMaps();

        // Only a missing entry or a -1 placeholder is written. When two files offer the same
        // family and style, the first one scanned stays, and a recorded miss is final too.
        void RegisterOSFace(const FaceKey& key, const OSFaceLocation& location)
        {
            auto it = g_OSFontMap->find(key);
            if (it != g_OSFontMap->end() && it->second.faceIndex != -1)
                return;
            (*g_OSFontMap)[key] = location;
        }

        void ScanFontFile(const core::string& path)
        {
            if (!g_FreeTypeLibrary)
                return;
            // The real count is known only once a face is open, so the loop starts with one pass
            // and widens itself. For a collection of three, face 0 sets the count to 3 and the
            // loop goes on to 1 and 2; if face 0 does not open, the loop ends.
            FT_Long faceCount = 1;
            for (FT_Long i = 0; i < faceCount; ++i)
            {
                FT_Face face = nullptr;
                if (FT_New_Face(g_FreeTypeLibrary, path.c_str(), i, &face) != 0)
                    continue;
                faceCount = face->num_faces;
                const bool named = face->family_name != nullptr;
                FaceKey key;
                if (named)
                {
                    // The name belongs to the face, so it is copied, and the flags are read,
                    // before FT_Done_Face releases them.
                    key.name = core::string(face->family_name);
                    key.style = ((face->style_flags & FT_STYLE_FLAG_BOLD) ? kStyleBold : 0) |
                        ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? kStyleItalic : 0);
                }
                const bool scalable = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
                FT_Done_Face(face);
                // Bitmap-only faces are left out, since glyphs are requested at arbitrary sizes.
                if (named && scalable)
                {
                    OSFaceLocation location;
                    location.path = path;
                    location.faceIndex = int32_t(i);
                    RegisterOSFace(key, location);
                }
            }
        }

        void InitOSFontMaps()
        {
            // Returning early lets every lookup call this. After ForgetSystemFontMaps the pointer
            // is null and the list is read afresh.
            if (g_OSFontMap)
                return;
            g_OSFontMap = LUDEX_NEW(OSFontMap, kMemFont)();
            g_ScannedFontFiles = LUDEX_NEW(ScannedFontFiles, kMemFont)(&ScannedPathLess);
            for (const SystemFontInfo& info : GetSystemFonts())
            {
                if (info.familyName.empty())
                    continue;
                FaceKey key;
                key.name = info.familyName;
                key.style = (info.bold ? kStyleBold : 0) | (info.italic ? kStyleItalic : 0);
                OSFaceLocation location;
                location.path = info.path;
                // The platform list gives a path but no face index. The -1 sends the first
                // LocateOSFace for this key on to the scan.
                location.faceIndex = -1;
                RegisterOSFace(key, location);
            }
        }

        // Index 0 passes the "not -1" test, so the next lookup of this key stops at the map, and
        // the empty path makes LoadOSFace return null.
        void RecordMissing(const FaceKey& key)
        {
            OSFaceLocation missing;
            missing.faceIndex = 0;
            (*g_OSFontMap)[key] = missing;
        }

        // The location of the key, asking the platform at most once per key.
        OSFaceLocation LocateOSFace(const FaceKey& key)
        {
            InitOSFontMaps();
            auto it = g_OSFontMap->find(key);
            // Found faces and recorded misses both end here; only unknown keys and placeholders go
            // on to the platform.
            if (it != g_OSFontMap->end() && it->second.faceIndex != -1)
                return it->second;
            const SystemFontInfo match = FindSystemFont(key.name.c_str(), (key.style & kStyleBold) != 0,
                (key.style & kStyleItalic) != 0);
            if (match.path.empty())
            {
                RecordMissing(key);
                return OSFaceLocation{core::string(), 0};
            }
            // The platform may answer with a substitute family. Then the face is registered under
            // the substitute's name, not under the requested one.
            const bool sameFamily = match.familyName.view() == key.name.view();
            // One scan registers every usable face of the file, so a file is opened for scanning
            // only once, even if nothing in it could be read.
            if (g_ScannedFontFiles->count(match.path) == 0)
            {
                ScanFontFile(match.path);
                g_ScannedFontFiles->insert(match.path);
                if (sameFamily)
                {
                    // The scan writes to the map, so the key is searched again. It can still be
                    // without a face, for instance when bold was asked for and the file holds only
                    // the regular style.
                    it = g_OSFontMap->find(key);
                    if (it != g_OSFontMap->end() && it->second.faceIndex != -1 && !it->second.path.empty())
                        return it->second;
                    RecordMissing(key);
                    return OSFaceLocation{core::string(), 0};
                }
            }
            else if (sameFamily)
            {
                // The file was scanned earlier and this key still has no index, so a second scan
                // could not find it.
                RecordMissing(key);
                return OSFaceLocation{core::string(), 0};
            }
            // For a request "Foo" answered with "Bar", the scan has filed the face under "Bar". It
            // is looked up there and its location is then stored under "Foo" as well, so the next
            // request for "Foo" ends at the map.
            FaceKey matched;
            matched.name = match.familyName;
            matched.style = (match.bold ? kStyleBold : 0) | (match.italic ? kStyleItalic : 0);
            auto alias = g_OSFontMap->find(matched);
            if (alias != g_OSFontMap->end() && alias->second.faceIndex != -1 && !alias->second.path.empty())
            {
                OSFaceLocation location = alias->second;
                (*g_OSFontMap)[key] = location;
                return location;
            }
            RecordMissing(key);
            // The substitute's own key is closed too, which replaces a placeholder that the scan
            // did not confirm.
            RecordMissing(matched);
            return OSFaceLocation{core::string(), 0};
        }

        // On success the cache owns the face until CloseFaces. A failure leaves no cache entry, so
        // a located file that does not open is tried again on the next request.
        FT_Face LoadOSFace(FaceCache& cache, const FaceKey& key)
        {
            const OSFaceLocation location = LocateOSFace(key);
            if (location.path.empty() || !g_FreeTypeLibrary)
                return nullptr;
            FT_Face face = nullptr;
            if (FT_New_Face(g_FreeTypeLibrary, location.path.c_str(), location.faceIndex, &face) != 0)
                return nullptr;
            cache[key] = face;
            return face;
        }

        // Uses find rather than the index operator, so a miss adds no null entry to the cache.
        FT_Face FindCachedFace(const FaceCache& cache, const FaceKey& key)
        {
            auto it = cache.find(key);
            return it != cache.end() ? it->second : nullptr;
        }

        // Glyph index 0 is FreeType's answer for a character the face does not map. A null face
        // counts as having no glyphs.
        bool FaceHasGlyph(FT_Face face, uint32_t character)
        {
            return face && FT_Get_Char_Index(face, character) != 0;
        }

        // Converts to 1/64 units, so 12.5 becomes 800. The negated test also turns NaN into 0, and
        // the upper bound keeps the result inside a 32-bit long.
        FT_F26Dot6 ToFixed26Dot6(double value)
        {
            const double scaled = value * 64.0;
            if (!(scaled > 0.0))
                return 0;
            return scaled > 1.0e9 ? FT_F26Dot6(1000000000) : FT_F26Dot6(scaled);
        }
    }

    // The order is the search priority. "LastResort" must stay at the end, after the platform's
    // own names, so that it is tried only when all others lack the character.
    const std::vector<core::string>& GetFallbackFontNames()
    {
        if (!g_FallbackFontNames)
            g_FallbackFontNames = LUDEX_NEW(std::vector<core::string>, kMemFont)();
        // InitializeFreeType creates the list empty, so filling it is a separate step from
        // creating it.
        if (g_FallbackFontNames->empty())
        {
            static const char* const kNames[] = {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif",
                "Microsoft YaHei", "Malgun Gothic", "Gulim", "MS Gothic", "Nirmala UI"};
            for (const char* name : kNames)
                g_FallbackFontNames->push_back(core::string(name));
            // The platform array ends with a null pointer, and a null array adds nothing.
            for (const char* const* platform = GetPlatformFallbackFontNames(); platform && *platform; ++platform)
                g_FallbackFontNames->push_back(core::string(*platform));
            g_FallbackFontNames->push_back(core::string("LastResort"));
        }
        return *g_FallbackFontNames;
    }

    void InitializeFreeType()
    {
        if (!g_FallbackFontNames)
            g_FallbackFontNames = LUDEX_NEW(std::vector<core::string>, kMemFont)();
        // FreeType keeps a pointer to this record and calls its hooks for each allocation, so it
        // has to outlive the library.
        g_FreeTypeMemory = static_cast<FT_Memory>(LUDEX_MALLOC(kMemFont, sizeof(FT_MemoryRec_)));
        if (!g_FreeTypeMemory)
            LUDEX_LOG_ERROR("FT_Init_FreeType: cannot allocate memory manager");
        else
        {
            g_FreeTypeMemory->user = nullptr;
            g_FreeTypeMemory->alloc = &FreeTypeAlloc;
            g_FreeTypeMemory->free = &FreeTypeFree;
            g_FreeTypeMemory->realloc = &FreeTypeRealloc;
            // FT_New_Library takes the custom memory record but starts without modules. The font
            // drivers and renderers come from FT_Add_Default_Modules below.
            if (FT_New_Library(g_FreeTypeMemory, &g_FreeTypeLibrary) != 0)
            {
                // The record is released here because CleanupFreeType frees it only together with
                // a library.
                g_FreeTypeLibrary = nullptr;
                LUDEX_FREE(kMemFont, g_FreeTypeMemory);
                g_FreeTypeMemory = nullptr;
            }
            else
                FT_Add_Default_Modules(g_FreeTypeLibrary);
        }
        // A failed start is not fatal: the library pointer stays null, and the functions that open
        // or render faces test it first.
        if (!g_FreeTypeLibrary)
            LUDEX_LOG_ERROR("Could not initialize FreeType");
        g_FreeTypeInitialized = true;
        // Lets font data stored with the field name "width" load into "advance".
        AddFieldRenameConversion("CharacterInfo", "width", "advance");
    }

    void CleanupFreeType()
    {
        // The bitmap's buffer came from the library's memory, so it has to go before the library
        // does.
        if (g_ConversionBitmapInitialized && g_FreeTypeLibrary)
            FT_Bitmap_Done(g_FreeTypeLibrary, &g_ConversionBitmap);
        g_ConversionBitmapInitialized = false;
        if (g_FreeTypeInitialized && g_FreeTypeLibrary)
        {
            FT_Done_Library(g_FreeTypeLibrary);
            // Freed after FT_Done_Library, which still calls the free hook through this record.
            LUDEX_FREE(kMemFont, g_FreeTypeMemory);
        }
        g_FreeTypeLibrary = nullptr;
        g_FreeTypeMemory = nullptr;
        g_FreeTypeInitialized = false;
        if (g_OSFontMap)
            LUDEX_DELETE(g_OSFontMap, kMemFont);
        if (g_ScannedFontFiles)
            LUDEX_DELETE(g_ScannedFontFiles, kMemFont);
        if (g_FallbackFontNames)
            LUDEX_DELETE(g_FallbackFontNames, kMemFont);
        // Null pointers let the lists be created again on the next use.
        g_OSFontMap = nullptr;
        g_ScannedFontFiles = nullptr;
        g_FallbackFontNames = nullptr;
    }

    // Drops recorded misses and the scanned-file set along with the locations, so the next lookup
    // sees newly installed fonts. Faces already open in font caches are not touched.
    void ForgetSystemFontMaps()
    {
        if (g_OSFontMap)
            LUDEX_DELETE(g_OSFontMap, kMemFont);
        if (g_ScannedFontFiles)
            LUDEX_DELETE(g_ScannedFontFiles, kMemFont);
        g_OSFontMap = nullptr;
        g_ScannedFontFiles = nullptr;
    }

    void FontImpl::CloseFaces()
    {
        for (auto& entry : m_FaceCache)
        {
            // FT_Done_Library also destroys the faces still open in it, so once the library is
            // gone the cached pointers are dropped without being released.
            if (entry.second && g_FreeTypeLibrary)
                FT_Done_Face(entry.second);
        }
        m_FaceCache.clear();
    }

    // The result carries two things: the load flags and, in bits 16 to 19, the render mode that
    // RenderCharacter extracts. FT_LOAD_TARGET_MONO yields the monochrome mode there, the other
    // values yield 0, the normal one.
    uint32_t FontImpl::GetLoadFlags() const
    {
        switch (m_FontRenderingMode)
        {
            case 0: return FT_LOAD_NO_HINTING;
            case 1: return FT_LOAD_DEFAULT;
            case 2: return FT_LOAD_TARGET_MONO;
            case 3: return FT_LOAD_NO_HINTING;
            default: LUDEX_LOG_ERROR("Unknown font rendering mode."); return FT_LOAD_NO_HINTING;
        }
    }

    void FontImpl::SetupDynamicFont()
    {
        // An already filled cache means the stored file was opened before, so a repeated call does
        // not open it again.
        if (!m_FontData.empty() && m_FaceCache.empty())
        {
            FT_Face face = nullptr;
            // FT_New_Memory_Face does not copy the bytes. m_FontData must stay unchanged and
            // allocated while these faces are open.
            const auto* bytes = reinterpret_cast<const FT_Byte*>(m_FontData.data());
            if (!g_FreeTypeLibrary ||
                FT_New_Memory_Face(g_FreeTypeLibrary, bytes, FT_Long(m_FontData.size()), 0, &face) != 0)
                LUDEX_LOG_ERROR_OBJECT(m_Owner->GetInstanceID(), "Failed to load font from memory");
            else
            {
                // The face keeps its own (missing) name; only the font uses the stand-in.
                const core::string name(face->family_name ? face->family_name : "Unreadeable font name.");
                // Names are searched in order, so the stored file's name goes first to win over
                // system fonts.
                if (m_FontNames.empty() || m_FontNames.front().view() != name.view())
                    m_FontNames.insert(m_FontNames.begin(), name);
                const int32_t style = ((face->style_flags & FT_STYLE_FLAG_BOLD) ? kStyleBold : 0) |
                    ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? kStyleItalic : 0);
                m_FaceCache[FaceKey{name, style}] = face;
                FT_Face regular = nullptr;
                // Metrics and the regular-style retry ask for style 0. A bold file is therefore
                // opened a second time under that key, or LoadFace would go to the system for it.
                // It needs a face of its own because CloseFaces releases each entry once.
                if (style != 0 &&
                    FT_New_Memory_Face(g_FreeTypeLibrary, bytes, FT_Long(m_FontData.size()), 0, &regular) == 0)
                    m_FaceCache[FaceKey{name, 0}] = regular;
            }
        }
        // An ascent of 0 means not yet known; a stored or earlier computed value is kept.
        if (m_Ascent == 0.0f)
        {
            float ascent = 0.0f, lineSpacing = 0.0f;
            // The fallback names are tried only when none of the font's own names gives a face.
            if (GetFontMetrics(m_FontNames, m_Owner->m_FontSize, ascent, lineSpacing) ||
                GetFontMetrics(GetFallbackFontNames(), m_Owner->m_FontSize, ascent, lineSpacing))
            {
                m_Ascent = ascent;
                m_Owner->m_LineSpacing = lineSpacing;
            }
            else if (Font* builtin = GetBuiltinDefaultFont(); builtin && builtin != m_Owner && builtin->GetImpl())
            {
                // The built-in font is used only when it is a different font, as copying from
                // itself would bring back the same unset ascent.
                m_Ascent = builtin->GetImpl()->m_Ascent;
                m_Owner->m_LineSpacing = builtin->m_LineSpacing;
            }
        }
    }

    // Searches this font's cache, then the faces its fallback fonts already have open, then the
    // system. A face found in a fallback font stays owned by that font and is not entered here, so
    // closing that font's faces ends its validity.
    FT_FaceRec_* FontImpl::LoadFace(const FaceKey& key)
    {
        if (FT_Face face = FindCachedFace(m_FaceCache, key))
            return face;
        for (const PPtr<Font>& fallback : m_FallbackFonts)
        {
            Font* font = fallback;
            if (font && font->GetImpl() && font->GetImpl() != this)
            {
                if (FT_Face face = FindCachedFace(font->GetImpl()->m_FaceCache, key))
                    return face;
            }
        }
        return LoadOSFace(m_FaceCache, key);
    }

    namespace
    {
        // May return the regular face for a styled request. RenderCharacter compares the face's
        // style flags with the request and imitates the missing bold or italic.
        FT_Face FaceWithCharacter(FontImpl& font, const FaceKey& key, uint32_t character)
        {
            FT_Face face = font.LoadFace(key);
            if (FaceHasGlyph(face, character))
                return face;
            if (key.style != 0)
            {
                FT_Face regular = font.LoadFace(FaceKey{key.name, 0});
                if (FaceHasGlyph(regular, character))
                    return regular;
            }
            return nullptr;
        }

        // Removes the first occurrence of word; true when it was there.
        bool StripStyleWord(core::string& name, const char* word)
        {
            const size_t at = name.find(word);
            if (at == core::string::npos)
                return false;
            // The leading blank goes with the word, so "DejaVu Sans Bold" becomes "DejaVu Sans".
            name.erase(at, std::char_traits<char>::length(word));
            return true;
        }
    }

    // Each name is tried with all its variants before the next one, so an earlier name in regular
    // style wins over a later name in the exact style. The shared fallback names come last.
    FT_FaceRec_* FontImpl::GetFaceForCharacter(uint32_t style, uint32_t character)
    {
        for (const core::string& name : m_FontNames)
        {
            if (FT_Face face = FaceWithCharacter(*this, FaceKey{name, int32_t(style)}, character))
                return face;
            // A name can contain its style, while faces are keyed by family and style. "Arial Bold
            // Italic" with style 0 is retried as "Arial" with both style bits set.
            core::string stripped = name;
            int32_t strippedStyle = int32_t(style);
            bool changed = false;
            if (StripStyleWord(stripped, " Bold"))
            {
                strippedStyle |= kStyleBold;
                changed = true;
            }
            if (StripStyleWord(stripped, " Italic"))
            {
                strippedStyle |= kStyleItalic;
                changed = true;
            }
            // An unchanged name would only repeat the lookup above.
            if (changed)
            {
                if (FT_Face face = FaceWithCharacter(*this, FaceKey{stripped, strippedStyle}, character))
                    return face;
            }
        }
        for (const core::string& name : GetFallbackFontNames())
        {
            if (FT_Face face = FaceWithCharacter(*this, FaceKey{name, int32_t(style)}, character))
                return face;
        }
        return nullptr;
    }

    // The first name that gives a face decides. With 2048 units per em, an ascender of 1536 and 16
    // pixels, the ascent is 1536 * 16 / 2048 = 12. When no name gives a face, the outputs keep
    // their values.
    bool FontImpl::GetFontMetrics(const std::vector<core::string>& names, int32_t pixelSize, float& ascent,
        float& lineSpacing)
    {
        for (const core::string& name : names)
        {
            FT_Face face = LoadFace(FaceKey{name, 0});
            if (!face)
                continue;
            // The clamp comes before the unsigned cast, where a negative size would turn into a
            // huge one.
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::clamp(pixelSize, 0, kMaxFontSize * 8)));
            const float ppem = face->size ? float(face->size->metrics.y_ppem) : 0.0f;
            const float unitsPerEm = float(face->units_per_EM);
            ascent = unitsPerEm > 0.0f ? float(face->ascender) * ppem / unitsPerEm : 0.0f;
            lineSpacing = unitsPerEm > 0.0f ? float(face->height) * ppem / unitsPerEm : 0.0f;
            return true;
        }
        return false;
    }

    // Finds a face, renders at size times scale, imitates missing styles, converts to 8-bit gray
    // and reports metrics at scale 1. The returned bitmap is borrowed from the glyph slot or the
    // shared conversion buffer, so the caller must use it before the next render.
    bool FontImpl::RenderCharacter(uint32_t character, int32_t size, uint32_t style, float scale, RenderedGlyph& out)
    {
        out = RenderedGlyph();
        if (!g_FreeTypeLibrary)
            return false;
        if (size == 0)
            size = m_Owner->m_FontSize;
        FT_Face face = GetFaceForCharacter(style, character);
        if (!face)
        {
            // Last attempt, skipped when this font is the built-in one, whose names were just
            // searched.
            Font* builtin = GetBuiltinDefaultFont();
            if (builtin && builtin != m_Owner && builtin->GetImpl())
                face = builtin->GetImpl()->GetFaceForCharacter(style, character);
        }
        if (!face)
            return false;

        // Entries are 16.16 fixed point: 0x10000 is 1 and 0x4000 is 0.25, so a point 8 pixels
        // above the baseline moves 2 to the right.
        FT_Matrix matrix = {0x10000, 0, 0, 0x10000};
        if ((style & kStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC))
            matrix.xy = 0x4000;
        // Set even when it is the identity, because the face is cached and would otherwise keep
        // the slant of an earlier italic request.
        FT_Set_Transform(face, &matrix, nullptr);
        const double pixels = double(size) * double(scale);
        // At 72 dpi one point is one pixel: size 12 at scale 2 is 24 pixels, passed as 1536.
        if (FT_Set_Char_Size(face, 0, ToFixed26Dot6(pixels), 72, 72) != 0)
            return false;
        const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
        if (glyphIndex == 0)
            return false;
        const uint32_t loadFlags = GetLoadFlags();
        if (FT_Load_Glyph(face, glyphIndex, FT_Int32(loadFlags)) != 0)
            return false;
        FT_GlyphSlot slot = face->glyph;
        // A glyph loaded as an embedded bitmap is already rendered.
        if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
            return false;

        double bolden = 0.0;
        if ((style & kStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD))
        {
            // The added weight grows with the size but is at least one pixel: 110 pixels give 2,
            // and anything up to 55 gives 1.
            bolden = std::max(pixels / 55.0, 1.0);
            // Emboldening reallocates the bitmap, which must then belong to the slot.
            if (FT_GlyphSlot_Own_Bitmap(slot) == 0)
                FT_Bitmap_Embolden(g_FreeTypeLibrary, &slot->bitmap, ToFixed26Dot6(bolden), ToFixed26Dot6(bolden));
        }

        FT_Bitmap* bitmap = &slot->bitmap;
        if (!(bitmap->pixel_mode == FT_PIXEL_MODE_GRAY && bitmap->num_grays == 256))
        {
            if (!g_ConversionBitmapInitialized)
            {
                FT_Bitmap_Init(&g_ConversionBitmap);
                g_ConversionBitmapInitialized = true;
            }
            // Rows are padded to multiples of 4 bytes, so a glyph 5 pixels wide has a pitch of 8
            // and readers must step by pitch, not width.
            if (FT_Bitmap_Convert(g_FreeTypeLibrary, bitmap, &g_ConversionBitmap, 4) != 0)
                return false;
            // Conversion keeps the source's gray levels, so they are stretched to 0..255: a
            // monochrome 1 becomes 255, and level 5 of 16 becomes 5 * 255 / 15 = 85. The test for
            // more than one level keeps the divisor above zero.
            if (g_ConversionBitmap.num_grays != 256 && g_ConversionBitmap.num_grays > 1 && g_ConversionBitmap.buffer)
            {
                // The pitch is negative for bitmaps stored bottom row first, hence the absolute
                // value.
                const size_t bytes = size_t(g_ConversionBitmap.rows) * size_t(std::abs(g_ConversionBitmap.pitch));
                const unsigned grays = g_ConversionBitmap.num_grays - 1;
                for (size_t i = 0; i < bytes; ++i)
                    g_ConversionBitmap.buffer[i] = uint8_t(unsigned(g_ConversionBitmap.buffer[i]) * 255u / grays);
            }
            bitmap = &g_ConversionBitmap;
        }

        // Undoes the render scale, so a bitmap 24 wide at scale 2 is laid out 12 wide.
        const float k = 1.0f / scale;
        out.width = int32_t(bitmap->width);
        out.rows = int32_t(bitmap->rows);
        out.pitch = bitmap->pitch;
        // The y axis points up: the rectangle starts at the glyph's top and has a negative height,
        // so top 9 with 12 rows reaches down to -3.
        out.vert = Rectf(float(slot->bitmap_left) * k, float(double(slot->bitmap_top) + bolden) * k,
            float(out.width) * k, -(float(out.rows) * k));
        // The advance is in 1/64 pixel, so 512 is 8 pixels. Emboldening changed only the bitmap,
        // not this value.
        out.advance = float(slot->metrics.horiAdvance) / 64.0f * k;
        // Blank glyphs such as the space succeed with a null bitmap and a valid advance. The
        // product is 64-bit so that it cannot overflow.
        out.bitmap = int64_t(out.width) * out.rows != 0 ? bitmap->buffer : nullptr;
        return true;
    }
}
