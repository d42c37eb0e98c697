// The text components over the real engine: the package's update manager and text-changed event, UI text
// rebuilt with the canvas and 3-D text before culling, sub-mesh objects for a fallback font, materials and
// masking, and preferred sizes through the layout system.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixSpriteAnimator.h"
#include "Managed/Fontrix/FontrixTextContainer.h"
#include "Managed/Fontrix/Tests/FontrixComponentsTestSupport.h"
#include "Managed/Fontrix/Tests/FontrixLayoutTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/RectTransform.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/SpriteAssetBuilder.h"

using Fontrix::FNX_MeshText;
using Fontrix::FNX_SubMesh;
using Fontrix::FNX_SubMeshUI;
using Fontrix::FNX_UIText;
using Fontrix::FNX_UpdateManager;
using LudexEngine::UI::CanvasUpdateStage;
using LudexEngine::UI::ICanvasElement;
using ManagedMaterial = LudexEngine::Material;
using namespace UiEventTests;

namespace FontrixComponentTests
{
    // A canvas element that records its rebuilds and can queue itself again once.
    struct QueuedElement : System::Object
    {
        // Each entry packs who and when into one number, name * 10 + stage, so one list shows both
        // the element and the order of its rebuilds. With name 1, the first stage gives 10 and
        // LateBeforeRender gives 13.
        Ref<List<int32_t>> stages;
        int32_t name;
        bool requeue;

        // Rebuild adds to the list without a null check, so the list has to exist before the
        // element enters a queue.
        void _ctor()
        {
            stages = ostrel::New<List<int32_t>>();
            name = 0;
            requeue = false;
        }
        LudexEngine::Transform* GetTransform() { return nullptr; }
        void OnLayoutRebuildDone() {}
        void OnGraphicRebuildDone() {}
        bool IsDestroyed() { return false; }
        // Called once for every stage the element is rebuilt in. The packing stays readable while
        // the stage value is a single digit.
        void Rebuild(CanvasUpdateStage stage)
        {
            stages->Add(name * 10 + int32_t(stage));
            if (requeue && stage == CanvasUpdateStage::BeforeLayout)
            {
                // The flag is cleared before registering, so the element comes back once. Left
                // set, each BeforeLayout rebuild would queue the next one and the pass would have
                // no end.
                requeue = false;
                FNX_UpdateManager::RegisterForLayoutRebuild(ostrel::As<ICanvasElement>(this));
            }
        }
    };

    // Records the texts the text-changed event reports.
    struct ChangeListener : System::Object
    {
        // One entry per event, in the order raised and with repeats kept, so the count gives the
        // number of events and not the number of texts.
        Ref<List<System::Object*>> seen;
        void _ctor() { seen = ostrel::New<List<System::Object*>>(); }
        void Changed(System::Object* text) { seen->Add(text); }
    };
}

OSTREL_NAMESPACE(FontrixComponentTests, "FontrixComponentTests.dll")

OSTREL_CLASS(FontrixComponentTests::QueuedElement, System::Object)
{
    // The tests hand the element to the update manager through ostrel::As<ICanvasElement>, so the
    // class has to declare the interface and list the interface's methods below.
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_FIELDS(stages, name, requeue)
    OSTREL_CTOR()
    OSTREL_METHODS(Rebuild, GetTransform, OnLayoutRebuildDone, OnGraphicRebuildDone, IsDestroyed)
}

OSTREL_CLASS(FontrixComponentTests::ChangeListener, System::Object)
{
    OSTREL_FIELDS(seen)
    OSTREL_CTOR()
    OSTREL_METHODS(Changed)
}

namespace
{
    using FontrixComponentTests::ChangeListener;
    using FontrixComponentTests::QueuedElement;

    using FontrixComponentTests::FontrixComponentsTest;
    using FontrixComponentTests::kLatin;
}

// The pre-cull event is fired by hand with a null camera, so both queues run without a scene.
// Return values show whether a registration was new, and the recorded stages show what the pass
// did.
TEST_F(FontrixComponentsTest, UpdateManagerQueuesEachElementOnceAndRebuildsRequeuedElementsInTheSamePass)
{
    auto* a = ostrel::New<QueuedElement>();
    auto* b = ostrel::New<QueuedElement>();
    a->name = 1;
    b->name = 2;
    a->requeue = true;
    auto* ea = ostrel::As<ICanvasElement>(a);
    auto* eb = ostrel::As<ICanvasElement>(b);
    EXPECT_TRUE(FNX_UpdateManager::RegisterForLayoutRebuild(ea));
    // The second request for the same queue is refused with false. The layout and graphic queues
    // keep separate membership, which is why the same element is still accepted for a graphic
    // rebuild two lines further down.
    EXPECT_FALSE(FNX_UpdateManager::RegisterForLayoutRebuild(ea));
    EXPECT_TRUE(FNX_UpdateManager::RegisterForGraphicRebuild(eb));
    EXPECT_TRUE(FNX_UpdateManager::RegisterForGraphicRebuild(ea));
    FNX_UpdateManager::UnregisterAll(ostrel::As<ICanvasElement>(ostrel::New<QueuedElement>()));  // in no queue
    LudexEngine::Camera::FireOnPreCull(nullptr);
    // a queued itself again during its layout rebuild: rebuilt again in the same pass, then the queue is empty.
    EXPECT_EQ((std::vector<int32_t>{10, 10, 13}),
        std::vector<int32_t>(a->stages->_items->Data(), a->stages->_items->Data() + a->stages->get_Count()));
    // b was in the graphic queue alone, so it has one rebuild and no layout stage.
    EXPECT_EQ(1, b->stages->get_Count());
    LudexEngine::Camera::FireOnPreCull(nullptr);  // a second camera of the frame: nothing left to rebuild
    EXPECT_EQ(3, a->stages->get_Count());
    // True here means the earlier pass also ended b's membership and did not just rebuild it.
    // UnregisterAll then takes b out before the next pass, so its count stays at 1.
    EXPECT_TRUE(FNX_UpdateManager::RegisterForGraphicRebuild(eb));
    FNX_UpdateManager::UnregisterAll(eb);
    LudexEngine::Camera::FireOnPreCull(nullptr);
    EXPECT_EQ(1, b->stages->get_Count());
}

// Follows a UI text from waking, through the first canvas render, to a change of its string, and
// counts the event at each step. The event is raised by a build, not by set_text on its own.
TEST_F(FontrixComponentsTest, UiTextRebuildsWithTheCanvasAndRaisesTheTextChangedEvent)
{
    ASSERT_NE(nullptr, m_Font);
    auto* listener = ostrel::New<ChangeListener>();
    auto* handler = ostrel::NewDelegate<Fontrix::FNX_TextChangedCallback, &ChangeListener::Changed>(listener);
    // The event is static and outlives this test, so the same delegate is kept in a variable and
    // removed at the end. Otherwise texts of later tests would still call this listener.
    Fontrix::FNX_EventManager::add_textChanged(handler);
    GameObject* canvas = CanvasAt("Canvas");
    FNX_UIText* text = UiText(canvas, "Hello");
    ASSERT_TRUE(text->m_isAwake);
    // Waking builds nothing: the mesh stays empty until the canvas is about to render.
    EXPECT_EQ(0, VertexCount(text->m_mesh));
    WillRender();
    EXPECT_EQ(20, Written(text, 0, text->m_mesh)) << "five quads reach the canvas renderer's mesh";
    EXPECT_EQ(1, listener->seen->get_Count());
    EXPECT_EQ(static_cast<System::Object*>(text), listener->seen->get_Item(0));
    // 25 is 16 + 8 + 1. Masking with it checks that these three channel bits are on and lets the
    // canvas have others as well.
    EXPECT_EQ(25, text->m_canvas->get_additionalShaderChannels() & 25);

    // One change of the string followed by one render adds one event, so the count goes from 1 to
    // 2.
    text->set_text(ostrel::NewString("Hi"));
    WillRender();
    EXPECT_EQ(2, listener->seen->get_Count());
    EXPECT_EQ(2, text->m_textInfo->characterCount);

    // Marks made while the canvas rebuilds graphics set no flag and queue nothing.
    text->m_verticesAlreadyDirty = false;
    // Sets by hand the state the registry has in the middle of a graphic rebuild. The registry is
    // a shared instance, so the flag is put back before the results are checked, or later marks
    // would be ignored too.
    LudexEngine::UI::CanvasUpdateRegistry::GetInstance()->m_RebuildingGraphics = true;
    text->SetVerticesDirty();
    text->SetMaterialDirty();
    LudexEngine::UI::CanvasUpdateRegistry::GetInstance()->m_RebuildingGraphics = false;
    EXPECT_FALSE(text->m_verticesAlreadyDirty);
    EXPECT_FALSE(text->m_isMaterialDirty);
    // Pairs with add_textChanged above and needs the same delegate object.
    Fontrix::FNX_EventManager::remove_textChanged(handler);
}

