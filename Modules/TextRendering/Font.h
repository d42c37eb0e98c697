// The font asset: a baked character table (static fonts) or FreeType faces rendered on demand into a
// growing single-channel texture (dynamic fonts), with kerning, metrics and the serialized form.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Modules/TextRendering/RichText.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

struct FT_FaceRec_;

namespace TextRendering
{
    enum FontStyleBits : int32_t
    {
        kStyleBold = 1,
        kStyleItalic = 2,
    };

    constexpr int32_t kDynamicFontConvertCase = -2;
    constexpr int32_t kMaxFontSize = 500;

    struct CharacterInfo
    {
        uint32_t index = 0xFFFFFFFFu;
        Rectf uv;
        Rectf vert;
        float advance = 0.0f;
        int32_t size = 0;
        int32_t style = 0;
        float scale = 1.0f;
        int32_t lastUsedInFrame = 0;
        bool flipped = false;

        LUDEX_DECLARE_SERIALIZE(CharacterInfo)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    // Lookup order: index (unsigned), size, style, scale.
    struct CharacterInfoKeyLess
    {
        bool operator()(const CharacterInfo& a, const CharacterInfo& b) const
        {
            if (a.index != b.index)
                return a.index < b.index;
            if (a.size != b.size)
                return a.size < b.size;
            if (a.style != b.style)
                return a.style < b.style;
            return a.scale < b.scale;
        }
    };

    typedef std::pair<std::pair<uint16_t, uint16_t>, float> KerningPair;
    // Sorted by (left, right); serialized as a map.
    struct KerningValues : std::vector<KerningPair>
    {
    };

