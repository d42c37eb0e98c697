// The text graphic over the real engine and DejaVu: font data defaults and clamps, dirty marking,
// generation settings, text laid out into the canvas renderer's mesh (alignment, wrapping, best fit,
// pixel snapping), font texture rebuilds, the tracker of texts per font, preferred sizes, and the
// script text generator's cache and validation. Threaded: a text's script text generators have a
// finaliser, which starts the runtime's finaliser thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"

namespace UiEventTests
{
    // A text that counts how often it builds its geometry.
    struct CountingText : LudexEngine::UI::Text
    {
        // Nothing in this type resets it, so tests compare running totals: 1 after a text's first
        // update, 2 after its next regeneration.
        int32_t populated;

        // `_ctor` is an ordinary method that hides the base one, so C++ does not chain it and the
        // base call has to be written out.
        void _ctor() { Text::_ctor(); }
        void OnPopulateMeshImpl(LudexEngine::UI::VertexHelper* vh)
        {
            // Counted before delegating, so the total is of population calls, whatever the base
            // then produces.
            ++populated;
            Text::OnPopulateMeshImpl(vh);
        }
    };

    // A graphic whose own rebuild makes a font request glyphs too large for its texture, so the
    // texture is rebuilt while the canvas update runs.
    struct FontTextureGrower : LudexEngine::UI::Graphic
    {
        // Must be set before a grower's first rebuild, because OnPopulateMeshImpl dereferences it
        // without a null check.
        static inline TextRendering::Font* s_Font = nullptr;
        // Shared by all growers and kept for the life of the process. The first rebuild asks for
        // size 88, the second for 128.
        static inline int32_t s_Size = 48;

        void _ctor() { Graphic::_ctor(); }
        void OnPopulateMeshImpl(LudexEngine::UI::VertexHelper* vh)
        {
            std::vector<uint16_t> all;
            // Codes 33 to 126, the 94 printable ASCII characters without the space, which has no
            // visible glyph to take up texture room.
            for (uint16_t c = 33; c < 127; ++c)
                all.push_back(c);
            // Raised before the request, so each rebuild asks for a size that earlier rebuilds did
            // not. Glyphs already cached at a repeated size would need no new room and the texture
            // would stay as it is.
            s_Size += 40;
            s_Font->GetImpl()->CacheFontForText(all.data(), int32_t(all.size()), s_Size, 0, nullptr, 1.0f);
            Graphic::OnPopulateMeshImpl(vh);
        }
    };

    // Counters for the dirty callbacks. They are static because the delegates are made from plain
    // functions given as template arguments, which have no instance to count in. Their values
    // outlive a test, so the fixture clears them in SetUp.
    struct DirtyCounts
    {
        static inline int vertices = 0;
        static inline int layout = 0;
        static void OnVertices() { ++vertices; }
        static void OnLayout() { ++layout; }
    };
}

// Registered at global scope with qualified names, outside the namespace that holds the type. The
// override is listed as OnPopulateMesh although the method is OnPopulateMeshImpl, so renaming
// either one means checking the other.
OSTREL_CLASS(UiEventTests::CountingText, LudexEngine::UI::Text)
{
    OSTREL_FIELD(populated)
    OSTREL_CTOR()
    OSTREL_OVERRIDE(OnPopulateMesh)
}

// No field is listed here: the grower keeps its font and size in static members, not in the
// object.
OSTREL_CLASS(UiEventTests::FontTextureGrower, LudexEngine::UI::Graphic)
{
    OSTREL_CTOR()
    OSTREL_OVERRIDE(OnPopulateMesh)
}

using namespace UiEventTests;
using LudexEngine::UI::FontData;
using LudexEngine::UI::FontUpdateTracker;
using LudexEngine::UI::Text;

namespace
{
    // An absolute path, so the tests with a dynamic font depend on this file being installed. If
    // it cannot be opened, DynamicFont reads zero bytes and m_FontData stays empty.
    constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // Only the first two components of a vertex position. MeshOf copies exactly 8 bytes into it,
    // so the two floats must stay first and adjacent.
    struct TextQuadVertex
    {
        float x, y;
    };

    struct TextBounds
    {
        // Starts inside out, so the first vertex replaces all four limits. With no vertices it
        // stays that way and a width taken from it is negative, which is why emptiness is checked
        // on the vertex list instead.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    };

    // Builds the fonts, canvases and labels the tests share and reads back the resulting meshes.
    // Objects and fonts are remembered by instance ID; the fonts are destroyed here, after the
    // base fixture's own tear-down.
    class UiTextTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // A skip raised in the base SetUp only returns from that function, so it has to be
            // checked again here before going on.
            if (IsSkipped())
                return;
            DirtyCounts::vertices = 0;
            DirtyCounts::layout = 0;
        }
        void TearDown() override
        {
            // The base tear-down comes first, so whatever it does with the test's objects happens
            // while their fonts still exist.
            UiEventTest::TearDown();
            for (int32_t id : m_Fonts)
                if (Object* font = Object::FindInstanceIDInMemory(id, false))
                    DestroyTestFont(static_cast<TextRendering::Font*>(font));
            m_Fonts.clear();
        }