// Runs once for 3-D text and once for UI text, since both kinds have to take the sheet from the
// settings when they wake.
TEST_F(FontrixComponentsTest, TextComponentsTakeTheDefaultStyleSheetWhenTheyWake)
{
    ASSERT_NE(nullptr, m_Font);
    auto* sheet = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_StyleSheet>();
    auto* settings = ostrel::New<Fontrix::FNX_Settings>();
    settings->m_defaultStyleSheet = sheet;
    // The settings go in before a text is made, because the sheet is looked up while the component
    // wakes.
    Fontrix::FNX_Settings::SetInstance(settings);
    for (int ui = 0; ui < 2; ++ui)
    {
        // Emptied at the start of each round. Without this the second kind would find the sheet
        // the first one left and pass without doing anything itself.
        Fontrix::FNX_StyleSheet::SetInstance(nullptr);
        Fontrix::FNX_Text* text = ui != 0
            ? static_cast<Fontrix::FNX_Text*>(UiText(CanvasAt("Canvas"), "a"))
            : MeshText("a");
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(sheet, Fontrix::FNX_StyleSheet::s_instance.Get()) << (ui != 0 ? "UI" : "3-D");
    }
    // Both shared instances are cleared before the sheet is destroyed, so no later text finds a
    // destroyed sheet through them.
    Fontrix::FNX_StyleSheet::SetInstance(nullptr);
    Fontrix::FNX_Settings::SetInstance(nullptr);
    LudexEngine::Object::DestroyImmediate(sheet);
}

// Builds one text of each kind on a 10 x 10 object and expects waking to replace that size with
// the one the settings hold for the kind.
TEST_F(FontrixComponentsTest, NewTextsTakeTheContainerSizeOfTheirKind)
{
    ASSERT_NE(nullptr, m_Font);
    auto* settings = ostrel::New<Fontrix::FNX_Settings>();
    // All four lengths differ from each other and from the starting 10 x 10, so swapped axes,
    // swapped kinds and an untouched size would each show up.
    settings->m_meshTextContainerSize = LudexEngine::Vector2{7, 3};
    settings->m_uiTextContainerSize = LudexEngine::Vector2{150, 40};
    settings->m_defaultFontSize = 30.0f;
    Fontrix::FNX_Settings::SetInstance(settings);
    GameObject* canvas = CanvasAt("Canvas");
    for (bool ui : {false, true})
    {
        SCOPED_TRACE(ui ? "UI" : "3-D");
        GameObject* go = Rect("Text", ui ? canvas : nullptr, 10, 10);
        // The object is switched off before the component is added, so that the component does not
        // wake yet. The font is assigned first and Activate then wakes the text with it in place.
        go->Deactivate(0);
        Fontrix::FNX_Text* text = ui
            ? static_cast<Fontrix::FNX_Text*>(Add<FNX_UIText>(go, "Fontrix.dll", "Fontrix", "FNX_UIText"))
            : Add<FNX_MeshText>(go, "Fontrix.dll", "Fontrix", "FNX_MeshText");
        text->m_fontAsset = m_Font;
        go->Activate();
        ASSERT_TRUE(text->m_isAwake);
        const LudexEngine::Vector2 size = text->get_rectTransform()->get_sizeDelta();
        EXPECT_EQ(ui ? 150.0f : 7.0f, size.x);
        EXPECT_EQ(ui ? 40.0f : 3.0f, size.y);
        // The default font size is a single setting that both kinds share, unlike the container
        // size.
        EXPECT_EQ(30.0f, text->m_fontSize);
        auto* canvasRenderer = text->GetComponent<LudexEngine::UIModule::CanvasRenderer>();
        ASSERT_NE(nullptr, canvasRenderer) << "both kinds carry a canvas renderer";
        if (!ui)
        {
            EXPECT_EQ(LudexEngine::HideFlags(2), canvasRenderer->get_hideFlags());
        }
    }
    Fontrix::FNX_Settings::SetInstance(nullptr);
}

// First checks the two static conversions between pivot and anchor, then the traffic between the
// container, the rect transform and the text on the same object.
TEST_F(FontrixComponentsTest, TextContainerKeepsItsRectAndPushesItIntoTheObject)
{
    using Fontrix::TextContainer;
    using Fontrix::TextContainerAnchors;
    using LudexEngine::Vector2;
    // A pivot and the anchor it should be recognised as. A pivot that fits no named position, such
    // as (0.3, 0.3), counts as Custom.
    struct Row
    {
        Vector2 pivot;
        TextContainerAnchors anchor;
    };
    for (const Row& row : {Row{{0.5f, 0.0f}, TextContainerAnchors::Bottom}, Row{{0, 1}, TextContainerAnchors::TopLeft},
             Row{{1, 0.5f}, TextContainerAnchors::Right}, Row{{0.3f, 0.3f}, TextContainerAnchors::Custom}})
        EXPECT_EQ(row.anchor, TextContainer::GetAnchorPosition(row.pivot)) << row.pivot.x << "," << row.pivot.y;
    // The way back is not symmetric: Custom has no pivot of its own and gives (0, 0), which is
    // also the pivot of the bottom left corner.
    EXPECT_TRUE(Vector2::op_Equality(Vector2{0, 0}, TextContainer::GetPivot(TextContainerAnchors::Custom)));
    EXPECT_TRUE(Vector2::op_Equality(Vector2{1, 0}, TextContainer::GetPivot(TextContainerAnchors::BottomRight)));

    ASSERT_NE(nullptr, m_Font);
    GameObject* go = Rect("Boxed", CanvasAt("Canvas"), 10, 10);
    auto* text = Add<FNX_UIText>(go, "Fontrix.dll", "Fontrix", "FNX_UIText");
    // Cleared after the text is added, so the one message expected below can come from the
    // container alone.
    m_Log.Clear();
    auto* container = Add<TextContainer>(go, "Fontrix.dll", "Fontrix", "TextContainer");
    ASSERT_NE(nullptr, container);
    const std::vector<std::string> logged = m_Log.Messages();
    ASSERT_EQ(1u, logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("[Boxed] is obsolete")) << logged[0];
    // Enabling pushed the container's own (empty) rectangle into the rect transform.
    EXPECT_EQ(TextContainerAnchors::Middle, container->get_anchorPosition());
    EXPECT_TRUE(Vector2::op_Equality(Vector2{0, 0}, container->get_rectTransform()->get_sizeDelta()));

    // The anchor decides the pivot and the size decides the extent, and both are pushed into the
    // rect transform: TopLeft becomes pivot (0, 1), and the size arrives as 300 x 80.
    container->set_anchorPosition(TextContainerAnchors::TopLeft);
    container->set_size(Vector2{300, 80});
    LudexEngine::RectTransform* rect = container->get_rectTransform();
    EXPECT_TRUE(Vector2::op_Equality(Vector2{300, 80}, rect->get_sizeDelta()));
    EXPECT_TRUE(Vector2::op_Equality(Vector2{0, 1}, rect->get_pivot()));
    // Index 1 is the top left corner and index 3 the bottom right one, both measured from the
    // pivot. With the pivot at the top left, the first is (0, 0) and the other is (300, -80).
    const LudexEngine::Vector3 top = (*container->get_corners())[1], right = (*container->get_corners())[3];
    EXPECT_EQ(0.0f, top.x);
    EXPECT_EQ(0.0f, top.y);
    EXPECT_EQ(300.0f, right.x);
    EXPECT_EQ(-80.0f, right.y);

    // The same width still notifies; a rect transform of exactly the default size keeps the container's.
    container->set_hasChanged(false);
    container->set_width(300);
    EXPECT_TRUE(container->get_hasChanged());
    // Setting a width explicitly ends the default width, even when the number is the one already
    // held.
    EXPECT_FALSE(container->get_isDefaultWidth());
    rect->set_sizeDelta(Vector2{100, 100});
    // Called directly, so that the check does not hang on when the engine sends this message.
    container->OnRectTransformDimensionsChange();
    EXPECT_EQ(300.0f, container->get_width());
    EXPECT_TRUE(Vector2::op_Equality(Vector2{300, 80}, rect->get_sizeDelta()));
    // A size other than 100 x 100 goes the other way: the container gives up its 300 x 80 and
    // takes over 120 x 40.
    rect->set_sizeDelta(Vector2{120, 40});
    container->OnRectTransformDimensionsChange();
    EXPECT_EQ(120.0f, container->get_width());
    EXPECT_EQ(40.0f, container->get_height());

    // Margins go to the text on the same object.
    container->set_margins(LudexEngine::Vector4{1, 2, 3, 4});
    EXPECT_EQ(3.0f, text->get_margin().z);
}

