// TextMesh: its hidden mesh given to the mesh renderer with the font's material, rebuilt only on change,
// placed by character size and pixel scale with y mirrored, cut at 16383 bytes, and its stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Testing/LogCapture.h"

using TextRenderingPrivate::TextMesh;

namespace
{
    // Builds text meshes over the static font, whose default material is one the fixture owns, so
    // a test can recognise it on a renderer. The game objects made are listed for TearDown.
    class TextMeshTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            TextRenderingTests::EnsureStarted();
            ClearTextMeshGenerators();
            font = TextRenderingTests::MakeStaticFont();
            material = Physics2DTests::Produce<Material>();
            // The font refers to the material by instance ID, which is also what the renderer is
            // asked for later.
            font->m_DefaultMaterial.instanceID = material->GetInstanceID();
        }
        void TearDown() override
        {
            // The text meshes use the font and the material, so their game objects go first, then
            // the cached layouts, then the font and the material.
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            ClearTextMeshGenerators();
            TextRenderingTests::DestroyFont(font);
            Object::DestroyObject(material);
        }
        // A game object with a mesh renderer of `slots` empty material slots, then the text mesh.
        TextMesh& MakeTextMesh(int32_t slots, const char* text = "ab")
        {
            GameObject& go = CreateGameObject("Text", "Transform", "MeshRenderer", nullptr);
            objects.push_back(&go);
            // The slots are set before the text mesh is added, so that it meets the renderer in
            // the state under test.
            go.QueryComponent<MeshRenderer>()->SetMaterialCount(slots);
            auto* mesh = static_cast<TextMesh*>(AddComponent(go, TypeOf<TextMesh>()));
            mesh->SetFont(font);
            mesh->SetText(core::string(text));
            // As after loading: the renderer set up with the font now known.
            mesh->AwakeFromLoad(0);
            return *mesh;
        }

        TextRendering::Font* font = nullptr;
        Material* material = nullptr;
        std::vector<GameObject*> objects;
    };
}

TEST_F(TextMeshTest, TheRendererGetsTheHiddenMeshAndTheFontsMaterialForAnEmptySlot)
{
    TextMesh& withSlot = MakeTextMesh(1);
    MeshRenderer* renderer = withSlot.GetGameObjectPtr()->QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, withSlot.GetMesh());
    EXPECT_EQ(withSlot.GetMesh()->GetInstanceID(), renderer->GetMeshFromFilter());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0));
    // Two glyphs with four vertices each.
    EXPECT_EQ(8u, withSlot.GetMesh()->GetVertexCount());

    TextMesh& noSlot = MakeTextMesh(0);
    MeshRenderer* bare = noSlot.GetGameObjectPtr()->QueryComponent<MeshRenderer>();
    EXPECT_EQ(noSlot.GetMesh()->GetInstanceID(), bare->GetMeshFromFilter());
    // The mesh is handed over even without a slot, but no slot is added for the font's material.
    EXPECT_EQ(0, bare->GetMaterialCount());

    // The ID is taken while the mesh still exists, because the object cannot be asked for it
    // afterwards.
    const int32_t meshID = noSlot.GetMesh()->GetInstanceID();
    DestroyObjectHighLevel(noSlot.GetGameObjectPtr());
    // This object was the last one made, so it is the one to take off the list; otherwise TearDown
    // would destroy it a second time.
    objects.pop_back();
    PPtr<Mesh> gone;
    gone.SetInstanceID(meshID);
    // The ID no longer resolves: the hidden mesh went together with its text mesh.
    EXPECT_EQ(nullptr, static_cast<Mesh*>(gone));
}

// Compares counts relative to a starting value, since MakeTextMesh already causes rebuilds of its
// own.
TEST_F(TextMeshTest, SettersRebuildOnlyOnAChange)
{
    TextMesh& mesh = MakeTextMesh(1, "same");
    const int32_t built = mesh.GetRebuildCount();
    mesh.SetText(core::string("same"));
    mesh.SetAlignment(0);
    mesh.SetFont(font);
    EXPECT_EQ(built, mesh.GetRebuildCount());
    mesh.SetText(core::string("other"));
    mesh.SetAlignment(2);
    // One rebuild for the new text and one for the new alignment.
    EXPECT_EQ(built + 2, mesh.GetRebuildCount());
    // Five glyphs of four vertices: the mesh holds the new text, not the four glyphs of the old
    // one.
    EXPECT_EQ(20u, mesh.GetMesh()->GetVertexCount());
}