        template<class T>
        static T* Produce()
        {
            return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        }

        // DejaVu Sans rendered on demand, with its own texture.
        TextRendering::Font* DynamicFont(int32_t size = 16)
        {
            TextRendering::Font* font = Produce<TextRendering::Font>();
            // The order matters: Reset first, then the test's own values over the defaults, and
            // AwakeFromLoad last, when texture, font data and names are all in place.
            font->Reset();
            font->SetName("DejaVu Test");
            Texture2D* texture = Produce<Texture2D>();
            texture->Reset();
            font->m_Texture = PPtr<Texture>(texture);
            font->m_FontSize = size;
            TextRendering::FontImpl* impl = font->GetImpl();
            // This is what sets the font apart from the one in StaticFont: glyphs come from the
            // font data when requested, so no character rectangles are filled in.
            impl->m_ConvertCase = TextRendering::kDynamicFontConvertCase;
            std::ifstream in(kDejaVuSansPath, std::ios::binary);
            // The stream buffer iterators copy the raw bytes of the whole file; formatted
            // extraction would skip whitespace bytes and corrupt the data.
            impl->m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            impl->m_FontNames.push_back(core::string("DejaVu Test"));
            font->AwakeFromLoad(0);
            m_Fonts.push_back(font->GetInstanceID());
            return font;
        }
        // A baked font of the given size: every printable character 10 wide.
        TextRendering::Font* StaticFont(int32_t size)
        {
            TextRendering::Font* font = Produce<TextRendering::Font>();
            font->Reset();
            font->SetName("Baked Test");
            font->m_FontSize = size;
            font->m_LineSpacing = 12.0f;
            TextRendering::FontImpl* impl = font->GetImpl();
            // Ascent 8 and descent -2 span 10 units, so the line spacing of 12 leaves 2 between
            // lines.
            impl->m_Ascent = 8.0f;
            impl->m_Descent = -2.0f;
            // Unlike the glyph requests elsewhere, this range starts at 32: the space gets an
            // entry too, 95 characters in all.
            for (uint32_t c = 32; c < 127; ++c)
            {
                TextRendering::CharacterInfo info;
                info.index = c;
                info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
                // The rectangle starts at the top and has a negative height: 8 - 10 = -2, which is
                // the descent. The glyph is 8 wide, so an advance of 10 leaves a gap of 2.
                info.vert = Rectf(0.0f, 8.0f, 8.0f, -10.0f);
                info.advance = 10.0f;
                impl->m_CharacterRects.push_back(info);
            }
            font->AwakeFromLoad(0);
            m_Fonts.push_back(font->GetInstanceID());
            return font;
        }
        // Destroys a live font and its texture.
        static void DestroyTestFont(TextRendering::Font* font)
        {
            // Read before the font is destroyed, since the reference to the texture lives in the
            // font. It is null for a font without one.
            Texture* texture = font->m_Texture;
            Object::DestroyObject(font);
            if (texture)
                Object::DestroyObject(texture);
        }
        static LudexEngine::Font* ManagedFont(TextRendering::Font* font)
        {
            // The cast is unchecked. It relies on the wrapper of a native font being a managed
            // font.
            return reinterpret_cast<LudexEngine::Font*>(Scripting::GetManagedWrapper(font));
        }

        // Creates an object with a RectTransform and registers it with the fixture, so callers
        // need no clean-up. A null parent leaves it at the root.
        GameObject* RectObject(const char* name, GameObject* parent, Vector2f size)
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            go.QueryComponent<UI::RectTransform>()->SetSizeDelta(size);
            return &go;
        }
        // Canvas objects are registered through RectObject. Inside the fixture this method hides
        // any type called Canvas, so the engine types have to be written with their namespace.
        GameObject* Canvas(float scaleFactor = 1.0f)
        {
            GameObject* go = RectObject("Canvas", nullptr, Vector2f(400.0f, 300.0f));
            AddComponent(*go, TypeOf<UI::Canvas>());
            go->QueryComponent<UI::Canvas>()->SetScaleFactor(scaleFactor);
            return go;
        }
        // Adds the renderer that MeshOf later reads, then the text. Font, string and size go
        // through the public setters, so a test that counts dirty marks registers its callbacks
        // only after this returns.
        CountingText* TextOn(GameObject* go, TextRendering::Font* font, const char* text, int32_t size = 20)
        {
            AddComponent(*go, TypeOf<UI::CanvasRenderer>());
            auto* t = AddTest<CountingText>(go, "CountingText");
            // A null font skips the setter, leaving the text as a new one is, without a font.
            if (font != nullptr)
                t->SetFont(ManagedFont(font));
            t->SetText(ostrel::NewString(text));
            t->SetFontSize(size);
            return t;
        }
        // Runs the canvas update by hand. Setters only mark a text dirty, so a mesh shows a change
        // only after this call.
        static void WillRender() { LudexEngine::UIModule::Canvas::SendWillRenderCanvases(); }

        // Returns copies, so a result can still be compared after a later update has replaced the
        // mesh. A missing mesh and a mesh without vertices both give an empty list.
        static std::vector<TextQuadVertex> MeshOf(GameObject* go)
        {
            std::vector<TextQuadVertex> out;
            const SharedMeshData* mesh = go->QueryComponent<UI::CanvasRenderer>()->GetMesh();
            if (mesh == nullptr)
                return out;
            const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
            for (uint32_t v = 0; v < mesh->vertexData.GetVertexCount(); ++v)
            {
                TextQuadVertex q{};
                // Positions are interleaved with other channels, so each one is found by stride.
                // Copying bytes avoids any assumption about alignment, and leaves out z.
                std::memcpy(&q.x, positions.data + v * positions.stride, 8);
                out.push_back(q);
            }
            return out;
        }
        static TextBounds BoundsOf(const std::vector<TextQuadVertex>& vertices)
        {
            TextBounds b;
            for (const TextQuadVertex& v : vertices)
            {
                b.minX = std::min(b.minX, v.x);
                b.maxX = std::max(b.maxX, v.x);
                b.minY = std::min(b.minY, v.y);
                b.maxY = std::max(b.maxY, v.y);
            }
            return b;
        }

        std::vector<int32_t> m_Fonts;  // instance IDs: a test may destroy its fonts itself
    };
}