// Steps the animation coroutine by hand with a fixed frame time and reads the quad of the second
// character after each step. The same asset then serves a sprite of no height and a text destroyed
// while its animation runs.
TEST_F(FontrixComponentsTest, SpriteAnimationsRewriteTheCharacterQuadFrameByFrame)
{
    ASSERT_NE(nullptr, m_Font);
    SetDeltaTimes(0.02f, 0.02f);
    // The step counts below are worked out for exactly this frame time, so the test stops here if
    // it did not take effect.
    ASSERT_FLOAT_EQ(0.02f, LudexEngine::Time::get_deltaTime());

    // Three sprites of a 256 x 256 sheet, 10 texels wide at x = 0, 10, 20 and as high as the font's ascent.
    auto* sprites = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_SpriteAsset>();
    sprites->m_version = Fontrix::FNX_Settings::get_version();
    sprites->m_spriteSheet = (*m_Font->m_atlasTextures)[0];
    // Used as both the height and the upward bearing of the sprites, so that a quad starts on the
    // baseline and, at scale 1, ends at the ascent.
    const float ascent = m_Font->m_faceInfo.ascentLine;
    for (uint32_t i = 0; i < 3; ++i)
    {
        auto* glyph = ostrel::New<Fontrix::FNX_SpriteGlyph>();
        // Width 10, bearing 1 and advance 12 are the same for all three sprites. What differs is
        // the x of the rectangle, so the left U tells which sprite is showing: 0, 10/256 or
        // 20/256.
        glyph->_ctor(i, LudexEngine::TextCore::GlyphMetrics{10, ascent, 1, ascent, 12},
            LudexEngine::TextCore::GlyphRect{int32_t(i) * 10, 0, 10, 32}, 1.0f, 0, nullptr);
        sprites->m_spriteGlyphTable->Add(glyph);
        sprites->m_spriteCharacterTable->Add(ostrel::New<Fontrix::FNX_SpriteCharacter>(0xE000 + i, glyph));
    }

    struct Case
    {
        // First and last sprite index, and the number of frames per second. A negative rate plays
        // the range backwards.
        int32_t start, end, rate;
        std::vector<float> leftU;  // after each frame time, the quad's left U, or -1 for unchanged
    };
    // The first case ends at 3 while the last sprite is 2, so it plays 0, 1, 2 and then 0 again.
    // The second starts at 0 and wraps downwards: 0, 2, 1, 0.
    const Case cases[] = {
        {0, 3, 20, {0.0f, 10 / 256.0f, 20 / 256.0f, 0.0f}},  // the last frame is reduced to the last sprite
        {0, 2, -20, {0.0f, 20 / 256.0f, 10 / 256.0f, 0.0f}},
        {1, 2, 0, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        // Every case gets a new text, so its quad still has the coordinates of the letter when the
        // animation starts.
        FNX_UIText* text = UiText(CanvasAt("Canvas"), "ab");
        WillRender();
        Fontrix::FNX_SpriteAnimator* animator = text->get_spriteAnimator();
        ASSERT_NE(nullptr, animator);
        // The animator is made on the first request and handed out again afterwards, so its table
        // of running animations is not lost between calls.
        EXPECT_EQ(animator, text->get_spriteAnimator());
        // Both references point into the text's own arrays, so they show the animation's writes
        // without being fetched again. Index 1 is the letter b.
        const Fontrix::FNX_MeshInfo& mesh = (*text->m_textInfo->meshInfo)[0];
        const Fontrix::FNX_CharacterInfo& b = (*text->m_textInfo->characterInfo)[1];
        // Kept before the coroutine runs, as the value the quad must still have while the first
        // frame time is passing.
        const float originalU = (*mesh.uv0)[b.vertexIndex].x;

        // The coroutine is held here and not started on the component, so one MoveNext stands for
        // one frame and nothing else advances it.
        ostrel::Coroutine routine = animator->DoSpriteAnimationInternal(1, sprites, c.start, c.end, c.rate);
        System::Collections::IEnumerator* steps = routine;
        ASSERT_TRUE(steps->MoveNext());  // the first yield
        // A frame time of 0.05 s passes after three frames of 0.02 s (four for the first, which starts at 0).
        for (size_t k = 0; k < c.leftU.size(); ++k)
        {
            // At a rate of 20 a sprite lasts 1/20 = 0.05 s. Two frames give 0.04 s, which is too
            // little, and the third gives 0.06 s. The loop runs the frames before the change and
            // the MoveNext after it brings the change itself.
            for (int f = 0; f < (k == 0 ? 3 : 2); ++f)
            {
                ASSERT_TRUE(steps->MoveNext());
                EXPECT_EQ(k == 0 ? originalU : (*mesh.uv0)[b.vertexIndex].x, (*mesh.uv0)[b.vertexIndex].x)
                    << "no change before a frame time has passed";
            }
            const float before = (*mesh.uv0)[b.vertexIndex].x;
            ASSERT_TRUE(steps->MoveNext());
            const float u = (*mesh.uv0)[b.vertexIndex].x;
            // A negative expectation stands for no change, so the U is compared with its value
            // before the step.
            if (c.leftU[k] < 0)
            {
                EXPECT_EQ(before, u) << "a frame rate of 0 never advances";
                continue;
            }
            EXPECT_FLOAT_EQ(c.leftU[k], u) << "rate " << c.rate << " step " << k;
        }
        // At rate 0 no sprite is written, so the quad is still that of the letter and these
        // measures do not apply.
        if (c.rate != 0)
        {
            // The quad: 10 wide from the origin's bearing, from the baseline up by the ascent, at scale 1.
            const LudexEngine::Vector3 bl = (*mesh.vertices)[b.vertexIndex], tr = (*mesh.vertices)[b.vertexIndex + 2];
            // The left edge lies at the bearing of 1 and the right edge at 1 + 10 = 11, both times
            // the character's scale. The bottom is bearing minus height, ascent - ascent = 0,
            // which puts it on the baseline.
            EXPECT_FLOAT_EQ(b.origin + b.scale, bl.x);
            EXPECT_FLOAT_EQ(b.baseLine, bl.y);
            EXPECT_FLOAT_EQ(b.origin + 11 * b.scale, tr.x);
            EXPECT_FLOAT_EQ(b.baseLine + ascent * b.scale, tr.y);
            // Vertex 1 of the quad is the top left one. The sprite's rectangle starts at y = 0 and
            // is 32 texels high, so its top V is 32/256 = 0.125.
            EXPECT_FLOAT_EQ(32 / 256.0f, (*mesh.uv0)[b.vertexIndex + 1].y);
        }
        // A second request for the same character waits for the first to stop.
        animator->DoSpriteAnimation(1, sprites, 0, 2, 10);
        // Running animations are kept by character index. The entry is there as soon as the
        // request is made, and stopping the animations has to remove it, or the character could
        // not be animated again.
        EXPECT_TRUE(animator->m_animations->ContainsKey(1));
        animator->StopAllAnimations();
        EXPECT_FALSE(animator->m_animations->ContainsKey(1));
    }

    // A frame of no height shows at no size, on the character's origin and baseline.
    {
        auto* flat = ostrel::New<Fontrix::FNX_SpriteGlyph>();
        // Glyph 3 has a metric height of 0 and a rectangle height of 0, but keeps a width of 10,
        // so a quad that still used the width would be seen below.
        flat->_ctor(3, LudexEngine::TextCore::GlyphMetrics{10, 0, 1, 0, 12},
            LudexEngine::TextCore::GlyphRect{30, 0, 10, 0}, 1.0f, 0, nullptr);
        sprites->m_spriteGlyphTable->Add(flat);
        sprites->m_spriteCharacterTable->Add(ostrel::New<Fontrix::FNX_SpriteCharacter>(0xE003u, flat));
        // The sprite was appended straight to the two tables after the asset had been in use, so
        // the lookups are brought up to date by hand.
        sprites->UpdateLookupTables();
        FNX_UIText* text = UiText(CanvasAt("Canvas"), "ab");
        WillRender();
        const Fontrix::FNX_MeshInfo& mesh = (*text->m_textInfo->meshInfo)[0];
        const Fontrix::FNX_CharacterInfo& b = (*text->m_textInfo->characterInfo)[1];
        // Start and end are both 3, so the flat sprite is the only one the animation can show.
        ostrel::Coroutine routine = text->get_spriteAnimator()->DoSpriteAnimationInternal(1, sprites, 3, 3, 20);
        System::Collections::IEnumerator* steps = routine;
        // One step to the first yield, three that change nothing and one that writes the sprite
        // make five.
        for (int f = 0; f < 5; ++f)
            ASSERT_TRUE(steps->MoveNext());
        // All four corners have to fall on one point, the character's origin on its baseline.
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ(b.origin, (*mesh.vertices)[b.vertexIndex + v].x) << v;
            EXPECT_EQ(b.baseLine, (*mesh.vertices)[b.vertexIndex + v].y) << v;
        }
    }

    // An animation whose text component is destroyed ends instead of writing into its destroyed mesh.
    FNX_UIText* text = UiText(CanvasAt("Canvas"), "ab");
    WillRender();
    // The test keeps its own hold on the coroutine, so it can still be stepped after the text is
    // gone.
    ostrel::Coroutine routine = text->get_spriteAnimator()->DoSpriteAnimationInternal(1, sprites, 0, 2, 20);
    System::Collections::IEnumerator* steps = routine;
    // Two steps bring the routine past its first yield but not yet to its first write, so the text
    // is destroyed while an animation is really under way.
    ASSERT_TRUE(steps->MoveNext());
    ASSERT_TRUE(steps->MoveNext());
    LudexEngine::Object::DestroyImmediate(text);
    bool running = true;
    // The limit makes a routine that never ends fail the expectation below instead of hanging the
    // test. Eight steps are more than the first sprite needs to be written.
    for (int f = 0; f < 8 && running; ++f)
        running = steps->MoveNext();
    EXPECT_FALSE(running);
    LudexEngine::Object::DestroyImmediate(sprites);
}