TEST_F(TextMeshTest, VerticesAreScaledByCharacterSizeAndPixelScaleWithYMirrored)
{
    TextMesh& mesh = MakeTextMesh(1, "a");
    // These fields are written directly, without a setter that would rebuild, so ApplyToMesh has
    // to be called by hand.
    mesh.m_CharacterSize = 2.0f;
    mesh.m_OffsetZ = 0.5f;
    mesh.ApplyToMesh();
    TextMeshGeneratorSettings settings;
    settings.font = font;
    const uint16_t a = 'a';
    // Fetches the plain layout of the same text, to compare with what the text mesh made of it.
    TextMeshGenerator* generator = GetTextMeshGenerator(&a, 1, settings);
    ASSERT_NE(nullptr, generator);
    const dynamic_array<TextVertex>& layout = generator->GetVertices();
    const dynamic_array<Vector3f>& positions = mesh.GetMesh()->GetPositions();
    ASSERT_EQ(layout.size(), positions.size());
    // Anchor 0: the origin is the layout's own; 0.2 units per layout unit.
    for (size_t i = 1; i < positions.size(); ++i)
    {
        // Distances from vertex 0 are compared, so a common offset drops out. The 0.2 is the
        // character size 2 times 0.1: a quad 8 wide becomes 1.6 wide.
        EXPECT_NEAR(0.2f * (layout[i].position.x - layout[0].position.x), positions[i].x - positions[0].x, 1e-5f);
        EXPECT_NEAR(-0.2f * (layout[i].position.y - layout[0].position.y), positions[i].y - positions[0].y, 1e-5f);
        // The z offset is taken as it is, without the character size.
        EXPECT_EQ(0.5f, positions[i].z);
    }
}

TEST_F(TextMeshTest, CentredLinesShareTheirVerticalAxis)
{
    TextMesh& mesh = MakeTextMesh(1);
    mesh.SetAlignment(1);
    mesh.SetText(core::string("a\nbbb"));
    const dynamic_array<Vector3f>& p = mesh.GetMesh()->GetPositions();
    // The newline gets no quad, which leaves one glyph on the first line and three on the second.
    ASSERT_EQ(16u, p.size());
    const float firstLine = (p[0].x + p[1].x + p[2].x + p[3].x) / 4.0f;
    float secondLine = 0.0f;
    for (size_t i = 4; i < 16; ++i)
        secondLine += p[i].x / 12.0f;
    // Quads are 8 wide on an advance of 10, so both averages lie 1 layout unit left of the axis: 4
    // - 5 on the first line, 14 - 15 on the second.
    EXPECT_NEAR(firstLine, secondLine, 1e-4f);
}

TEST_F(TextMeshTest, TextsPast16383BytesAreCutWithOneError)
{
    LogCapture log;
    // Starts from an empty text, so the one long text below accounts for the single log entry.
    TextMesh& mesh = MakeTextMesh(1, "");
    mesh.SetText(core::string(std::string(20000, 'a').c_str()));
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ("String too long for TextMesh (length 20000). Cutting off characters.", log.Entries()[0].message);
    // The cut leaves 65532 vertices, which stays within the 65536 that 16-bit indices can reach.
    EXPECT_EQ(16383u * 4, mesh.GetMesh()->GetVertexCount());
}