TEST_F(UiTextTest, ANewTextHasTheDefaultFontDataAndLoadedSizesAreClamped)
{
    GameObject* canvas = Canvas();
    CountingText* text = TextOn(RectObject("Label", canvas, Vector2f(100, 50)), nullptr, "", 14);
    EXPECT_EQ(14, text->GetFontSize());
    EXPECT_EQ(1.0f, text->GetLineSpacing());
    EXPECT_EQ(10, text->GetResizeTextMinSize());
    EXPECT_EQ(40, text->GetResizeTextMaxSize());
    EXPECT_TRUE(text->GetSupportRichText());
    EXPECT_FALSE(text->GetResizeTextForBestFit());
    EXPECT_FALSE(text->GetAlignByGeometry());
    // One check for four enum values: as long as none is negative, the sum is 0 only when each of
    // them is.
    EXPECT_EQ(0,
        text->GetFontStyle() + text->GetAlignment() + text->GetHorizontalOverflow() + text->GetVerticalOverflow());
    EXPECT_EQ(nullptr, text->GetFont());
    EXPECT_EQ(0, text->GetText()->get_Length());
    EXPECT_FALSE(text->GetUseLegacyMeshGeneration());

    // In the second row the size 20 is valid, so the minimum 30 comes down to 20 and the maximum
    // 10 goes up to 20. In the third, size -5 becomes 0, which then pulls the minimum 3 down to 0,
    // while the maximum 400 is cut to 300.
    struct Case
    {
        int32_t size, min, max;
        int32_t wantSize, wantMin, wantMax;
    } cases[] = {
        {500, -3, 20, 300, 0, 300},  // size first, then the bounds against the clamped size
        {20, 30, 10, 20, 20, 20},
        {-5, 3, 400, 0, 0, 300},
        {14, 10, 40, 14, 10, 40},
    };
    for (const Case& c : cases)
    {
        FontData* data = FontData::CreateDefault();
        data->SetFontSize(c.size);
        data->SetMinSize(c.min);
        data->SetMaxSize(c.max);
        EXPECT_EQ(c.size, data->GetFontSize());  // the setters do not clamp
        // Saving leaves out-of-range values untouched; only loading, below, clamps them.
        data->OnBeforeSerialize();
        EXPECT_EQ(c.size, data->GetFontSize());
        data->OnAfterDeserialize();
        EXPECT_EQ(c.wantSize, data->GetFontSize()) << c.size;
        EXPECT_EQ(c.wantMin, data->GetMinSize()) << c.size;
        EXPECT_EQ(c.wantMax, data->GetMaxSize()) << c.size;
    }
}

TEST_F(UiTextTest, SettersMarkOnlyWhenTheValueChangesAndAlignByGeometryMarksNoLayout)
{
    GameObject* canvas = Canvas();
    CountingText* text = TextOn(RectObject("Label", canvas, Vector2f(100, 50)), DynamicFont(), "", 14);
    using LudexEngine::UI::DirtyCallback;
    // Registered after TextOn, so the marks made by its setters are not counted.
    text->RegisterDirtyVerticesCallback(ostrel::NewDelegate<DirtyCallback, &DirtyCounts::OnVertices>());
    text->RegisterDirtyLayoutCallback(ostrel::NewDelegate<DirtyCallback, &DirtyCounts::OnLayout>());
    // Reads and clears in one step, so each expectation covers only the setters called since the
    // previous one.
    auto marks = [] {
        const std::pair<int, int> seen{DirtyCounts::vertices, DirtyCounts::layout};
        DirtyCounts::vertices = 0;
        DirtyCounts::layout = 0;
        return seen;
    };
    using Marks = std::pair<int, int>;

    text->SetText(ostrel::NewString(""));
    // Null counts as the empty string, so on an empty text it is no change.
    text->SetText(nullptr);
    EXPECT_EQ(Marks(0, 0), marks());  // empty while empty
    text->SetText(ostrel::NewString("GO"));
    EXPECT_EQ(Marks(1, 1), marks());
    text->SetText(ostrel::NewString("GO"));
    EXPECT_EQ(Marks(0, 0), marks());
    // The getter then returns an empty string, never null, so callers can take its length
    // directly.
    text->SetText(nullptr);
    EXPECT_EQ(Marks(1, 0), marks());  // cleared: vertices only
    EXPECT_EQ(0, text->GetText()->get_Length());

    text->SetAlignByGeometry(true);
    EXPECT_EQ(Marks(1, 0), marks());
    // Both values are the current ones, 14 from TextOn and 1 from the defaults.
    text->SetFontSize(14);
    text->SetLineSpacing(1.0f);
    EXPECT_EQ(Marks(0, 0), marks());
    // Ten setters, each with a value that differs from the current one, so each must mark vertices
    // and layout exactly once. Marks are not merged between updates, which is why the counts reach
    // 10 and not 1.
    text->SetFontSize(30);
    text->SetAlignment(4);
    text->SetResizeTextForBestFit(true);
    text->SetResizeTextMinSize(12);
    text->SetResizeTextMaxSize(60);
    text->SetHorizontalOverflow(1);
    text->SetVerticalOverflow(1);
    text->SetLineSpacing(1.5f);
    text->SetFontStyle(1);
    text->SetSupportRichText(false);
    EXPECT_EQ(Marks(10, 10), marks());
    EXPECT_EQ(60, text->GetResizeTextMaxSize());
}