// Follows a 3-D text from its first build, through a change of scale, to being disabled and built
// by force. Its moment to build is the cameras' pre-cull event, not the canvas render.
TEST_F(FontrixComponentsTest, MeshTextRebuildsBeforeCullingAndRescalesItsSdfWithTheObject)
{
    ASSERT_NE(nullptr, m_Font);
    FNX_MeshText* text = MeshText("World");
    ASSERT_TRUE(text->m_isAwake);
    ASSERT_NE(nullptr, text->get_renderer());
    ASSERT_NE(nullptr, text->get_meshFilter());
    // The filter shares the text's own mesh, so a build that fills the mesh needs no second
    // assignment for the renderer to show it.
    EXPECT_EQ(text->m_mesh.Get(), text->get_meshFilter()->get_sharedMesh());
    WillRender();
    EXPECT_EQ(0, VertexCount(text->m_mesh)) << "3-D text waits for the cameras";
    LudexEngine::Camera::FireOnPreCull(nullptr);
    EXPECT_EQ(20, Written(text, 0, text->m_mesh));
    // The Y of the second UV set carries the packed SDF scale. It is read before the object grows,
    // to compare with afterwards.
    const float sdf = (*(*text->m_textInfo->meshInfo)[0].uv2)[0].y;
    // The text remembers the vertical world scale its vertices were made for. At the next pre-cull
    // the ratio of new to old, here 2 / 1, is the factor for the stored value.
    EXPECT_EQ(1.0f, text->m_previousLossyScaleY);

    // Doubling the object's scale doubles the packed SDF scale without a rebuild.
    text->get_transform()->set_localScale(LudexEngine::Vector3{2, 2, 2});
    LudexEngine::Camera::FireOnPreCull(nullptr);
    EXPECT_FLOAT_EQ(sdf * 2.0f, (*(*text->m_textInfo->meshInfo)[0].uv2)[0].y);
    EXPECT_EQ(2.0f, text->m_previousLossyScaleY);

    // Disabled, it leaves the update list: a property change builds nothing.
    text->set_enabled(false);
    // Six characters would make 24 vertices. The count staying at 20 shows that the old build is
    // still there.
    text->set_text(ostrel::NewString("Gone.."));
    LudexEngine::Camera::FireOnPreCull(nullptr);
    EXPECT_EQ(20, (*text->m_textInfo->meshInfo)[0].vertexCount);
    // Disabling also takes the mesh away from the filter, so the old text is not drawn although
    // its buffers still exist.
    EXPECT_EQ(nullptr, text->get_meshFilter()->get_sharedMesh());
    // The forced rebuild works on a disabled text and picks up the string set meanwhile: 6 * 4 =
    // 24 vertices. The flag that lets it through is set for this one call and has to be off again
    // afterwards.
    text->RebuildNowIgnoringActiveState();
    EXPECT_EQ(24, (*text->m_textInfo->meshInfo)[0].vertexCount);
    EXPECT_FALSE(text->m_ignoreActiveState);
}

// Linked overflow: the lines that do not fit go to the linked text; a destroyed link counts as none.
TEST_F(FontrixComponentsTest, LinkedOverflowHandsTheRestOnAndADestroyedLinkCountsAsNone)
{
    ASSERT_NE(nullptr, m_Font);
    FNX_MeshText* first = MeshText("a\nb\nc\nd");  // 20 x 5: one line fits
    FNX_MeshText* second = MeshText("");
    first->set_overflowMode(6);
    first->set_linkedText(second);
    // One pass is enough for both texts: building the first also gives the second its string and
    // its starting character.
    LudexEngine::Camera::FireOnPreCull(nullptr);
    EXPECT_TRUE(first->m_isTruncated);
    EXPECT_EQ(2, first->m_textInfo->characterCount) << "a and the line feed";
    // Compares pointers: both texts hold the same string object. The second one does not get a
    // shortened copy but skips what was shown, and starts at character 2, the b.
    EXPECT_EQ(first->m_text.Get(), second->m_text.Get());
    EXPECT_EQ(2, second->m_firstVisibleCharacter);

    // The first text still holds its reference to the destroyed one, and that is the state the
    // next build has to cope with.
    LudexEngine::Object::DestroyImmediate(second);
    first->set_text(ostrel::NewString("e\nf\ng\nh"));
    // Cleared just before the build, so an error logged while following the dead link would be
    // counted.
    m_Log.Clear();
    LudexEngine::Camera::FireOnPreCull(nullptr);
    EXPECT_EQ(0u, m_Log.Messages().size());
    EXPECT_TRUE(first->m_isTruncated);
    EXPECT_EQ(2, first->m_textInfo->characterCount);
}

// Builds the same string as UI and as 3-D text. Slot 0 of a text is its own mesh and material, so
// the fallback font's child is expected in slot 1 in both cases.
TEST_F(FontrixComponentsTest, AFallbackFontDrawsThroughASubMeshChildWithItsOwnMaterial)
{
    ASSERT_NE(nullptr, m_Font);
    Fontrix::FNX_FontAsset* fallback = Font("DejaVuSerif.ttf", U"\u00E9\u00E8xyz");
    ASSERT_NE(nullptr, fallback);
    m_Font->m_fallbackFontAssetTable = ostrel::New<List<Fontrix::FNX_FontAsset*>>();
    // The main font looks here for characters it does not have. The table stays on the font, so
    // both rounds of the loop use it.
    m_Font->m_fallbackFontAssetTable->Add(fallback);
    for (bool ui : {true, false})
    {
        SCOPED_TRACE(ui ? "UI" : "3-D");
        Fontrix::FNX_Text* text = nullptr;
        LudexEngine::Mesh* subMesh = nullptr;
        float childPadding = 0.0f;
        if (ui)
        {
            GameObject* canvas = CanvasAt("Canvas");
            auto* uiText = UiText(canvas, "caf\u00E9 \u00E8", 200, 50);
            // Set before the render that creates the child. A pivot away from the centre makes it
            // visible that the child takes over the text's value.
            uiText->get_rectTransform()->set_pivot(LudexEngine::Vector2{0, 1});
            WillRender();
            text = uiText;
            ASSERT_NE(nullptr, (*uiText->m_subMeshes)[1].Get());
            FNX_SubMeshUI* child = (*uiText->m_subMeshes)[1];
            // Slots are filled one per extra material. Both accented letters share the fallback's
            // material, so the next slot stays empty.
            EXPECT_EQ(nullptr, (*uiText->m_subMeshes)[2].Get());
            EXPECT_EQ(fallback->m_material.Get(), child->m_sharedMaterial.Get());
            auto* rect = child->GetRectTransform();
            EXPECT_EQ(0.0f, rect->get_pivot().x);
            EXPECT_EQ(1.0f, rect->get_pivot().y);
            EXPECT_EQ(200.0f, rect->get_rect().width) << "it stretches over the text's rectangle";
            EXPECT_EQ(50.0f, rect->get_rect().height);
            subMesh = child->get_mesh();
            childPadding = child->m_padding;
        }
        else
        {
            FNX_MeshText* meshText = MeshText("caf\u00E9 \u00E8");
            // Set before the first build, because the child takes its sorting order at the moment
            // it is made.
            meshText->set_sortingOrder(7);
            LudexEngine::Camera::FireOnPreCull(nullptr);
            text = meshText;
            ASSERT_NE(nullptr, (*meshText->m_subMeshes)[1].Get());
            FNX_SubMesh* child = (*meshText->m_subMeshes)[1];
            EXPECT_EQ(fallback->m_material.Get(), child->get_renderer()->get_sharedMaterial());
            EXPECT_EQ(7, child->get_renderer()->get_sortingOrder());
            meshText->set_sortingOrder(9);
            EXPECT_EQ(7, child->get_renderer()->get_sortingOrder()) << "sorting is copied at creation only";
            // The fallback's material gets a clip rectangle reaching from -32767 to 32767, so the
            // accented letters are not cut off.
            const LudexEngine::Vector4 clip = fallback->m_material->GetVector(ostrel::NewString("_ClipRect"));
            EXPECT_EQ(-32767.0f, clip.x);
            EXPECT_EQ(32767.0f, clip.w);
            subMesh = child->get_mesh();
            childPadding = child->m_padding;
        }
        EXPECT_EQ(2, text->m_textInfo->materialCount);
        // The space has no quad in either mesh: of six characters, three are drawn here and two by
        // the child.
        EXPECT_EQ(12, Written(text, 0, text->m_mesh)) << "c, a, f: the first material";
        EXPECT_EQ(8, Written(text, 1, subMesh)) << "the two accented letters of the fallback font";
        EXPECT_GT(subMesh->get_bounds().get_size().x, 0.0f);

        // The fallback glyph's quad is padded by its sub-mesh's material padding, as the main font's by the text's.
        ASSERT_GT(childPadding, 0.0f);
        // Index 3 is the first accented letter, after c, a and f. The check after it makes sure
        // that it really came from the fallback font before its padding is measured.
        const Fontrix::FNX_CharacterInfo& accented = (*text->m_textInfo->characterInfo)[3];
        ASSERT_EQ(fallback, accented.fontAsset.Get());
        const float glyphWidth = accented.textElement->m_glyph->metrics.width;
        // The padding is added on both sides before scaling: a glyph 10 wide with a padding of 2
        // gives a quad of 14 times the scale. It has to be the child's padding, as the two
        // materials may differ in theirs.
        EXPECT_NEAR((glyphWidth + 2.0f * childPadding) * accented.scale, accented.topRight.x - accented.bottomLeft.x,
            1e-4f);
    }
}

