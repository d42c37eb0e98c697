// The ground cover of transparent lists: which rows later full-width sprites paint whole, and which
// entries before them are clipped to the rows above.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/ForwardGroundCover.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Tests/SpriteJobsTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Transform/Transform.h"
#include <gtest/gtest.h>
#include <vector>

// Checks three levels of one calculation: the union of row bands, the band a single sprite paints,
// and the row count given to each entry of a draw list. The first test feeds GroundCover bare
// numbers and needs no scene. The others use a fixture that owns a camera, three shader passes and
// a node queue, build entries from nodes, passes and states, and compare the answers with rows
// worked out by hand. Entry order matters throughout, since a ground can only hide what was drawn
// before it.
TEST(ForwardGroundCover, RowsJoinedToTheBottomAreCoveredAPixelInside)
{
    struct Band
    {
        float bottom, top;
    };
    // A row counts when its centre lies at least a whole pixel inside the joined bands. With a top
    // of 757.6, row 756 has its centre at 756.5, within 756.6, so 757 rows count; with 757.4 the
    // limit is 756.4 and only 756 do. The same margin holds at the bottom: a band starting at 0 is
    // just half a pixel below row 0's centre, so nothing counts. Bands join when they share an
    // edge exactly or overlap by a pixel; half a pixel of overlap leaves the lower band's 299.
    const struct
    {
        const char* what;
        std::vector<Band> bands;
        int32_t rows;
    } cases[] = {
        {"none", {}, 0},
        {"one band from below the viewport", {{-100.0f, 757.0f}}, 756},
        {"a fractional top", {{-100.0f, 757.6f}}, 757},
        {"a top too close to the next centre", {{-100.0f, 757.4f}}, 756},
        {"above the bottom row's centre less than a pixel", {{0.0f, 757.0f}}, 0},
        {"floating above the bottom", {{300.0f, 757.0f}}, 0},
        {"two sharing an edge, added top first", {{300.0f, 757.0f}, {-100.0f, 300.0f}}, 756},
        {"two overlapping by a pixel", {{-100.0f, 300.0f}, {299.0f, 757.0f}}, 756},
        {"overlapping by half a pixel", {{-100.0f, 300.0f}, {299.5f, 757.0f}}, 299},
        {"a gap of a quarter pixel", {{-100.0f, 300.0f}, {300.25f, 757.0f}}, 299},
        {"an empty band", {{-100.0f, -100.0f}}, 0},
        {"a band inside another", {{-100.0f, 757.0f}, {10.0f, 20.0f}}, 756},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GroundCover cover;
        // Bands go in as listed, and one case lists the upper band first, so the result must not
        // depend on the order of adding.
        for (const Band& band : c.bands)
            cover.Add(band.bottom, band.top);
        EXPECT_EQ(c.rows, cover.CoveredRows());
    }
}

namespace
{
    using SpriteJobsTesting::SpriteJobsTest;

    // States as the sprite shaders give them: blending premultiplied colour, or replacing it.
    ShaderStateDescriptions SpriteStates(bool blended)
    {
        ShaderStateDescriptions states = {};
        for (GfxRenderTargetBlendState& target : states.blend.renderTarget)
            target = GfxRenderTargetBlendState{15, kBlendOne, kBlendZero, kBlendOne, kBlendZero, 0, 0};
        // Only the destination factors of target 0 change: what lies beneath then shows through by
        // one minus the source alpha, which is why a blended sprite cannot hide earlier entries.
        if (blended)
        {
            states.blend.renderTarget[0].dstBlend = kBlendOneMinusSrcAlpha;
            states.blend.renderTarget[0].dstBlendAlpha = kBlendOneMinusSrcAlpha;
        }
        states.depth.depthFunc = kFuncAlways;
        states.raster.cullMode = kCullOff;
        // The stencil masks and functions are filled in even though the stencil is off, so a case
        // that turns it on needs to set only the enable flag and its operations.
        states.stencil.readMask = states.stencil.writeMask = 255;
        states.stencil.stencilFuncFront = states.stencil.stencilFuncBack = kFuncAlways;
        return states;
    }