    // Handle of the default material, kept by instance ID.
    struct MaterialPPtr
    {
        int32_t instanceID = 0;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, nullptr);
        }
    };

    struct FaceKey
    {
        core::string name;
        int32_t style = 0;
        bool operator<(const FaceKey& o) const
        {
            const int c = name.view().compare(o.name.view());
            return c != 0 ? c < 0 : style < o.style;
        }
    };
    typedef std::map<FaceKey, FT_FaceRec_*> FaceCache;

    struct PackedRect
    {
        int32_t x, y, width, height;
    };
    // Free corners ordered by x + y, then by smaller x.
    struct FreePositionLess
    {
        bool operator()(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) const
        {
            const int64_t sa = int64_t(a.first) + a.second, sb = int64_t(b.first) + b.second;
            return sa != sb ? sa < sb : a.first < b.first;
        }
    };
    typedef std::set<std::pair<int32_t, int32_t>, FreePositionLess> FreePositions;

    class Font;

    // A glyph as scripts read it.
    struct ScriptCharacterInfo
    {
        int32_t index;
        Rectf uv;
        Rectf vert;
        float advance;  // tracking applied
        int32_t size;
        int32_t style;
        bool flipped;
    };

    // The rendered glyph handed from the face to the packer.
    struct RenderedGlyph
    {
        const uint8_t* bitmap = nullptr;
        int32_t width = 0, rows = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
    };

    class FontImpl
    {
    public:
        explicit FontImpl(Font* owner);
        ~FontImpl();
        FontImpl(const FontImpl&) = delete;
        FontImpl& operator=(const FontImpl&) = delete;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer, int32_t& fontSize, float& lineSpacing);

        bool IsDynamic() const { return m_ConvertCase == kDynamicFontConvertCase; }
        int32_t ConvertCharacter(uint32_t character) const;
        bool GetCharacterRenderInfo(uint32_t character, int32_t size, uint32_t style, Rectf& vert, Rectf& uv,
            bool& flipped, uint32_t* flags = nullptr, float scale = 1.0f) const;
        bool HasCharacterInTexture(uint32_t character, int32_t size, uint32_t style, uint32_t* flags = nullptr,
            float scale = 1.0f);
        float GetCharacterAdvance(uint32_t character, int32_t size, uint32_t style, uint32_t* flags = nullptr,
            float scale = 1.0f) const;
        int32_t GetCharacterCountThatFits(const uint16_t* text, int32_t count, int32_t size, uint32_t style,
            float width);
        void RebuildLookupSet();
        void AwakeFromLoad(int32_t mode);

        // Glyph cache and packing.
        bool CacheFontForText(const uint16_t* text, int32_t count, int32_t size, uint32_t style,
            const dynamic_array<FormatChange>* changes, float scale);
        bool ResetCachedTexture();
        bool AddCharacterToTexture(uint32_t character, int32_t size, uint32_t style, float scale);
        void GrowTexture(int32_t glyphSize);
        bool IsRectFree(const PackedRect& r) const;
        void SlideLeftThenUp(PackedRect& rect) const;
        void ResetPacking();
        void AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t character, bool flipped, int32_t size,
            int32_t style, float advance, float scale);
        void InvokeTextureRebuiltCallback();

        // FreeType faces.
        void SetupDynamicFont();
        FT_FaceRec_* GetFaceForCharacter(uint32_t style, uint32_t character);
        FT_FaceRec_* LoadFace(const FaceKey& key);
        bool RenderCharacter(uint32_t character, int32_t size, uint32_t style, float scale, RenderedGlyph& out);
        bool GetFontMetrics(const std::vector<core::string>& names, int32_t pixelSize, float& ascent,
            float& lineSpacing);
        uint32_t GetLoadFlags() const;

        // The glyph's record (one lookup for its rectangles and advance), or null.
        const CharacterInfo* FindGlyph(uint32_t character, int32_t size, uint32_t style, uint32_t* flags,
            float scale) const;

        // Kerning amount of the pair, or 0 with false when there is none.
        bool GetKerning(uint16_t left, uint16_t right, float& amount) const;

        KerningValues m_KerningValues;
        float m_Tracking = 1.0f;
        int32_t m_CharacterSpacing = 0;
        int32_t m_CharacterPadding = 1;
        int32_t m_AsciiStartOffset = 0;
        bool m_UseLegacyBoundsCalculation = false;
        bool m_ShouldRoundAdvanceValue = true;
        int32_t m_ConvertCase = 0;
        float m_PixelScale = 0.1f;
        dynamic_array<CharacterInfo> m_CharacterRects;
        std::vector<CharacterInfo> m_LookupSet;  // sorted by CharacterInfoKeyLess
        Font* m_Owner;
        std::vector<char> m_FontData;
        std::vector<core::string> m_FontNames;
        std::vector<PPtr<Font>> m_FallbackFonts;

        std::vector<PackedRect> m_PlacedRects;
        FreePositions m_FreePositions;
        FreePositions::iterator m_SearchPosition;
        uint32_t m_TexWidth = 256;
        uint32_t m_TexHeight = 256;
        uint32_t m_CellSize = 1;
        int32_t m_CellIndex = 0;

        uint32_t m_DefaultStyle = 0;
        float m_Ascent = 0.0f;
        float m_Descent = 0.0f;
        int32_t m_FontRenderingMode = 0;
        int32_t m_RebuildDepth = 0;
        FaceCache m_FaceCache;

    private:
        void CloseFaces();
    };

    class Font : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(Font, NamedObject)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        Font(MemLabelId label, ObjectCreationMode mode);
        ~Font() override;

        void WillDestroy() override;
        void AwakeFromLoad(int32_t awakeMode) override;
        void Reset() override;

        // Dynamic fonts: every code above 31; static ones look the code up (negative ones too, by their low byte
        // when the font converts case).
        bool HasCharacter(int32_t character);
        // Fills info when the glyph is in the texture (stamping it used); else leaves it as it was.
        bool GetCharacterInfo(uint16_t character, ScriptCharacterInfo& info, int32_t size, int32_t style);
        int32_t GetTextureInstanceID() const;
        // The object GetTextureInstanceID names, or null.
        Texture* GetFontTexture() const;
        int32_t GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.instanceID; }
        bool IsDynamic() const { return m_Impl && m_Impl->IsDynamic(); }
        std::vector<char> GetFontData() const { return m_Impl ? m_Impl->m_FontData : std::vector<char>(); }
        void RefreshTextMeshes();

        // Null after WillDestroy.
        FontImpl* GetImpl() { return m_Impl; }
        const FontImpl* GetImpl() const { return m_Impl; }

        float m_LineSpacing = 0.1f;
        int32_t m_FontSize = 0;
        MaterialPPtr m_DefaultMaterial;
        PPtr<Texture> m_Texture;

    private:
        FontImpl* m_Impl;
    };

    // Every loaded dynamic font cleared and re-requested from scratch, then the text meshes laid out
    // once; no script callback.
    void RebuildAllDynamicFontTextures();
    // Drops the cached layouts and lays every text mesh out again.
    void RefreshAllTextMeshes();
    // The built-in "Arial.ttf" font resource, or null.
    Font* GetBuiltinDefaultFont();

    void InitializeFreeType();
    void CleanupFreeType();
    // Families tried after a font's own names, the platform's between "Nirmala UI" and "LastResort".
    const std::vector<core::string>& GetFallbackFontNames();
    // Drops what is known about system font files, so that the next lookup asks the platform again.
    void ForgetSystemFontMaps();
}

template<>
struct SerializeTraits<TextRendering::KerningValues>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr size_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(TextRendering::KerningValues& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(static_cast<std::vector<TextRendering::KerningPair>&>(data));
    }
};

template<>
struct SerializeTraits<TextRendering::MaterialPPtr>
{
    static const char* GetTypeString() { return "PPtr<Material>"; }
    static constexpr size_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(TextRendering::MaterialPPtr& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