// Destroys the children of a built text and expects the next build to replace them, though the
// slots still hold the old references.
TEST_F(FontrixComponentsTest, DestroyedSubMeshesAreMadeAgainAtTheNextBuild)
{
    ASSERT_NE(nullptr, m_Font);
    Fontrix::FNX_FontAsset* fallback = Font("DejaVuSerif.ttf", U"\u00E9\u00E8");
    ASSERT_NE(nullptr, fallback);
    m_Font->m_fallbackFontAssetTable = ostrel::New<List<Fontrix::FNX_FontAsset*>>();
    m_Font->m_fallbackFontAssetTable->Add(fallback);
    FNX_MeshText* text = MeshText("caf\u00E9");
    LudexEngine::Camera::FireOnPreCull(nullptr);
    FNX_SubMesh* first = (*text->m_subMeshes)[1];
    // The engine's own test for a live object. A destroyed object keeps its address, so comparing
    // the pointer with nullptr would not tell the two apart.
    ASSERT_TRUE(LudexEngine::Object::op_Implicit(first));

    text->DestroySubMeshes();
    EXPECT_FALSE(LudexEngine::Object::op_Implicit(first)) << "the slot keeps an object that compares equal to null";
    // The second call meets slots whose objects are already destroyed and has to pass over them.
    text->DestroySubMeshes();

    // The new string still needs the fallback for two of its three letters, so a sub-mesh with 8
    // vertices is expected again.
    text->set_text(ostrel::NewString("\u00E8t\u00E9"));
    LudexEngine::Camera::FireOnPreCull(nullptr);
    FNX_SubMesh* again = (*text->m_subMeshes)[1];
    ASSERT_TRUE(LudexEngine::Object::op_Implicit(again)) << "the build makes the fallback's sub-mesh again";
    EXPECT_EQ(fallback->m_material.Get(), again->get_renderer()->get_sharedMaterial());
    EXPECT_EQ(8, Written(text, 1, again->get_mesh()));
}

// A mesh destroyed under a live text, its own or a sub-mesh's, counts as none: the next build, or an
// upload of the vertices alone, makes a new one, hands it on and fills it, and never touches the old one.
TEST_F(FontrixComponentsTest, DestroyedMeshesOfATextAreMadeAgainAndFilled)
{
    ASSERT_NE(nullptr, m_Font);
    Fontrix::FNX_FontAsset* fallback = Font("DejaVuSerif.ttf", U"\u00E9\u00E8");
    ASSERT_NE(nullptr, fallback);
    m_Font->m_fallbackFontAssetTable = ostrel::New<List<Fontrix::FNX_FontAsset*>>();
    m_Font->m_fallbackFontAssetTable->Add(fallback);
    using LudexEngine::Object;
    for (bool ui : {false, true})
    {
        SCOPED_TRACE(ui ? "UI" : "3-D");
        FNX_MeshText* world = ui ? nullptr : MeshText("caf\u00E9");
        FNX_UIText* canvasText = ui ? UiText(CanvasAt("Canvas"), "caf\u00E9") : nullptr;
        Fontrix::FNX_Text* text = world != nullptr ? static_cast<Fontrix::FNX_Text*>(world) : canvasText;
        // UI text is built by the canvas render and 3-D text by the pre-cull event. The lambda
        // hides this, so the same steps serve both kinds.
        auto build = [&] { ui ? WillRender() : LudexEngine::Camera::FireOnPreCull(nullptr); };
        // The sub-mesh's mesh, through its own property.
        auto childMesh = [&]() -> LudexEngine::Mesh* {
            return ui ? (*canvasText->m_subMeshes)[1]->get_mesh() : (*world->m_subMeshes)[1]->get_mesh();
        };
        build();
        // The old addresses are kept so that the new meshes can be told from the destroyed ones.
        LudexEngine::Mesh* gone = text->m_mesh;
        LudexEngine::Mesh* childGone = childMesh();
        Object::DestroyImmediate(gone);
        Object::DestroyImmediate(childGone);
        // Two of the four letters belong to each font, so both meshes have to be filled again with
        // 8 vertices. The changed string is also what makes the next pass build.
        text->set_text(ostrel::NewString("\u00E8t\u00E9s"));
        // Cleared after the meshes are destroyed, so the messages counted are those of the build.
        // It is not cleared again, so the later check covers the vertex upload as well.
        m_Log.Clear();
        build();
        EXPECT_EQ(0u, m_Log.Messages().size());
        ASSERT_TRUE(Object::op_Implicit(text->m_mesh.Get()));
        EXPECT_NE(gone, text->m_mesh.Get());
        EXPECT_EQ(8, Written(text, 0, text->m_mesh)) << "t, s";
        ASSERT_TRUE(Object::op_Implicit(childMesh()));
        EXPECT_NE(childGone, childMesh());
        EXPECT_EQ(8, Written(text, 1, childMesh()));
        if (!ui)
        {
            // A 3-D text is drawn through its filter, so a new mesh that was not handed on would
            // be filled but never shown. The same goes for the child.
            EXPECT_EQ(text->m_mesh.Get(), world->get_meshFilter()->get_sharedMesh());
            EXPECT_EQ(childMesh(), (*world->m_subMeshes)[1]->get_meshFilter()->get_sharedMesh());
        }

        // Without a new build the buffers move whole, indices included, to the new mesh.
        Object::DestroyImmediate(text->m_mesh.Get());
        // This uploads the existing buffers without laying out the text. It has to notice the
        // missing mesh by itself, since no build comes before it.
        if (ui)
            canvasText->UpdateVertexData();
        else
            world->UpdateVertexData();
        EXPECT_EQ(0u, m_Log.Messages().size());
        ASSERT_TRUE(Object::op_Implicit(text->m_mesh.Get()));
        EXPECT_EQ(8, Written(text, 0, text->m_mesh));
        // Vertices alone would draw nothing. The new mesh must also have the complete index list,
        // as long as the text's triangle array.
        EXPECT_EQ((*text->m_textInfo->meshInfo)[0].triangles->Length(), text->m_mesh->GetIndices(0)->Length());
    }
}

// Here the link is merely held and no overflow mode is set, unlike in the linked overflow test, so
// this covers the plain build of a UI text with a dead link.
TEST_F(FontrixComponentsTest, ATextWhoseLinkedTextWasDestroyedStillBuilds)
{
    ASSERT_NE(nullptr, m_Font);
    GameObject* canvas = CanvasAt("Canvas");
    FNX_UIText* first = UiText(canvas, "abc");
    FNX_UIText* second = UiText(canvas, "");
    first->set_linkedText(second);
    WillRender();
    LudexEngine::Object::DestroyImmediate(second);
    first->set_text(ostrel::NewString("abcd"));
    WillRender();
    // Four characters at four vertices each. The three of the first build would give 12, so 16
    // proves that the second build ran to its end.
    EXPECT_EQ(16, (*first->m_textInfo->meshInfo)[0].vertexCount);
}