    // A 100 x 200 viewport seen by an orthographic camera: window x = (2 * world x + 1) * 50, window
    // y = (world y + 1) * 100.
    class ForwardGroundCoverList : public SpriteJobsTest
    {
    protected:
        void SetUp() override
        {
            SpriteJobsTest::SetUp();
            GameObject& go = CreateGameObject("camera", "Transform", "Camera", nullptr);
            m_Objects.push_back(&go);
            // The camera stands 5 units in front of sprites at z 0, which lies between its clip
            // planes at 0.3 and 10.
            go.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, -5.0f));
            m_Camera = go.QueryComponent<Camera>();
            m_Camera->SetOrthographic(true);
            m_Camera->SetOrthographicSize(1.0f);
            m_Camera->SetNearClipPlane(0.3f);
            m_Camera->SetFarClipPlane(10.0f);
            // Half the height is 1 unit, so an aspect of 0.5 makes the view 1 unit wide and 2
            // high: 100 pixels to the unit on both axes.
            m_Camera->SetAspect(0.5f);
            m_Plain = MakePass(false, true);
            m_Discarding = MakePass(true, true);
            m_Displacing = MakePass(false, false);
        }
        void TearDown() override
        {
            m_Plain->Release();
            m_Discarding->Release();
            m_Displacing->Release();
            // The texture exists only if a case called DrawIntoTexture.
            if (m_Target != nullptr)
                Object::DestroyObject(m_Target);
            SpriteJobsTest::TearDown();
        }
        // A pass of one program whose code may discard or not, and places vertices by the transform or
        // (a program of the user's that wobbles or offsets them) not.
        static ShaderPass* MakePass(bool discards, bool placesByTransform)
        {
            ShaderPass* pass = LUDEX_NEW(ShaderPass, kMemShader)(kShaderPassKindNormal);
            ProgramVariantSet* set = LUDEX_NEW(ProgramVariantSet, kMemShader)();
            ProgramVariant* variant = LUDEX_NEW(ProgramVariant, kMemShader)(ShaderKeywordSet(), 5, "GroundCover");
            variant->SetMayDiscard(discards);
            variant->SetPlacesByTransform(placesByTransform);
            set->AddVariant(variant);
            pass->state.SetStage(1, set);
            // Gives up this method's own reference, and so must come after the set has been handed
            // to the pass.
            set->Release();
            return pass;
        }
        // The angle is in degrees and turns the quad about the view axis, so any angle but a
        // multiple of 90 leaves no edge level with the rows.
        static Matrix4x4f Placed(float x, float y, float width, float height, float degrees = 0.0f, float z = 0.0f)
        {
            Matrix4x4f m;
            m.SetTRS(Vector3f(x, y, z), AxisAngleToQuaternion(Vector3f(0, 0, 1), degrees * 3.14159265f / 180.0f),
                Vector3f(width, height, 1.0f));
            return m;
        }
        // Overwrites the node's matrix in the queue, so a case can place a sprite without moving
        // its object. The returned reference is what entries point to.
        RenderNode& Node(int32_t index, const Matrix4x4f& world)
        {
            m_Queue[size_t(index)].worldMatrix = world;
            return m_Queue[size_t(index)];
        }
        void DrawIntoTexture()
        {
            // Made on first use and kept for later calls.
            if (m_Target == nullptr)
                m_Target = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(),
                    0, kMemBaseObject, kCreateObjectDefault));
            m_Camera->SetTargetTexture(m_Target->GetInstanceID());
            // Sets the aspect again after the target changes, so that the window mapping stays the
            // one the expected rows are worked out from.
            m_Camera->SetAspect(0.5f);
        }

        Camera* m_Camera = nullptr;
        ShaderPass* m_Plain = nullptr;
        ShaderPass* m_Discarding = nullptr;
        ShaderPass* m_Displacing = nullptr;
        RenderTexture* m_Target = nullptr;
    };
}