TEST_F(UiTextTest, PixelsPerUnitAndSettingsFollowTheCanvasScaleOrTheBakedFontSize)
{
    GameObject* canvas = Canvas(2.0f);
    GameObject* label = RectObject("Label", canvas, Vector2f(120, 40));
    // An uneven pivot, so that swapped or defaulted components would show up in the settings.
    label->QueryComponent<UI::RectTransform>()->SetPivot(Vector2f(0.25f, 1.0f));
    CountingText* text = TextOn(label, DynamicFont(), "9", 16);
    text->SetResizeTextForBestFit(true);
    EXPECT_EQ(2.0f, text->GetPixelsPerUnit());
    LudexEngine::TextGenerationSettings s = text->BuildGenerationSettings(LudexEngine::Vector2{120.0f, 40.0f});
    EXPECT_EQ(16, s.fontSize);
    EXPECT_EQ(2.0f, s.scaleFactor);
    EXPECT_EQ(10, s.resizeTextMinSize);
    EXPECT_EQ(40, s.resizeTextMaxSize);
    EXPECT_TRUE(s.resizeTextForBestFit);
    EXPECT_TRUE(s.richText);
    EXPECT_FALSE(s.updateBounds);
    EXPECT_FALSE(s.generateOutOfBounds);
    EXPECT_EQ(0.25f, s.pivot.x);
    EXPECT_EQ(1.0f, s.pivot.y);
    EXPECT_EQ(120.0f, s.generationExtents.x);
    EXPECT_EQ(1.0f, s.color.a);

    // With a baked font the ratio of font size to text size replaces the canvas scale, and the
    // size fields of the settings become 0 because its glyphs exist at one size only.
    text->SetFont(ManagedFont(StaticFont(32)));
    EXPECT_EQ(2.0f, text->GetPixelsPerUnit());  // 32 / 16, whatever the canvas scale
    s = text->BuildGenerationSettings(LudexEngine::Vector2{120.0f, 40.0f});
    EXPECT_EQ(0, s.fontSize);
    EXPECT_EQ(0, s.resizeTextMinSize);
    EXPECT_EQ(0, s.resizeTextMaxSize);
    // A text size of 0 would make the ratio 32 / 0; the method answers 1 instead.
    text->SetFontSize(0);
    EXPECT_EQ(1.0f, text->GetPixelsPerUnit());

    // Without a canvas the scale is 1.
    GameObject* loose = RectObject("Loose", nullptr, Vector2f(50, 50));
    EXPECT_EQ(1.0f, TextOn(loose, DynamicFont(), "1")->GetPixelsPerUnit());

    // The nine anchors run left to right, then top to bottom, with y = 1 at the top: anchor 5 is
    // right and middle, (1, 0.5). The tenth entry is for the out-of-range anchor 42, which falls
    // back to (0, 0).
    const float pivots[][2] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0},
        {0, 0}};
    for (int32_t anchor = 0; anchor < 10; ++anchor)
    {
        const LudexEngine::Vector2 p = Text::GetAnchorPivot(anchor == 9 ? 42 : anchor);
        EXPECT_EQ(pivots[anchor][0], p.x) << anchor;
        EXPECT_EQ(pivots[anchor][1], p.y) << anchor;
    }
}