// The character size, tab size, rich text flag and colour differ from the values Reset gives, so a
// field lost in the transfer would show.
TEST_F(TextMeshTest, TheStoredFormKeepsEveryField)
{
    TextMesh& mesh = MakeTextMesh(1, "stored");
    mesh.m_OffsetZ = 1.5f;
    mesh.m_CharacterSize = 3.0f;
    mesh.m_LineSpacing = 1.25f;
    mesh.m_Anchor = 4;
    mesh.SetAlignment(2);
    mesh.m_TabSize = 8.0f;
    mesh.m_FontSize = 12;
    mesh.m_FontStyle = 1;
    mesh.m_RichText = false;
    mesh.m_Color = ColorRGBA32(10, 20, 30, 40);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(mesh, bytes);
    // The copy belongs to no game object; reading the stored form does not need one.
    TextMesh* copy = Physics2DTests::Produce<TextMesh>();
    ReadObjectFromVector(copy, bytes);
    EXPECT_STREQ("stored", copy->GetText().c_str());
    EXPECT_EQ(1.5f, copy->m_OffsetZ);
    EXPECT_EQ(3.0f, copy->m_CharacterSize);
    EXPECT_EQ(1.25f, copy->m_LineSpacing);
    EXPECT_EQ(4, copy->m_Anchor);
    EXPECT_EQ(2, copy->GetAlignment());
    EXPECT_EQ(8.0f, copy->m_TabSize);
    EXPECT_EQ(12, copy->m_FontSize);
    EXPECT_EQ(1, copy->m_FontStyle);
    EXPECT_FALSE(copy->m_RichText);
    EXPECT_TRUE(copy->m_Color == ColorRGBA32(10, 20, 30, 40));
    // The font is stored as a reference, so the copy names the same object.
    EXPECT_EQ(font->GetInstanceID(), copy->GetFontInstanceID());
    Object::DestroyObject(copy);

    TextMesh* fresh = Physics2DTests::Produce<TextMesh>();
    fresh->Reset();
    EXPECT_EQ(1.0f, fresh->m_CharacterSize);
    EXPECT_EQ(4.0f, fresh->m_TabSize);
    EXPECT_TRUE(fresh->m_RichText);
    EXPECT_TRUE(fresh->m_Color == ColorRGBA32(255, 255, 255, 255));
    Object::DestroyObject(fresh);
}

// A dynamic font that outgrows its texture drops the cached layouts and lays every text mesh out again,
// so no mesh keeps the old texture's coordinates.
TEST_F(TextMeshTest, AFontTextureRebuildLaysTextMeshesOutAgain)
{
    TextRendering::Font* dynamicFont = TextRenderingTests::MakeDynamicFont(TextRenderingTests::kDejaVuSans, 16);
    TextMesh& mesh = MakeTextMesh(1, "Ab");
    mesh.SetFont(dynamicFont);
    const int32_t built = mesh.GetRebuildCount();
    const Vector2f before = mesh.GetMesh()->GetUVs(0)[0];
    std::vector<uint16_t> text;
    // Codes 33 to 126 are 94 glyphs; at size 96 they outgrow the texture made for a few glyphs of
    // size 16.
    for (uint16_t c = 33; c < 127; ++c)
        text.push_back(c);
    ASSERT_TRUE(dynamicFont->GetImpl()->CacheFontForText(text.data(), int32_t(text.size()), 96, 0, nullptr, 1.0f));
    EXPECT_GT(mesh.GetRebuildCount(), built);
    EXPECT_EQ(1u, GetTextMeshGeneratorCount()) << "only the mesh's new layout is cached";
    EXPECT_FALSE(before == mesh.GetMesh()->GetUVs(0)[0]) << "the glyph moved in the rebuilt texture";
    // The mesh lives until TearDown, so it has to let go of the dynamic font before that font is
    // destroyed.
    mesh.SetFont(font);
    TextRenderingTests::DestroyFont(dynamicFont);
}

// Two dynamic fonts are rebuilt by one call, and the mesh uses one of them. It must not be laid
// out once per font.
TEST_F(TextMeshTest, RebuildingEveryDynamicFontLaysEachTextMeshOutOnce)
{
    TextRendering::Font* first = TextRenderingTests::MakeDynamicFont(TextRenderingTests::kDejaVuSans, 16);
    TextRendering::Font* second = TextRenderingTests::MakeDynamicFont(TextRenderingTests::kDejaVuSans, 20);
    TextMesh& mesh = MakeTextMesh(1, "Ab");
    mesh.SetFont(first);
    const int32_t built = mesh.GetRebuildCount();
    TextRendering::RebuildAllDynamicFontTextures();
    EXPECT_EQ(built + 1, mesh.GetRebuildCount());
    mesh.SetFont(font);
    TextRenderingTests::DestroyFont(second);
    TextRenderingTests::DestroyFont(first);
}