TEST_F(ForwardGroundCoverList, OnlyAWholePaintingBandClipsOnlyEntriesThatCannotWriteDepthOrStencil)
{
    // Each value is one departure from the plain states, applied to either the earlier entry or
    // the ground, so a changed row count can be put down to that one cause.
    enum Change
    {
        kNone,
        kBlends,
        kWritesRGB,
        kTestsDepth,
        kWritesDepth,
        kWritesStencil,
        kCullsBack,
    };
    // Starts from the blended or opaque states and applies a single change. Asking for blending
    // replaces the whole set, which makes a difference only for the ground, as the earlier entry
    // is blended already.
    const auto changed = [](Change change, bool blended) {
        ShaderStateDescriptions states = SpriteStates(blended);
        if (change == kBlends)
            states = SpriteStates(true);
        else if (change == kWritesRGB)
            states.blend.renderTarget[0].writeMask = 14;
        else if (change == kTestsDepth)
            states.depth.depthFunc = kFuncLEqual;
        else if (change == kWritesDepth)
            states.depth.depthWrite = 1;
        else if (change == kWritesStencil)
        {
            // A mask: no colour, the stencil replaced where it draws.
            states.blend.renderTarget[0].writeMask = 0;
            states.stencil.stencilEnable = 1;
            states.stencil.stencilPassOpFront = states.stencil.stencilPassOpBack = 2;
        }
        else if (change == kCullsBack)
            states.raster.cullMode = kCullBack;
        return states;
    };
    const Matrix4x4f ground = Placed(0.0f, -0.6f, 4.0f, 1.2f);  // window rows -20 to 100
    // The first two cases give 99: the ground's top is at 100 and row 99's centre, 99.5, is less
    // than a pixel below it. The narrow ground ends at world x 0.502, window x 100.2, only 0.7
    // past the last column's centre at 99.5. The turned one climbs about 1.7 rows across the view.
    // The far one is 25 units from a camera that sees 10.
    const struct
    {
        const char* what;
        Change earlier;
        int32_t earlierMask;
        Change cover;
        ShaderPass* coverPass;
        Matrix4x4f coverPlace;
        bool toTexture;
        int32_t rows;
    } cases[] = {
        {"a blended sprite under an opaque ground", kNone, 0, kNone, m_Plain, ground, false, 99},
        {"a sprite inside a mask (its stencil only read)", kNone, 1, kNone, m_Plain, ground, false, 99},
        {"a ground that blends", kNone, 0, kBlends, m_Plain, ground, false, 0},
        {"a ground writing no alpha", kNone, 0, kWritesRGB, m_Plain, ground, false, 0},
        {"a ground whose program may discard", kNone, 0, kNone, m_Discarding, ground, false, 0},
        {"a ground whose vertex program is not the standard one", kNone, 0, kNone, m_Displacing, ground, false, 0},
        {"a ground testing depth", kNone, 0, kTestsDepth, m_Plain, ground, false, 0},
        {"a ground culling back faces", kNone, 0, kCullsBack, m_Plain, ground, false, 0},
        {"a depth-writing sprite before the ground", kWritesDepth, 0, kNone, m_Plain, ground, false, 0},
        {"a stencil-writing mask before the ground", kWritesStencil, 0, kNone, m_Plain, ground, false, 0},
        {"a ground short of the right edge by less than a pixel", kNone, 0, kNone, m_Plain,
            Placed(-0.299f, -0.6f, 1.602f, 1.2f), false, 0},
        {"a ground turned a degree", kNone, 0, kNone, m_Plain, Placed(0.0f, -0.6f, 4.0f, 1.2f, 1.0f), false, 0},
        {"a ground beyond the far plane", kNone, 0, kNone, m_Plain, Placed(0.0f, -0.6f, 4.0f, 1.2f, 0.0f, 20.0f), false,
            0},
        {"a camera drawing into a texture", kNone, 0, kNone, m_Plain, ground, true, 0},
    };
    LogCapture log;  // the texture is never made
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both nodes are added before either address is taken below, so a queue that moves its
        // nodes as it grows cannot leave an entry pointing at an old place.
        const int32_t earlier = AddNode(m_Sprite, c.earlierMask);
        const int32_t cover = AddNode(m_Sprite);
        ASSERT_GE(earlier, 0);
        ASSERT_GE(cover, 0);
        if (c.toTexture)
            DrawIntoTexture();
        const ShaderStateDescriptions earlierStates = changed(c.earlier, true);
        const ShaderStateDescriptions coverStates = changed(c.cover, false);
        const GroundCoverEntry entries[2] = {
            {&Node(earlier, Placed(0.0f, 0.0f, 1.0f, 1.0f)), m_Plain, &earlierStates},
            {&Node(cover, c.coverPlace), c.coverPass, &coverStates},
        };
        dynamic_array<int32_t> rows(kMemTempAlloc);
        ComputeGroundCoverRows(*m_Camera, entries, 2, 100, 200, rows);
        // An empty result means that nothing is clipped and is read as 0 rows. When there are
        // rows, the ground's own count must be 0, as no later entry covers it.
        EXPECT_EQ(c.rows, rows.empty() ? 0 : rows[0]);
        if (!rows.empty())
        {
            EXPECT_EQ(0, rows[1]);
        }
        // Back to no target texture, so that the next case starts from the same camera.
        m_Camera->SetTargetTexture(0);
    }
}