TEST_F(UiTextTest, AlignmentAndWrappingReachTheCanvasRenderersVertexList)
{
    GameObject* canvas = Canvas();
    GameObject* label = RectObject("Label", canvas, Vector2f(200, 100));
    CountingText* text = TextOn(label, DynamicFont(), "88", 20);

    // Each anchor puts the two quads at its side of the 200 x 100 rect around the centre pivot.
    struct Case
    {
        int32_t anchor;
        float left, right, bottom, top;  // the edge that must be near, NAN where unchecked
    } cases[] = {
        {0, -100, NAN, NAN, 50},
        {4, NAN, NAN, NAN, NAN},
        {8, NAN, 100, -50, NAN},
        {2, NAN, 100, NAN, 50},
        {6, -100, NAN, -50, NAN},
    };
    for (const Case& c : cases)
    {
        text->SetAlignment(c.anchor);
        WillRender();
        const std::vector<TextQuadVertex> vertices = MeshOf(label);
        // Two glyphs of four vertices each.
        ASSERT_EQ(8u, vertices.size()) << c.anchor;
        const TextBounds b = BoundsOf(vertices);
        // A DejaVu digit advances about 0.636 em, so two at size 20 take about 25 units, and the
        // quads must come out near that.
        EXPECT_GT(b.maxX - b.minX, 15.0f);
        EXPECT_LT(b.maxX - b.minX, 30.0f);
        if (!std::isnan(c.left))
        {
            EXPECT_NEAR(c.left, b.minX, 4.0f) << c.anchor;
        }
        if (!std::isnan(c.right))
        {
            EXPECT_NEAR(c.right, b.maxX, 4.0f) << c.anchor;
        }
        if (!std::isnan(c.top))
        {
            // The vertical tolerance is twice the horizontal one: a digit's quad is shorter than
            // the line being aligned, so it does not reach the edge of the rect.
            EXPECT_NEAR(c.top, b.maxY, 8.0f) << c.anchor;
        }
        if (!std::isnan(c.bottom))
        {
            EXPECT_NEAR(c.bottom, b.minY, 8.0f) << c.anchor;
        }
        if (c.anchor == 4)
        {
            EXPECT_NEAR(0.0f, (b.minX + b.maxX) / 2, 1.5f);
            EXPECT_NEAR(0.0f, (b.minY + b.maxY) / 2, 4.0f);
        }
    }

    // Wrapped at the width, the words stack in lines inside it; with horizontal overflow they stay
    // on one line wider than the rect.
    GameObject* column = RectObject("Column", canvas, Vector2f(60, 200));
    CountingText* words = TextOn(column, DynamicFont(), "one two three four", 14);
    WillRender();
    TextBounds wrapped = BoundsOf(MeshOf(column));
    EXPECT_LE(wrapped.maxX - wrapped.minX, 60.0f);
    EXPECT_GE(words->GetCachedTextGenerator()->get_lineCount(), 3);
    // Wrapping is turned off on the same label, so width, line count and height can be compared
    // with the wrapped result.
    words->SetHorizontalOverflow(1);
    WillRender();
    TextBounds single = BoundsOf(MeshOf(column));
    EXPECT_EQ(1, words->GetCachedTextGenerator()->get_lineCount());
    EXPECT_GT(single.maxX - single.minX, 100.0f);
    EXPECT_LT(single.maxY - single.minY, wrapped.maxY - wrapped.minY);

    // A string that produces no vertices leaves the renderer's mesh empty.
    text->SetText(ostrel::NewString(""));
    WillRender();
    EXPECT_EQ(0u, MeshOf(label).size());
}

TEST_F(UiTextTest, BestFitPicksTheLargestSizeThatFitsWithinItsBounds)
{
    GameObject* canvas = Canvas();
    TextRendering::Font* font = DynamicFont();
    // The widths each size needs for the score on one line, measured by a plain generator.
    auto* measure = ostrel::New<LudexEngine::TextGenerator>();
    GameObject* probe = RectObject("Probe", canvas, Vector2f(1000, 200));
    CountingText* probeText = TextOn(probe, font, "12345", 10);
    // Indexed directly by font size, hence 61 entries; those below 10 stay unused.
    std::vector<float> widthAt(61, 0.0f);
    for (int32_t size = 10; size <= 60; ++size)
    {
        probeText->SetFontSize(size);
        widthAt[size_t(size)] = measure->GetPreferredWidth(probeText->GetText(),
            probeText->BuildGenerationSettings(LudexEngine::Vector2{1000.0f, 200.0f}));
    }
    // If measuring did not depend on the size, the expectations computed from it below would mean
    // nothing.
    EXPECT_LT(widthAt[10], widthAt[60]);

    // Five digits need about 3.18 times the font size. At 40 that is 127, which fits in 400; at 10
    // it is already 32, too wide for 20. A width of 60 allows about size 18 and a width of 100
    // about 31, but the last row stops at its maximum of 20. The height of 70 holds one line at
    // any of these sizes, so the width decides.
    struct Case
    {
        float width;
        int32_t minSize, maxSize;
        int32_t want;
    } cases[] = {
        {400, 10, 40, 40},  // room to spare: the maximum
        {20, 10, 40, 10},   // too narrow for any: the minimum
        {60, 10, 40, 0},    // in between: the largest that fits (0: computed below)
        {100, 10, 40, 0},
        {100, 12, 20, 20},
    };
    int32_t index = 0;
    for (const Case& c : cases)
    {
        int32_t want = c.want;
        if (want == 0)
            for (int32_t size = c.minSize; size <= c.maxSize; ++size)
                if (widthAt[size_t(size)] <= c.width)
                    want = size;
        const std::string name = "Score" + std::to_string(index++);
        GameObject* label = RectObject(name.c_str(), canvas, Vector2f(c.width, 70));
        CountingText* score = TextOn(label, font, "12345", 14);
        score->SetResizeTextForBestFit(true);
        score->SetResizeTextMinSize(c.minSize);
        score->SetResizeTextMaxSize(c.maxSize);
        WillRender();
        const std::vector<TextQuadVertex> fitted = MeshOf(label);
        // In the narrowest case even the minimum size does not fit, so the number of quads is not
        // fixed there. Elsewhere all five digits must appear, 5 x 4 = 20 vertices.
        if (c.width >= 60)
        {
            EXPECT_EQ(20u, fitted.size()) << c.width;
        }

        // The same string at the expected size without best fit gives the same quads.
        score->SetResizeTextForBestFit(false);
        score->SetFontSize(want);
        WillRender();
        const std::vector<TextQuadVertex> plain = MeshOf(label);
        ASSERT_EQ(fitted.size(), plain.size());
        for (size_t v = 0; v < fitted.size(); ++v)
        {
            EXPECT_NEAR(plain[v].x, fitted[v].x, 0.01f) << c.width << " size " << want << " vertex " << v;
            EXPECT_NEAR(plain[v].y, fitted[v].y, 0.01f) << c.width << " size " << want << " vertex " << v;
        }
    }
}