// Takes a two-sprite asset through UI text and 3-D text. Sprites have a material of their own, so
// they go to a child in slot 1 just like the letters of a fallback font.
TEST_F(FontrixComponentsTest, InlineSpritesDrawThroughASubMeshChildOnTheSpriteMaterial)
{
    ASSERT_NE(nullptr, m_Font);
    SpriteAssetBuilder::Request request;
    request.name = "Icons";
    request.sprites = {{"dot", 0xE100}, {"ring", 0xE101}};
    // Every texel is plain white: the test looks at vertices and materials, not at the picture.
    request.paint = [](size_t, int32_t, int32_t) { return SpriteAssetBuilder::Texel{255, 255, 255, 255}; };
    Fontrix::FNX_SpriteAsset* icons = SpriteAssetBuilder::Make(request);
    ASSERT_NE(nullptr, icons);
    ::Material* native = ::Material::CreateMaterial(m_Shader, 0);
    native->SetName("Icons Material");
    // The material is created on the native side, and the asset holds the managed wrapper of that
    // same object.
    icons->m_material = reinterpret_cast<ManagedMaterial*>(Scripting::GetManagedWrapper(native));
    icons->m_material->SetTexture(ostrel::NewString("_MainTex"), icons->m_spriteSheet);
    for (bool ui : {true, false})
    {
        SCOPED_TRACE(ui ? "UI" : "3-D");
        Fontrix::FNX_Text* text = nullptr;
        LudexEngine::Mesh* subMesh = nullptr;
        // One sprite is named by its index and the other by its name, so both ways of looking up a
        // sprite are used. They are different sprites, dot and ring.
        const char* source = "a<sprite=0>b<sprite name=\"ring\">";
        if (ui)
        {
            auto* uiText = UiText(CanvasAt("Canvas"), "");
            // The asset is set before the string, so that the sprite tags can be resolved when the
            // text is built.
            uiText->set_spriteAsset(icons);
            uiText->set_text(ostrel::NewString(source));
            WillRender();
            text = uiText;
            FNX_SubMeshUI* child = (*uiText->m_subMeshes)[1];
            ASSERT_NE(nullptr, child);
            EXPECT_EQ(icons, child->m_spriteAsset.Get());
            EXPECT_EQ(icons->m_material.Get(), child->m_sharedMaterial.Get());
            subMesh = child->get_mesh();
        }
        else
        {
            FNX_MeshText* meshText = MeshText("");
            meshText->set_spriteAsset(icons);
            meshText->set_text(ostrel::NewString(source));
            LudexEngine::Camera::FireOnPreCull(nullptr);
            text = meshText;
            FNX_SubMesh* child = (*meshText->m_subMeshes)[1];
            ASSERT_NE(nullptr, child);
            EXPECT_EQ(icons, child->m_spriteAsset.Get());
            EXPECT_EQ(icons->m_material.Get(), child->get_renderer()->get_sharedMaterial());
            subMesh = child->get_mesh();
            // An animated sprite starts its animation for its character while the mesh is built.
            meshText->set_text(ostrel::NewString("x<sprite anim=\"0,1,10\">"));
            LudexEngine::Camera::FireOnPreCull(nullptr);
            // The x is character 0 and the sprite is character 1, so the one running animation is
            // found under key 1.
            Fontrix::FNX_SpriteAnimator* animator = meshText->get_spriteAnimator();
            EXPECT_EQ(1, animator->m_animations->get_Count());
            EXPECT_TRUE(animator->m_animations->ContainsKey(1));
            // The common string comes back before the shared checks, which expect two letters and
            // two sprites for both kinds.
            meshText->set_text(ostrel::NewString(source));
            LudexEngine::Camera::FireOnPreCull(nullptr);
        }
        EXPECT_EQ(2, text->m_textInfo->spriteCount);
        EXPECT_EQ(8, Written(text, 0, text->m_mesh)) << "a and b";
        EXPECT_EQ(8, Written(text, 1, subMesh)) << "the two sprites";
        EXPECT_GT(subMesh->get_bounds().get_size().x, 0.0f);
    }
}

// Follows the reference count of a fallback material through a child made by hand, with no
// fallback font involved.
TEST_F(FontrixComponentsTest, SubMeshFallbackMaterialsAreCountedOnceAndReleasedWhenDisabled)
{
    ASSERT_NE(nullptr, m_Font);
    FNX_MeshText* text = MeshText("x");
    auto* child = FNX_SubMesh::AddSubTextObject(text, (*text->m_materialReferences)[0]);
    ASSERT_NE(nullptr, child->get_renderer());
    // The manager returns a copy that it counts references for. The font's own material serves as
    // both arguments, as only the copy's lifetime matters here.
    ManagedMaterial* copy = Fontrix::FNX_MaterialManager::GetFallbackMaterial(m_Font->m_material, m_Font->m_material);
    child->set_fallbackMaterial(copy);
    // Assigning the material already held must not count it again. With two references the single
    // release below would leave the copy alive.
    child->set_fallbackMaterial(copy);
    EXPECT_EQ(copy, child->get_renderer()->get_sharedMaterial());
    // Disabling the child gives its reference back and clears the field. The copy itself is
    // removed later, at the pre-render event.
    child->set_enabled(false);
    EXPECT_EQ(nullptr, child->m_fallbackMaterial.Get());
    // One reference was taken, so the one removal frees the copy at the next pre-render.
    LudexEngine::Camera::FireOnPreRender(nullptr);
    EXPECT_TRUE(LudexEngine::Object::op_Equality(copy, nullptr));
}

// The sub-mesh sits directly under a canvas, so there is no text component it could ask for
// anything while making its material.
TEST_F(FontrixComponentsTest, ASubMeshMakesItsInstanceMaterialWithoutAParentText)
{
    ASSERT_NE(nullptr, m_Font);
    GameObject* go = Rect("Loose sub-mesh", CanvasAt("Canvas"), 10, 10);
    auto* subMesh = Add<FNX_SubMeshUI>(go, "Fontrix.dll", "Fontrix", "FNX_SubMeshUI");
    ASSERT_NE(nullptr, subMesh);
    subMesh->SetSharedMaterial(m_Font->m_material);
    // Reading the material makes an instance, named after the original with " (Instance)" added.
    // The instance then replaces the shared material on the sub-mesh, while the font's material
    // stays as it was.
    ManagedMaterial* instance = subMesh->get_material();
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(m_Font->m_material.Get(), instance);
    EXPECT_EQ("DejaVuSans.ttf (Instance)", LudexEngine::EventSystems::UiText::Utf8(instance->get_name()));
    EXPECT_EQ(instance, subMesh->m_sharedMaterial.Get());
}

TEST_F(FontrixComponentsTest, TheDefaultSpriteMaterialIsOnThePackagesSpriteShader)
{
    ASSERT_NE(nullptr, m_Font);
    // Created before the sprite asset asks for its default material, so that the shader exists by
    // then. The variable itself is needed again only for the clean-up.
    Shader* spriteShader = MakeBuiltinShader(kBuiltinShaderTextMeshSprite).CreateShader();
    auto* sprites = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_SpriteAsset>();
    sprites->m_spriteSheet = (*m_Font->m_atlasTextures)[0];
    ManagedMaterial* material = sprites->GetDefaultSpriteMaterial();
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, material->get_shader());
    EXPECT_EQ("Fontrix/Sprite", LudexEngine::EventSystems::UiText::Utf8(material->get_shader()->get_name()));
    EXPECT_EQ(sprites->m_spriteSheet.Get(), material->GetTexture(ostrel::NewString("_MainTex")));
    EXPECT_EQ(LudexEngine::HideFlags(1), material->get_hideFlags());
    LudexEngine::Object::DestroyImmediate(sprites);
    Object::DestroyObject(spriteShader);
}