TEST_F(ForwardGroundCoverList, EntriesThatMayWriteDepthOrStencilDrawWholeAmongClippedOnes)
{
    const int32_t first = AddNode(m_Sprite);
    const int32_t depthWriting = AddNode(m_Sprite);
    const int32_t last = AddNode(m_Sprite);
    const int32_t cover = AddNode(m_Sprite);
    ShaderStateDescriptions writesDepth = SpriteStates(true);
    writesDepth.depth.depthWrite = 1;
    const ShaderStateDescriptions blended = SpriteStates(true);
    const ShaderStateDescriptions opaque = SpriteStates(false);
    const Matrix4x4f small = Placed(0.0f, 0.0f, 1.0f, 1.0f);
    // Entries 2 and 3 share one node but differ in pass and states, so the count belongs to the
    // entry and not to the node.
    const GroundCoverEntry entries[5] = {
        {&Node(first, small), m_Plain, &blended},
        {&Node(depthWriting, small), m_Plain, &writesDepth},
        {&Node(last, small), nullptr, nullptr},  // a pass the loop could not evaluate
        {&Node(last, small), m_Plain, &blended},
        {&Node(cover, Placed(0.0f, -0.6f, 4.0f, 1.2f)), m_Plain, &opaque},
    };
    dynamic_array<int32_t> rows(kMemTempAlloc);
    ComputeGroundCoverRows(*m_Camera, entries, 5, 100, 200, rows);
    ASSERT_EQ(5u, rows.size());
    // The ground clips entries 0 and 3 to the rows from 99 up. The depth writer and the entry
    // without a pass get 0, yet neither stops the entry before it from being clipped.
    EXPECT_EQ((std::vector<int32_t>{99, 0, 0, 99, 0}), std::vector<int32_t>(rows.begin(), rows.end()));
}

TEST_F(ForwardGroundCoverList, AFlippedSpriteIsTakenWhereItDraws)
{
    // Pivot at the bottom edge: flipped in y, the quad hangs below its position.
    Sprite* standing = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Sprites.push_back(standing);
    // A 16-texel square at 16 texels to the unit gives a quad one unit high, reaching from its
    // position upward.
    standing->Initialize(m_Texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.0f), 0, 0, Vector4f(), false, 16.0f, -1.0f,
        nullptr, nullptr, false, nullptr);
    const int32_t upright = AddNode(standing);
    GameObject& go = CreateGameObject("flipped", "Transform", "SpriteRenderer", nullptr);
    m_Objects.push_back(&go);
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(standing);
    renderer.SetFlipY(true);
    const int32_t flipped = renderer.AddAsRenderNode(m_Queue);
    ASSERT_GE(upright, 0);
    ASSERT_GE(flipped, 0);
    const ShaderStateDescriptions opaque = SpriteStates(false);
    float bottom = 0.0f, top = 0.0f;
    const Matrix4x4f& worldToClip = m_Camera->GetWorldToClipMatrix();
    // Both nodes get this same matrix, so the flip has to be found in what the renderer stored in
    // its node. At a height scale of 0.5 the upright quad spans world y 0 to 0.5, rows 100 to 150,
    // and the flipped one -0.5 to 0, rows 50 to 100.
    const Matrix4x4f place = Placed(0.0f, 0.0f, 4.0f, 0.5f);
    // The band comes back as exact edges, without the one-pixel margin, and is reported even
    // though it floats above the bottom: both of those are settled later, when GroundCover joins
    // the bands.
    ASSERT_TRUE(GetGroundCoverBand({&Node(upright, place), m_Plain, &opaque}, worldToClip, 100, 200, bottom, top));
    EXPECT_FLOAT_EQ(100.0f, bottom);
    EXPECT_FLOAT_EQ(150.0f, top);
    ASSERT_TRUE(GetGroundCoverBand({&Node(flipped, place), m_Plain, &opaque}, worldToClip, 100, 200, bottom, top));
    EXPECT_FLOAT_EQ(50.0f, bottom);
    EXPECT_FLOAT_EQ(100.0f, top);
}