TEST_F(UiTextTest, AFirstVertexOffThePixelGridShiftsEveryVertexByOneOffset)
{
    GameObject* canvas = Canvas();
    // Odd sizes around a centre pivot put the edges on half units, 50.5 and 20.5, and the
    // fractional position below moves the text further off whole pixels.
    GameObject* label = RectObject("Label", canvas, Vector2f(101, 41));
    label->QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(0.3f, 0.5f));
    CountingText* text = TextOn(label, DynamicFont(), "321", 18);
    WillRender();
    const std::vector<TextQuadVertex> free = MeshOf(label);
    ASSERT_EQ(12u, free.size());

    canvas->QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    canvas->QueryComponent<UI::Canvas>()->SetPixelPerfect(true);
    // The changes above were made on the canvas, not through the text's setters, so the text is
    // marked by hand to make it regenerate.
    text->SetAllDirty();
    WillRender();
    const std::vector<TextQuadVertex> snapped = MeshOf(label);
    ASSERT_EQ(free.size(), snapped.size());
    const float dx = snapped[0].x - free[0].x, dy = snapped[0].y - free[0].y;
    // Without a real shift the comparisons below would pass even if snapping did nothing.
    EXPECT_GT(std::fabs(dx) + std::fabs(dy), 0.01f);
    // At scale 1 a unit is a pixel, and rounding to the nearest pixel moves a point by at most
    // half of one.
    EXPECT_LE(std::fabs(dx), 0.5f);
    EXPECT_LE(std::fabs(dy), 0.5f);
    // One common offset keeps the shapes of the glyphs; rounding each vertex separately would give
    // differing offsets and distort them.
    for (size_t v = 0; v < free.size(); ++v)
    {
        EXPECT_NEAR(dx, snapped[v].x - free[v].x, 1e-4f) << v;
        EXPECT_NEAR(dy, snapped[v].y - free[v].y, 1e-4f) << v;
    }
}

TEST_F(UiTextTest, AFontTextureRebuildRegeneratesTheTextAtOnceDuringTheUpdateAndLaterOutsideIt)
{
    GameObject* canvas = Canvas();
    TextRendering::Font* font = DynamicFont();
    GameObject* label = RectObject("Countdown", canvas, Vector2f(100, 60));
    CountingText* text = TextOn(label, font, "3", 40);
    WillRender();
    EXPECT_EQ(1, text->populated);
    ASSERT_EQ(4u, MeshOf(label).size());

    // Outside the update: marked dirty, regenerated at the next one, only once.
    std::vector<uint16_t> all;
    for (uint16_t c = 33; c < 127; ++c)
        all.push_back(c);
    // The width serves as the sign of a rebuild, so it is read before the request and must have
    // grown after it.
    const uint32_t widthBefore = font->GetImpl()->m_TexWidth;
    ASSERT_TRUE(font->GetImpl()->CacheFontForText(all.data(), int32_t(all.size()), 64, 0, nullptr, 1.0f));
    ASSERT_GT(font->GetImpl()->m_TexWidth, widthBefore);  // the texture was rebuilt
    EXPECT_EQ(1, text->populated);
    WillRender();
    EXPECT_EQ(2, text->populated);
    EXPECT_EQ(4u, MeshOf(label).size());
    // A second update with nothing changed shows that the mark was cleared by the first.
    WillRender();
    EXPECT_EQ(2, text->populated);

    // During the update (another graphic's rebuild grows the texture): updated in the same run.
    GameObject* grower = RectObject("Grower", canvas, Vector2f(10, 10));
    AddComponent(*grower, TypeOf<UI::CanvasRenderer>());
    // Set before the component exists, and so before any update can run its rebuild.
    FontTextureGrower::s_Font = font;
    AddTest<FontTextureGrower>(grower, "FontTextureGrower");
    const uint32_t widthBeforeRun = font->GetImpl()->m_TexWidth;
    // The label is clean when this run starts, so its third population can only come from the
    // rebuild that the grower sets off.
    WillRender();
    ASSERT_GT(font->GetImpl()->m_TexWidth, widthBeforeRun);
    EXPECT_EQ(3, text->populated);
    EXPECT_EQ(4u, MeshOf(label).size());
    // The grower is clean by now and requests nothing, so no further rebuild reaches the text.
    WillRender();
    EXPECT_EQ(3, text->populated);

    // The text's own population asking for new glyphs does not mark it again.
    text->SetText(ostrel::NewString("~}|{zyxwvutsrqponmlkjihgfedcba"));
    // Large glyphs put demands on the texture, and overflow in both directions keeps the small
    // rect from limiting the text. The four changes together still lead to one population.
    text->SetFontSize(160);
    text->SetHorizontalOverflow(1);
    text->SetVerticalOverflow(1);
    WillRender();
    EXPECT_EQ(4, text->populated);
    WillRender();
    EXPECT_EQ(4, text->populated);
}