TEST_F(FontrixComponentsTest, ApplyingTheFontAssetKeepsAMaterialDrawingItsAtlas)
{
    // The font's own material draws another texture: a material on the font's atlas still counts as the font's.
    ASSERT_NE(nullptr, m_Font);
    // A small texture that stands for anything but the atlas. It is a native object, so its
    // managed wrapper is what the font's material receives below.
    auto* other = static_cast<::Texture2D*>(
        Object::Produce(TypeOf<::Texture2D>(), TypeOf<::Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    other->InitTexture(4, 4, kTexFormatRGBA32, 0);
    m_Font->m_material->SetTexture(ostrel::NewString("_MainTex"),
        reinterpret_cast<LudexEngine::Texture*>(Scripting::GetManagedWrapper(other)));
    auto* onAtlas = reinterpret_cast<ManagedMaterial*>(
        Scripting::GetManagedWrapper(::Material::CreateMaterial(m_Shader, 0)));
    onAtlas->SetTexture(ostrel::NewString("_MainTex"), (*m_Font->m_atlasTextures)[0]);

    FNX_UIText* ui = UiText(CanvasAt("Canvas"), "a");
    // Written straight into the field, so that ApplyFontAsset is the first code to judge whether
    // the material fits the font.
    ui->m_sharedMaterial = onAtlas;
    ui->ApplyFontAsset();
    EXPECT_EQ(onAtlas, ui->m_sharedMaterial.Get());

    FNX_MeshText* mesh = MeshText("a");
    // A 3-D text takes its material from the renderer, so it is placed there and expected in both
    // the renderer and the text's field afterwards.
    mesh->get_renderer()->set_sharedMaterial(onAtlas);
    mesh->ApplyFontAsset();
    EXPECT_EQ(onAtlas, mesh->m_sharedMaterial.Get());
    EXPECT_EQ(onAtlas, mesh->get_renderer()->get_sharedMaterial());
    Object::DestroyObject(other);
}

// Checks what each setting writes into the material: mask keywords, clip values, overlay,
// perspective, and for UI text the soft mask rectangle, its stencil and its culling.
TEST_F(FontrixComponentsTest, MaterialsMaskKeywordsOverlayAndTheUiMaskRectangle)
{
    ASSERT_NE(nullptr, m_Font);
    FNX_MeshText* mesh = MeshText("m");
    ManagedMaterial* shared = mesh->m_sharedMaterial;
    // Joins the keywords with a space after each one, so comparing with a single name also proves
    // that no second mask keyword was left on.
    auto keywords = [&](ManagedMaterial* m) {
        std::string out;
        auto* list = m->get_shaderKeywords();
        for (int64_t i = 0; i < list->Length(); ++i)
            out += LudexEngine::EventSystems::UiText::Utf8((*list)[i]) + " ";
        return out;
    };
    mesh->SetMask(Fontrix::FNX_MaskingType::Hard);
    EXPECT_EQ("FNX_MASK_HARD ", keywords(shared));
    mesh->SetMask(Fontrix::FNX_MaskingType(3));
    EXPECT_EQ("FNX_MASK_HARD ", keywords(shared)) << "an unknown type changes no keyword";
    mesh->set_maskType(Fontrix::FNX_MaskingType::Soft);
    EXPECT_EQ("FNX_MASK_SOFT ", keywords(shared));
    // This overload also stores the clip rectangle and the two softness values. Switching the mask
    // off removes the keyword but still writes the numbers.
    mesh->SetMask(Fontrix::FNX_MaskingType::Off, LudexEngine::Vector4{1, 2, 3, 4}, 5, 6);
    EXPECT_EQ("", keywords(shared));
    EXPECT_EQ(3.0f, shared->GetVector(ostrel::NewString("_ClipRect")).z);
    EXPECT_EQ(6.0f, shared->GetFloat(ostrel::NewString("_MaskSoftnessY")));
    // On first and then off, so the second round checks that the values really come back and not
    // merely that they were never changed.
    for (bool overlay : {true, false})
    {
        mesh->m_overlay = overlay;
        mesh->ApplyOverlayMode();
        // -1 gives the shader's own queue back.
        EXPECT_EQ(overlay ? 4000 : 3000, mesh->get_renderer()->get_material()->get_renderQueue());
        EXPECT_EQ(overlay ? 0.0f : 4.0f, mesh->m_sharedMaterial->GetFloat(ostrel::NewString("_ZTestMode")));
    }
    for (bool orthographic : {false, true})
    {
        mesh->m_orthographic = orthographic;
        mesh->ApplyPerspectiveCorrection();
        EXPECT_EQ(orthographic ? 0.0f : 0.875f,
            mesh->m_sharedMaterial->GetFloat(ostrel::NewString("_PerspectiveFilter")));
    }

    // The UI soft mask: margins (10, 0, 10, 0) on 100 x 50, pivot centred, at the origin.
    GameObject* canvas = CanvasAt("Canvas");
    FNX_UIText* ui = UiText(canvas, "m", 100, 50);
    // Margins are left, top, right and bottom. The expected vector is the centre of the inner
    // rectangle followed by half its width and half its height, with the softness added to the
    // halves.
    struct Row
    {
        LudexEngine::Vector4 margin;
        float softness;
        LudexEngine::Vector4 expected;
    };
    // First row: 100 - 10 - 10 = 80 wide, half is 40, and half of 50 is 25. A softness of 4 makes
    // the 40 a 44. In the last row a top margin of 10 leaves 40, so the half is 20 and the centre
    // drops by 5.
    const Row rows[] = {
        {{10, 0, 10, 0}, 0, {0, 0, 40, 25}},
        {{10, 0, 10, 0}, 4, {0, 0, 44, 25}},
        {{-5, 0, 0, 0}, 3, {0, 0, 50, 25}},  // a negative margin counts as 0 and lowers the softness to 0
        {{0, 10, 0, 0}, 0, {0, -5, 50, 20}},
    };
    for (const Row& row : rows)
    {
        ui->m_margin = row.margin;
        // UpdateMask reads the softness back from the material, so it has to be written before the
        // call. Only the X value varies between rows.
        ui->m_sharedMaterial->SetFloat(ostrel::NewString("_MaskSoftnessX"), row.softness);
        ui->m_sharedMaterial->SetFloat(ostrel::NewString("_MaskSoftnessY"), 0.0f);
        ui->UpdateMask();
        const LudexEngine::Vector4 clip = ui->m_sharedMaterial->GetVector(ostrel::NewString("_ClipRect"));
        EXPECT_EQ(row.expected.x, clip.x) << row.margin.x << " " << row.softness;
        EXPECT_EQ(row.expected.y, clip.y) << row.margin.x << " " << row.softness;
        EXPECT_EQ(row.expected.z, clip.z) << row.margin.x << " " << row.softness;
        EXPECT_EQ(row.expected.w, clip.w) << row.margin.x << " " << row.softness;
    }
    // Outside any stencil mask the base material comes back unchanged.
    ui->m_ShouldRecalculateStencil = true;
    // With no mask above the text the stencil depth is 0, so no copy is made and the very same
    // material is returned.
    EXPECT_EQ(ui->m_sharedMaterial.Get(), ui->ModifyMaterial(ui->m_sharedMaterial));
    EXPECT_EQ(0, ui->m_stencilId);
    // Culling is skipped while rect-mask culling is ignored, even for an invalid rectangle.
    ui->m_ignoreRectMaskCulling = true;
    ui->Cull(LudexEngine::Rect{}, false);
    EXPECT_FALSE(ui->GetCanvasRenderer()->get_cull());
    ui->m_ignoreRectMaskCulling = false;
    // The same call as before, now without the exemption: a rectangle marked as not valid hides
    // the text.
    ui->Cull(LudexEngine::Rect{}, false);
    EXPECT_TRUE(ui->GetCanvasRenderer()->get_cull());
}

namespace
{
    // The advances of the characters at the font's own size (point size 24, scale 1), summed.
    float AdvanceSum(Fontrix::FNX_FontAsset* font, const std::u16string& text)
    {
        float sum = 0.0f;
        // Looks up one UTF-16 unit at a time and reads the glyph without a null check, so callers
        // must use characters the font holds. Spaces count with their advance.
        for (char16_t c : text)
        {
            Fontrix::FNX_Character* character = nullptr;
            font->get_characterLookupTable()->TryGetValue(uint64_t(c), &character);
            sum += character->m_glyph->metrics.horizontalAdvance;
        }
        return sum;
    }

    // Raises a size to the next hundredth the way the text does: 12.341 becomes trunc(1235.1) /
    // 100 = 12.35. A value already on a hundredth is raised as well, so 0 gives 0.01. Meant for
    // sizes that are not negative.
    float RoundedUp(float v)
    {
        return std::trunc(v * 100.0f + 1.0f) / 100.0f;
    }
}

// Measures strings without a scene object and compares the result with sums of the font's own
// advances and line measures.
TEST_F(FontrixComponentsTest, PreferredSizesReplayTheLayoutAndKeepWrappedWidths)
{
    ASSERT_NE(nullptr, m_Font);
    Fontrix::FNX_Settings::SetInstance(ostrel::New<Fontrix::FNX_Settings>());
    const float lineHeight = m_Font->m_faceInfo.ascentLine - m_Font->m_faceInfo.descentLine;
    // The extra distance between two lines beyond their own height. A block of n lines is n *
    // lineHeight + (n - 1) * gap high, which gives the 2 * lineHeight + gap of the two-line rows.
    const float gap = m_Font->m_faceInfo.lineHeight - lineHeight;
    struct Row
    {
        const char* what;
        std::u16string text;
        // The width offered to the text. 32767 is more than any of these strings needs, so nothing
        // wraps there.
        float area;
        float width, height;  // before rounding; negative: exactly 0
    };
    // In the last row the area has room for "ab c" but not for the d, so the text breaks at the
    // space. The row with the bare tag is not treated as empty: it expects the rounded 0, while
    // the empty string expects exactly 0.
    const Row rows[] = {
        {"empty", u"", 32767, -1, -1},
        {"a tag that draws nothing", u"<b>", 32767, 0, 0},
        {"one line", u"Hello", 32767, AdvanceSum(m_Font, u"Hello"), lineHeight},
        {"the widest of two lines", u"ab\ncdefg", 32767, AdvanceSum(m_Font, u"cdefg"), 2 * lineHeight + gap},
        // Wrapped at the space, the width is the first line's pen plus the last line: never smaller.
        {"a wrapped line", u"ab cd", AdvanceSum(m_Font, u"ab c"), AdvanceSum(m_Font, u"ab cd"), 2 * lineHeight + gap},
    };
    for (const Row& row : rows)
    {
        auto* text = ostrel::New<FontrixFuzz::LayoutText>();
        FontrixFuzz::UseFont(text, m_Font);
        text->m_richText = true;
        text->m_wordWrap = true;
        text->m_inputBuffer = FontrixFuzz::InputBuffer(row.text);
        LudexEngine::Vector2 size{};
        try
        {
            // The flag is raised by hand, as the measuring call is entered below the level that
            // would set it. MeasurePreferred has to lower it again, which is checked at the end of
            // the row.
            text->m_measuring = true;
            // The elements have to be resolved before measuring, because the layout replays them
            // and not the raw characters.
            text->ResolveTextElements(text->m_inputBuffer, true);
            size = text->MeasurePreferred(LudexEngine::Vector2{row.area, 32767}, true);
        }
        catch (const ostrel::ManagedException& e)
        {
            auto* ex = static_cast<System::Exception*>(e.Get());
            // A managed exception fails its own row with message and stack trace, and the
            // remaining rows still run.
            ADD_FAILURE() << row.what << ": " << Fontrix::FNX_AsciiName(ex->get_Message()) << " "
                          << Fontrix::FNX_AsciiName(ex->get_StackTrace());
            continue;
        }
        if (row.width < 0)
        {
            EXPECT_EQ(0.0f, size.x) << row.what;
            EXPECT_EQ(0.0f, size.y) << row.what;
            continue;
        }
        // The tolerance is slightly more than one rounding step of 0.01, so a float error that
        // tips a value into the next hundredth does not fail the row.
        EXPECT_NEAR(RoundedUp(row.width), size.x, 0.011f) << row.what;
        EXPECT_NEAR(RoundedUp(row.height), size.y, 0.011f) << row.what;
        EXPECT_FALSE(text->m_measuring) << row.what;
    }
    Fontrix::FNX_Settings::SetInstance(nullptr);
}

// Lets a horizontal group lay out three texts and checks width and position of each, then changes
// one string and lays out again.
TEST_F(FontrixComponentsTest, ALayoutGroupSizesItsChildrenByTheirTexts)
{
    ASSERT_NE(nullptr, m_Font);
    Fontrix::FNX_Settings::SetInstance(ostrel::New<Fontrix::FNX_Settings>());
    GameObject* canvas = CanvasAt("Canvas");
    GameObject* row = Rect("Row", canvas, 390, 60);
    auto* group = Add<LudexEngine::UI::HorizontalLayoutGroup>(row, "LudexEngine.UI.dll", "LudexEngine.UI",
        "HorizontalLayoutGroup");
    group->set_spacing(10);
    // The group may set the children's widths, which it takes from their preferred sizes. Forced
    // expansion is off, since otherwise the spare part of the 390 would be shared out and the
    // widths would no longer match the texts.
    group->set_childControlWidth(true);
    group->set_childForceExpandWidth(false);
    const std::u16string texts[] = {u"Hi", u"Hello", u"Hello world"};
    std::vector<FNX_UIText*> children;
    for (const std::u16string& s : texts)
    {
        // Copies one char for each UTF-16 unit, which gives correct UTF-8 as long as the strings
        // are plain ASCII, as these are.
        const std::string utf8(s.begin(), s.end());
        // All children start 10 wide, so a width that matches the text can only come from the
        // layout.
        children.push_back(UiText(row, utf8.c_str(), 10, 40));
    }
    // Runs the layout at once, so the sizes can be read without rendering the canvas.
    LudexEngine::UI::LayoutRebuilder::ForceRebuildImmediate(
        ostrel::As<LudexEngine::RectTransform>(Managed(row)->get_transform()));
    float x = 0.0f;
    for (size_t i = 0; i < children.size(); ++i)
    {
        const float expected = RoundedUp(AdvanceSum(m_Font, texts[i]));
        const LudexEngine::Rect rect = children[i]->get_rectTransform()->get_rect();
        EXPECT_NEAR(expected, rect.width, 0.011f) << "child " << i;
        EXPECT_NEAR(expected, children[i]->GetPreferredWidth(), 0.011f) << "child " << i;
        const LudexEngine::Vector2 position = children[i]->get_rectTransform()->get_anchoredPosition();
        // The pivot is in the middle, so a child's position is its left edge plus half its width.
        // The next left edge lies one width and one spacing of 10 further on.
        EXPECT_NEAR(x + rect.width * 0.5f, position.x, 0.02f) << "child " << i;
        x += rect.width + 10;
    }
    // After the loop x includes a spacing behind the last child, which the group's preferred width
    // does not have.
    EXPECT_NEAR(x - 10, group->GetPreferredWidthImpl(), 0.05f);
    // A longer text asks for more room at the next layout.
    children[0]->set_text(ostrel::NewString("Hi there"));
    LudexEngine::UI::LayoutRebuilder::ForceRebuildImmediate(
        ostrel::As<LudexEngine::RectTransform>(Managed(row)->get_transform()));
    EXPECT_NEAR(RoundedUp(AdvanceSum(m_Font, u"Hi there")), children[0]->get_rectTransform()->get_rect().width, 0.011f);
    Fontrix::FNX_Settings::SetInstance(nullptr);
}

// The text is a child of an object carrying a Mask, so its material has to be replaced by a copy
// that tests the stencil.
TEST_F(FontrixComponentsTest, UiTextInsideAMaskDrawsWithTheSharedStencilCopy)
{
    ASSERT_NE(nullptr, m_Font);
    GameObject* canvas = CanvasAt("Canvas");
    GameObject* mask = Rect("Mask", canvas, 100, 50);
    AddComponent(*mask, TypeOf<UI::CanvasRenderer>());
    Add<System::Object>(mask, "LudexEngine.UI.dll", "LudexEngine.UI", "RawImage");
    Add<System::Object>(mask, "LudexEngine.UI.dll", "LudexEngine.UI", "Mask");
    FNX_UIText* text = UiText(mask, "masked");
    ManagedMaterial* base = text->m_sharedMaterial;
    // Marks the stencil depth as out of date, so that the next call works it out from the parents.
    text->m_ShouldRecalculateStencil = true;
    ManagedMaterial* stencil = text->ModifyMaterial(base);
    // One mask above the text means depth 1, and the copy compares against that same value. The
    // base material is left alone.
    EXPECT_EQ(1, text->m_stencilId);
    ASSERT_NE(base, stencil);
    EXPECT_EQ(1.0f, stencil->GetFloat(ostrel::NewString("_Stencil")));
    // The manager hands back the copy held already: taken again before the old hold is released, it lives on.
    EXPECT_EQ(stencil, text->ModifyMaterial(base));
    // Tested as an engine object, because a pointer to a destroyed copy would still be equal to
    // the one held here.
    EXPECT_FALSE(LudexEngine::Object::op_Equality(stencil, nullptr));
    // Disabled, the text gives its hold back and the copy goes.
    text->set_enabled(false);
    EXPECT_EQ(nullptr, text->m_MaskMaterial.Get());
    // The text held the only reference, so releasing it destroys the copy and not just the text's
    // own field.
    EXPECT_TRUE(LudexEngine::Object::op_Equality(stencil, nullptr));
}

// Switching the option on queues the text for a layout rebuild, and the next pre-cull gives the
// rect transform its preferred size.
TEST_F(FontrixComponentsTest, AnAutoSizeContainerTakesItsPreferredSizeAtThePreLayoutRebuild)
{
    ASSERT_NE(nullptr, m_Font);
    Fontrix::FNX_Settings::SetInstance(ostrel::New<Fontrix::FNX_Settings>());
    FNX_MeshText* text = MeshText("Hello");
    auto* element = ostrel::As<ICanvasElement>(text);
    text->set_autoSizeContainer(true);
    // The return value serves as a probe: false means that the element was already waiting in the
    // layout queue.
    EXPECT_FALSE(FNX_UpdateManager::RegisterForLayoutRebuild(element)) << "queued by the first change";
    text->set_autoSizeContainer(true);
    LudexEngine::Camera::FireOnPreCull(nullptr);
    const LudexEngine::Vector2 size = text->get_rectTransform()->get_sizeDelta();
    // 3-D text measures in world units, a tenth of the point size.
    EXPECT_NEAR(std::trunc(AdvanceSum(m_Font, u"Hello") * 0.1f * 100.0f + 1.0f) / 100.0f, size.x, 0.011f);
    EXPECT_GT(size.y, 0.0f);
    // Other stages change nothing.
    text->get_rectTransform()->set_sizeDelta(LudexEngine::Vector2{1, 1});
    // The size of 1 x 1 set above would be overwritten by any stage that applies the preferred
    // size. The three stages after BeforeLayout have to leave it alone.
    for (auto stage : {CanvasUpdateStage::Layout, CanvasUpdateStage::AfterLayout, CanvasUpdateStage::LateBeforeRender})
        text->Rebuild(stage);
    EXPECT_EQ(1.0f, text->get_rectTransform()->get_sizeDelta().x);
    text->set_autoSizeContainer(false);
    // True means that the element was not waiting, so switching the option off did not queue it.
    EXPECT_TRUE(FNX_UpdateManager::RegisterForLayoutRebuild(element)) << "nothing queued when switched off";
    Fontrix::FNX_Settings::SetInstance(nullptr);
}