TEST_F(UiTextTest, TheTrackerHoldsItsSubscriptionExactlyWhileEnabledTextsUseAFont)
{
    GameObject* canvas = Canvas();
    TextRendering::Font* a = DynamicFont();
    TextRendering::Font* b = DynamicFont();
    CountingText* first = TextOn(RectObject("First", canvas, Vector2f(50, 20)), a, "1");
    CountingText* second = TextOn(RectObject("Second", canvas, Vector2f(50, 20)), a, "2");
    // The count is of fonts, not of texts: two texts on one font give 1.
    EXPECT_EQ(1, FontUpdateTracker::TrackedFontCount());
    EXPECT_TRUE(FontUpdateTracker::IsSubscribed());
    EXPECT_NE(nullptr, LudexEngine::Font::textureRebuilt.Get());

    first->set_enabled(false);
    EXPECT_EQ(1, FontUpdateTracker::TrackedFontCount());
    // The first text is disabled, so this was the last user of the old font. One entry goes and
    // another arrives, which leaves the count at 1.
    second->SetFont(ManagedFont(b));  // moves to the other font
    EXPECT_EQ(1, FontUpdateTracker::TrackedFontCount());
    WillRender();
    FontUpdateTracker::RebuildForFont(ManagedFont(a));  // nothing uses a any more
    EXPECT_EQ(1, second->populated);

    // Enabling tracks the text again under the font it kept while disabled, next to the one the
    // second text uses.
    first->set_enabled(true);
    EXPECT_EQ(2, FontUpdateTracker::TrackedFontCount());
    first->set_enabled(false);
    second->set_enabled(false);
    EXPECT_EQ(0, FontUpdateTracker::TrackedFontCount());
    EXPECT_FALSE(FontUpdateTracker::IsSubscribed());
    // An empty delegate is null, so the tracker has left no handler behind.
    EXPECT_EQ(nullptr, LudexEngine::Font::textureRebuilt.Get());

    // A font destroyed under an enabled text: disabling the text still ends its tracking.
    second->set_enabled(true);
    EXPECT_TRUE(FontUpdateTracker::IsSubscribed());
    // The text keeps a reference to a destroyed font here, so its tracking entry must be found
    // without the live native object. TearDown later finds no object for this ID and passes over
    // it.
    DestroyTestFont(b);
    second->set_enabled(false);
    EXPECT_EQ(0, FontUpdateTracker::TrackedFontCount());
    EXPECT_FALSE(FontUpdateTracker::IsSubscribed());

    // Without a font nothing is generated and the renderer keeps what it had.
    CountingText* bare = TextOn(RectObject("Bare", canvas, Vector2f(50, 20)), nullptr, "x");
    WillRender();
    EXPECT_EQ(0, bare->populated);
    EXPECT_EQ(0, FontUpdateTracker::TrackedFontCount());
}

TEST_F(UiTextTest, CountdownDigitsAndScoresReportTheirPreferredSizesToLayout)
{
    TextRendering::Font* font = DynamicFont();
    // Indexed by pass, then by label: 0 for the single digit, 1 for the score. Pass 0 uses canvas
    // scale 1, pass 1 scale 2.
    float widths[2][2] = {};
    float heights[2] = {};
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        GameObject* canvas = Canvas(pass == 0 ? 1.0f : 2.0f);
        // The rect is only 10 high, far less than a line at size 40, so a preferred height taken
        // from the rect would fail the checks below.
        GameObject* digit = RectObject("Digit", canvas, Vector2f(200, 10));
        GameObject* score = RectObject("Score", canvas, Vector2f(200, 10));
        CountingText* three = TextOn(digit, font, "3", 40);
        CountingText* points = TextOn(score, font, "12345", 40);
        widths[pass][0] = three->GetPreferredWidth();
        widths[pass][1] = points->GetPreferredWidth();
        heights[pass] = three->GetPreferredHeight();
        // The layout utility reads the text as the object's layout element.
        auto* rect = reinterpret_cast<LudexEngine::RectTransform*>(
            Scripting::GetManagedWrapper(score->QueryComponent<UI::RectTransform>()));
        EXPECT_EQ(points->GetPreferredWidth(), LudexEngine::UI::LayoutUtility::GetPreferredWidth(rect));
        EXPECT_EQ(0.0f, points->GetMinWidth());
        EXPECT_EQ(-1.0f, points->GetFlexibleWidth());
        EXPECT_EQ(0, points->GetLayoutPriority());
    }
    // DejaVu digits are 0.636 em wide: 25.4 units at 40, the same in units on a canvas of scale 2.
    EXPECT_NEAR(25.4f, widths[0][0], 1.0f);
    // Digits share one advance, so five need five times the width of one, about 127 units.
    // Rounding can add up over the glyphs, hence the wider tolerance.
    EXPECT_NEAR(5.0f * widths[0][0], widths[0][1], 2.0f);
    EXPECT_NEAR(widths[0][0], widths[1][0], 1.0f);
    EXPECT_NEAR(widths[0][1], widths[1][1], 3.0f);  // whole pixels at twice the size
    // One line: taller than the digit's glyph, not two lines.
    EXPECT_GT(heights[0], 29.0f);
    // A DejaVu line is about 1.16 em high, some 47 units at 40, while two lines would need about
    // 93.
    EXPECT_LT(heights[0], 52.0f);
    EXPECT_NEAR(heights[0], heights[1], 1.0f);
}

TEST_F(UiTextTest, TheScriptGeneratorCachesValidatesAndFillsItsLists)
{
    GameObject* canvas = Canvas();
    TextRendering::Font* dynamic = DynamicFont();
    CountingText* text = TextOn(RectObject("Label", canvas, Vector2f(200, 50)), dynamic, "Hello world", 16);
    LudexEngine::TextGenerationSettings settings = text->BuildGenerationSettings(LudexEngine::Vector2{200, 50});
    auto* generator = ostrel::New<LudexEngine::TextGenerator>();
    System::String* hello = ostrel::NewString("Hello world");

    EXPECT_TRUE(generator->Populate(hello, settings));
    // "Hello world" has ten visible letters at four vertices each.
    ASSERT_EQ(40, generator->get_verts()->get_Count());  // no quad for the space
    // Fetching the list set this flag. It is the test's evidence of reuse, because Populate
    // returns true whether or not it generates again.
    EXPECT_TRUE(generator->m_CachedVerts);
    EXPECT_EQ(generator->get_characterCount() - 1, generator->get_characterCountVisible());
    EXPECT_EQ(1, generator->get_lineCount());
    // Equal text and settings (colour within the tolerance, out-of-bounds ignored) reuse the result.
    settings.color.r += 1e-7f;
    settings.generateOutOfBounds = true;
    // A new string object with equal contents, so the comparison must be by value and not by
    // reference.
    EXPECT_TRUE(generator->Populate(ostrel::NewString("Hello world"), settings));
    EXPECT_TRUE(generator->m_CachedVerts);
    settings.fontSize = 17;
    EXPECT_TRUE(generator->Populate(hello, settings));
    EXPECT_FALSE(generator->m_CachedVerts);
    // Drops only the claim to a valid result, so that the next Populate cannot reuse it. The
    // native data stays readable, as the character query below relies on.
    generator->Invalidate();
    EXPECT_FALSE(generator->m_HasGenerated);

    // A caller's list keeps a backing array that is large enough.
    auto* characters = ostrel::New<List<LudexEngine::TextRenderingModule::UICharInfo>>();
    characters->set_Capacity(100);
    // Taken before the call and compared after it; a replaced array would mean an allocation each
    // time a caller reuses its list.
    ostrel::Array<LudexEngine::TextRenderingModule::UICharInfo>* backing = characters->_items;
    generator->GetCharacters(characters);
    EXPECT_EQ(generator->get_characterCount(), characters->get_Count());
    EXPECT_EQ(backing, characters->_items.Get());

    // A baked font: size and best fit are dropped with a warning naming the font each.
    LudexEngine::Font* baked = ManagedFont(StaticFont(10));
    settings.font = baked;
    settings.fontSize = 20;
    settings.resizeTextForBestFit = true;
    // Cleared so that only messages from the next call are counted.
    m_Log.Clear();
    // Unsupported settings are dropped, not treated as failure: the call still succeeds with the
    // baked size.
    EXPECT_TRUE(generator->PopulateWithErrors(hello, settings, nullptr));
    EXPECT_EQ(2u, m_Log.CountOfType(LogType_Warning));
    for (const std::string& message : m_Log.Messages())
        EXPECT_NE(std::string::npos, message.find("Baked Test")) << message;

    // No font: false, nothing logged.
    m_Log.Clear();
    settings.font = nullptr;
    EXPECT_FALSE(generator->PopulateWithErrors(hello, settings, nullptr));
    EXPECT_EQ(4, generator->m_LastValid);
    EXPECT_EQ(0u, m_Log.Count());

    // Released: every call that reaches the native side raises.
    generator->Dispose();
    // Repeating Dispose must be harmless, so it stands outside the try block, where an exception
    // would fail the test.
    generator->Dispose();
    bool raised = false;
    try
    {
        generator->get_characterCount();
    }
    catch (const ostrel::ManagedException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
}
