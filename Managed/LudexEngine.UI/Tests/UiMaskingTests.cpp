// Stencil masking and rectangular clipping over the real engine: stencil copies of the UI material by
// mask depth as they reach the canvas renderers, the shared copy cache, rect masks that clip and cull
// their graphics, and the raw image's quad.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Display.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"
#include "Managed/LudexEngine.UIModule/UIModule.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/InstalledGlobals.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

using namespace UiEventTests;
using LudexEngine::UI::ClipperRegistry;
using LudexEngine::UI::Clipping;
using LudexEngine::UI::Mask;
using LudexEngine::UI::RawImage;
using LudexEngine::UI::RectMask2D;
using LudexEngine::UI::StencilMaterial;

namespace
{
    // The last clip state each managed canvas renderer received through its internal calls.
    struct ClipState
    {
        // A renderer that received no call reads as a default entry: not clipped, zero rectangle,
        // zero calls. The table of the rect mask test relies on this for its unclipped row.
        bool enabled = false;
        LudexEngine::Rect rect{};
        // Counts enables and disables together, so an unchanged count across a frame proves that
        // neither call was sent again.
        int calls = 0;
    };
    // Keyed by the address of the managed renderer. The map outlives a single test, so SetUp
    // empties it; otherwise a new renderer at a reused address could start with an earlier test's
    // state.
    std::map<void*, ClipState>& ClipStates()
    {
        static std::map<void*, ClipState> states;
        return states;
    }

    using EnableClipCall = void (*)(LudexEngine::UIModule::CanvasRenderer*, LudexEngine::Rect*);
    using DisableClipCall = void (*)(LudexEngine::UIModule::CanvasRenderer*);
    // The engine's own implementations, null until InstallClipSpies resolves them. The spies call
    // through these pointers without a check, so they must be set before either spy is registered.
    EnableClipCall g_EngineEnableClip = nullptr;
    DisableClipCall g_EngineDisableClip = nullptr;

    // Records first and then forwards to the engine, so the native renderer keeps its real clip
    // state while the test can see what was sent.
    void SpyEnableClip(LudexEngine::UIModule::CanvasRenderer* self, LudexEngine::Rect* rect)
    {
        ClipState& state = ClipStates()[self];
        state.enabled = true;
        state.rect = *rect;
        ++state.calls;
        g_EngineEnableClip(self, rect);
    }

    void SpyDisableClip(LudexEngine::UIModule::CanvasRenderer* self)
    {
        ClipState& state = ClipStates()[self];
        state.enabled = false;
        // Clearing the rectangle lets a disabled renderer compare equal to an empty Rect instead
        // of showing its last clip.
        state.rect = LudexEngine::Rect{};
        ++state.calls;
        g_EngineDisableClip(self);
    }

    // Puts the spies in front of the engine's clipping calls, before managed code first resolves them.
    void InstallClipSpies()
    {
        // Each call is registered under two spellings, with and without its parameter list, so a
        // lookup by either one reaches the spy. The engine's function is resolved through the
        // first spelling.
        const char* const enableNames[] = {"LudexEngine.CanvasRenderer::EnableRectClipping_Injected(LudexEngine.Rect&)",
            "LudexEngine.CanvasRenderer::EnableRectClipping_Injected"};
        const char* const disableNames[] = {"LudexEngine.CanvasRenderer::DisableRectClipping()",
            "LudexEngine.CanvasRenderer::DisableRectClipping"};
        // SetUp runs this for each test, but the originals are resolved once, before the first
        // registration. Resolving again afterwards could return the spy itself, which would then
        // forward to itself without end.
        if (g_EngineEnableClip == nullptr)
        {
            g_EngineEnableClip = reinterpret_cast<EnableClipCall>(
                const_cast<void*>(ostrel_aot_resolve_icall(enableNames[0])));
            g_EngineDisableClip = reinterpret_cast<DisableClipCall>(
                const_cast<void*>(ostrel_aot_resolve_icall(disableNames[0])));
        }
        // Registering again in later tests puts the same spies back, so repeated calls change
        // nothing.
        for (const char* name : enableNames)
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(&SpyEnableClip));
        for (const char* name : disableNames)
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(&SpyDisableClip));
    }

    // Stencil id, operation, comparison, read mask, write mask, colour mask.
    using StencilSettings = std::array<int, 6>;

    class UiMaskingTest : public UiEventTest
    {
    protected:
        // An orthographic camera 10 units before the origin, seeing 10 units high, with a 2D raycaster.
        LudexEngine::EventSystems::Physics2DRaycaster* TwoDRaycasterOn(GameObject& view)
        {
            // The object must already have a Camera and a Transform, as neither query is checked.
            // On an 800 x 600 screen the 10 visible units take 600 pixels, 60 pixels per unit, and
            // the screen centre (400, 300) looks straight at the world origin.
            Camera& camera = *view.QueryComponent<Camera>();
            camera.SetOrthographic(true);
            camera.SetOrthographicSize(5.0f);
            view.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
            return Add<LudexEngine::EventSystems::Physics2DRaycaster>(&view, "LudexEngine.UI.dll",
                "LudexEngine.EventSystems", "Physics2DRaycaster");
        }
        void SetUp() override
        {
            UiEventTest::SetUp();
            // The test framework runs TearDown even after a skip. Everything below is then left
            // null, and TearDown uses that to tell how far the set-up came.
            if (IsSkipped())
                return;
            InstallClipSpies();
            ClipStates().clear();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // A manager that is already installed is left in place and m_Calls stays null.
            // TearDown then has nothing to remove, while EndFrame needs the manager made here.
            if (GetDelayedCallManagerPtr() == nullptr)
            {
                m_Calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
                    TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                SetManagerInContext(kDelayedCallManager, m_Calls);
            }
            // Two materials on two built-in shaders: the UI one has the stencil properties that
            // the masks set, the sprite one lacks them and serves as the refused case. Their names
            // appear in the checks on copy names and log messages.
            m_Shader = MakeBuiltinShader(kBuiltinShaderUIDefault).CreateShader();
            m_Material = Material::CreateMaterial(m_Shader, 0);
            m_Material->SetName("Masking UI");
            m_Plain = MakeBuiltinShader(kBuiltinShaderSpriteDefault).CreateShader();
            m_PlainMaterial = Material::CreateMaterial(m_Plain, 0);
            m_PlainMaterial->SetName("Plain Sprite");
        }
        void TearDown() override
        {
            // A null shader means that SetUp stopped at the skip, so neither the cache nor the
            // devices were touched by this fixture.
            if (m_Shader != nullptr)
            {
                // The cache is static and shared by the tests. Emptying it here lets the next test
                // count its copies from zero, and it happens while the test device and the delayed
                // call manager are still installed.
                StencilMaterial::ClearAll();
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
            }
            for (Texture2D* texture : m_Textures)
                Object::DestroyObject(texture);
            if (m_Calls != nullptr)
            {
                // The context lets go of the manager before it is destroyed, so no pointer to a
                // dead manager stays behind.
                SetManagerInContext(kDelayedCallManager, nullptr);
                Object::DestroyObject(m_Calls);
            }
            UiEventTest::TearDown();
        }

        // Builds a rectangle whose anchors stay together at their default, so the size delta is
        // its full size and the position is the offset between its centre and its parent's centre.
        // For example, 100 wide at x = 80 spans 30 to 130 in the parent. A null parent leaves it
        // at the root.
        GameObject* Rect(const char* name, GameObject* parent, Vector2f size, Vector2f position = Vector2f(0, 0))
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            // Passing false keeps the local values instead of the world placement, so a new child
            // starts centred on its parent.
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            UI::RectTransform* rect = go.QueryComponent<UI::RectTransform>();
            rect->SetSizeDelta(size);
            rect->SetAnchoredPosition(position);
            return &go;
        }
        // With a parent this makes a nested canvas, which the tests turn into a barrier for masks
        // by overriding its sorting.
        GameObject* CanvasAt(const char* name, GameObject* parent = nullptr)
        {
            GameObject* go = Rect(name, parent, Vector2f(400.0f, 300.0f));
            AddComponent(*go, TypeOf<UI::Canvas>());
            return go;
        }
        // The canvas renderer is added before the image that draws through it. Each image gets the
        // same base material, which is what lets two images at one mask depth end up with one
        // shared stencil copy.
        RawImage* Raw(GameObject* go)
        {
            AddComponent(*go, TypeOf<UI::CanvasRenderer>());
            auto* raw = Add<RawImage>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "RawImage");
            raw->SetMaterial(ManagedMaterial(m_Material));
            return raw;
        }
        Mask* MaskOn(GameObject* go) { return Add<Mask>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Mask"); }
        // The hits of one raycast at the point.
        template<class Raycaster>
        static List<LudexEngine::EventSystems::RaycastResult>* HitsAt(Raycaster* raycaster, LudexEngine::Vector2 point)
        {
            // A fresh list for each cast keeps the hits of an earlier cast out of the count. The
            // pointer event carries no event system, only a position.
            auto* results = ostrel::New<List<LudexEngine::EventSystems::RaycastResult>>();
            auto* pointer = ostrel::New<LudexEngine::EventSystems::PointerEventData>(
                static_cast<LudexEngine::EventSystems::EventSystem*>(nullptr));
            pointer->position = point;
            raycaster->Raycast(pointer, results);
            return results;
        }
        RectMask2D* RectMaskOn(GameObject* go)
        {
            return Add<RectMask2D>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "RectMask2D");
        }
        LudexEngine::Texture* TextureOf(int width, int height)
        {
            auto* texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            texture->InitTexture(width, height, kTexFormatRGBA32, 0);
            // The fixture keeps the native texture because it destroys it in TearDown; the caller
            // gets the managed wrapper and owns nothing.
            m_Textures.push_back(texture);
            return reinterpret_cast<LudexEngine::Texture*>(Scripting::GetManagedWrapper(texture));
        }
        // The tests compare these pointers directly, so they depend on a native material giving
        // the same wrapper each time it is asked for.
        static LudexEngine::Material* ManagedMaterial(Material* material)
        {
            return reinterpret_cast<LudexEngine::Material*>(Scripting::GetManagedWrapper(material));
        }
        static UI::CanvasRenderer& RendererOf(GameObject* go) { return *go->QueryComponent<UI::CanvasRenderer>(); }
        static LudexEngine::UIModule::CanvasRenderer* ManagedRenderer(GameObject* go)
        {
            return reinterpret_cast<LudexEngine::UIModule::CanvasRenderer*>(
                Scripting::GetManagedWrapper(&RendererOf(go)));
        }
        // Reads the material in the renderer's first slot, which is what really arrived there, not
        // the one assigned to the image. A change to a mask shows up here after the next
        // WillRender.
        static LudexEngine::Material* DrawnMaterial(GameObject* go) { return ManagedRenderer(go)->GetMaterial(0); }
        // The names stand in the order of StencilSettings. The material stores these properties as
        // floats, and the cast turns them back into whole numbers for an exact comparison.
        static StencilSettings StencilOf(LudexEngine::Material* material)
        {
            const char* const names[] = {"_Stencil", "_StencilOp", "_StencilComp", "_StencilReadMask",
                "_StencilWriteMask", "_ColorMask"};
            StencilSettings out{};
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = int(material->GetFloat(ostrel::NewString(names[i])));
            return out;
        }
        // Returns a copy, so a state or call count kept by a test does not move when later calls
        // arrive.
        static ClipState ClipOf(GameObject* go) { return ClipStates()[ManagedRenderer(go)]; }
        // The end of the frame, where destroyed objects go.
        void EndFrame() { m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate); }
        // Mask, clip and geometry changes are mostly collected and applied here, so the tests call
        // it between a change and the check of its result. Checks made before it cover effects
        // that must be immediate.
        static void WillRender() { LudexEngine::UIModule::Canvas::SendWillRenderCanvases(); }
        static int CacheSize()
        {
            // The list is a static field read directly, so the class must have been initialised
            // first, even in a test that has not yet used the cache.
            ostrel::ClassInit<StencilMaterial>();
            return StencilMaterial::m_List->get_Count();
        }
        // Matches a part of a message, so a test can name the telling words without repeating the
        // whole text.
        bool Logged(const std::string& part) const
        {
            for (const std::string& message : m_Log.Messages())
                if (message.find(part) != std::string::npos)
                    return true;
            return false;
        }

        // Keeps the last stencil and blend state it was given, which is how the nested mask test
        // sees the effect of SetPass.
        ShaderTestDevice m_Device;
        DelayedCallManager* m_Calls = nullptr;
        std::vector<Texture2D*> m_Textures;
        Shader* m_Shader = nullptr;
        Material* m_Material = nullptr;
        Shader* m_Plain = nullptr;
        Material* m_PlainMaterial = nullptr;
    };

    // Compares exactly, without tolerance. The expected rectangles come from whole numbers and
    // halves that floats hold without rounding.
    bool SameRect(LudexEngine::Rect a, LudexEngine::Rect b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
}

// Outer holds Inner and two leaves, and Inner holds Deep. A mask with n masks above it uses bit n:
// its id has the lowest n + 1 bits set and, for n above 0, it reads the lowest n. Inner has n = 1,
// so it has id 3, reads 1 and writes 3. A plain graphic below n masks has the lowest n bits as id
// and read mask and writes nothing: Deep has n = 2, so 3, 3 and 0.
TEST_F(UiMaskingTest, NestedMasksGiveTheirGraphicsStencilCopiesByDepth)
{
    GameObject* canvas = CanvasAt("Canvas");
    GameObject* outer = Rect("Outer", canvas, Vector2f(200, 200));
    Raw(outer);
    Mask* outerMask = MaskOn(outer);
    GameObject* inner = Rect("Inner", outer, Vector2f(100, 100));
    Raw(inner);
    Mask* innerMask = MaskOn(inner);
    GameObject* leafA = Rect("LeafA", outer, Vector2f(20, 20));
    Raw(leafA);
    GameObject* leafB = Rect("LeafB", outer, Vector2f(20, 20));
    Raw(leafB);
    GameObject* deep = Rect("Deep", inner, Vector2f(20, 20));
    Raw(deep);
    WillRender();

    const struct
    {
        GameObject* go;
        StencilSettings drawn;
    } table[] = {
        {outer, {1, 2, 8, 255, 255, 15}},  // writes bit 1 everywhere it draws
        {inner, {3, 2, 3, 1, 3, 15}},      // writes bit 2 where bit 1 is set
        {leafA, {1, 0, 3, 1, 0, 15}},      // tests bit 1
        {deep, {3, 0, 3, 3, 0, 15}},       // tests bits 1 and 2
    };
    for (const auto& row : table)
        EXPECT_EQ(row.drawn, StencilOf(DrawnMaterial(row.go))) << row.go->GetName();
    // The unmask copies take a mask's bits away again once its children have drawn, with colour
    // mask 0 so that nothing shows. Inner's copy writes id 1 through write mask 3, which clears
    // bit 2 and leaves the outer mask's bit 1 standing.
    EXPECT_EQ((StencilSettings{1, 1, 8, 255, 255, 0}), StencilOf(outerMask->m_UnmaskMaterial));
    EXPECT_EQ((StencilSettings{1, 2, 3, 1, 3, 0}), StencilOf(innerMask->m_UnmaskMaterial));
    EXPECT_TRUE(RendererOf(outer).GetHasPopInstruction());
    EXPECT_TRUE(RendererOf(inner).GetHasPopInstruction());
    // The mask's own copy turns alpha clipping on and a copy that merely tests the stencil leaves
    // it off.
    EXPECT_EQ(1, DrawnMaterial(outer)->GetFloat(ostrel::NewString("_UseUIAlphaClip")));
    EXPECT_EQ(0, DrawnMaterial(leafA)->GetFloat(ostrel::NewString("_UseUIAlphaClip")));
    // Siblings with one material at one depth share the copy.
    EXPECT_EQ(DrawnMaterial(leafA), DrawnMaterial(leafB));
    EXPECT_NE(ManagedMaterial(m_Material), DrawnMaterial(leafA));
    // Two copies for each of the two masks, one to draw and one to unmask, one shared by both
    // leaves and one for Deep: 2 + 2 + 1 + 1 = 6.
    EXPECT_EQ(6, CacheSize());

    // The UI shader turns a copy's settings into the device's stencil and colour mask.
    const struct
    {
        LudexEngine::Material* material;
        int ref, func, passOp, readMask, writeMask, colorMask;
    } device[] = {
        {DrawnMaterial(inner), 3, 3, 2, 1, 3, 15},
        {innerMask->m_UnmaskMaterial, 1, 3, 2, 1, 3, 0},
        {DrawnMaterial(deep), 3, 3, 0, 3, 0, 15},
    };
    for (const auto& row : device)
    {
        // Setting the pass sends the material's state to the test device. Both checks here must
        // stop the test on failure, because the lines below read through the pointers they guard.
        ASSERT_TRUE(row.material->SetPass(0));
        ASSERT_NE(nullptr, m_Device.lastStencil);
        const GfxStencilState& stencil = m_Device.lastStencil->sourceState;
        EXPECT_EQ(1, stencil.stencilEnable);
        EXPECT_EQ(row.ref, m_Device.lastStencilRef);
        EXPECT_EQ(row.func, stencil.stencilFuncFront);
        EXPECT_EQ(row.passOp, stencil.stencilPassOpFront);
        EXPECT_EQ(row.readMask, stencil.readMask);
        EXPECT_EQ(row.writeMask, stencil.writeMask);
        // The colour mask travels in the blend state, not in the stencil state, so it is read from
        // a different record.
        EXPECT_EQ(row.colorMask, m_Device.lastBlend->sourceState.renderTarget[0].writeMask);
    }

    // An invisible mask graphic still writes the stencil.
    outerMask->SetShowMaskGraphic(false);
    WillRender();
    EXPECT_EQ((StencilSettings{1, 2, 8, 255, 255, 0}), StencilOf(DrawnMaterial(outer)));
    // Hiding the graphic swaps one copy for another that differs in its colour mask, 0 instead of
    // 15. The replaced copy leaves the cache, so the count stays the same.
    EXPECT_EQ(6, CacheSize());

    // Disabling the outer mask moves everything below it one level up, in the next update.
    outerMask->set_enabled(false);
    // The pop instruction goes at once, before the next update. The materials below follow in the
    // WillRender after it.
    EXPECT_FALSE(RendererOf(outer).GetHasPopInstruction());
    WillRender();
    EXPECT_EQ(ManagedMaterial(m_Material), DrawnMaterial(outer));
    EXPECT_EQ(ManagedMaterial(m_Material), DrawnMaterial(leafA));
    // With Outer out of the count, Inner now has no mask above it and takes the settings Outer
    // had, while Deep takes those of a leaf at depth one.
    EXPECT_EQ((StencilSettings{1, 2, 8, 255, 255, 15}), StencilOf(DrawnMaterial(inner)));
    EXPECT_EQ((StencilSettings{1, 0, 3, 1, 0, 15}), StencilOf(DrawnMaterial(deep)));
    EXPECT_EQ(3, CacheSize());  // inner's two copies and deep's
}

// Three ways to keep the base material below a mask: a graphic that opts out, a canvas in between
// that sorts on its own, and a mask nested too deep. The chain of nine hangs from the canvas
// beside Masked, so its depths start from zero.
TEST_F(UiMaskingTest, UnmaskableGraphicsSortingCanvasesAndTooDeepMasksLeaveTheMaterialAlone)
{
    GameObject* canvas = CanvasAt("Canvas");
    GameObject* masked = Rect("Masked", canvas, Vector2f(200, 200));
    Raw(masked);
    MaskOn(masked);
    GameObject* free = Rect("Free", masked, Vector2f(20, 20));
    RawImage* freeImage = Raw(free);
    freeImage->SetMaskable(false);
    GameObject* sorted = CanvasAt("Sorted", masked);
    sorted->QueryComponent<UI::Canvas>()->SetOverrideSorting(true);
    GameObject* inSorted = Rect("InSorted", sorted, Vector2f(20, 20));
    Raw(inSorted);

    // Nine nested masks: the ninth would need a ninth stencil bit.
    GameObject* parent = canvas;
    std::vector<GameObject*> chain;
    for (int i = 0; i < 9; ++i)
    {
        // Each level becomes the parent of the next, so the level at index i has i masks above it.
        chain.push_back(Rect(("Level" + std::to_string(i)).c_str(), parent, Vector2f(50, 50)));
        Raw(chain.back());
        MaskOn(chain.back());
        parent = chain.back();
    }
    WillRender();

    EXPECT_EQ(ManagedMaterial(m_Material), DrawnMaterial(free));
    EXPECT_EQ(ManagedMaterial(m_Material), DrawnMaterial(inSorted));
    // The level at index 7 uses the last of eight bits: id 255, read mask 127 for the seven bits
    // above it, write mask 255. Index 8 would need a bit worth 256, so it keeps its material and a
    // message is logged.
    EXPECT_EQ((StencilSettings{255, 2, 3, 127, 255, 15}), StencilOf(DrawnMaterial(chain[7])));
    EXPECT_EQ(ManagedMaterial(m_Material), DrawnMaterial(chain[8]));
    EXPECT_TRUE(Logged("eight or more masks"));

    // Making the graphic maskable again puts it under the mask.
    freeImage->SetMaskable(true);
    WillRender();
    EXPECT_EQ((StencilSettings{1, 0, 3, 1, 0, 15}), StencilOf(DrawnMaterial(free)));

    // The canvas that stops sorting on its own tells what lies below it: the mask above reaches it now.
    sorted->QueryComponent<UI::Canvas>()->SetOverrideSorting(false);
    WillRender();
    EXPECT_EQ((StencilSettings{1, 0, 3, 1, 0, 15}), StencilOf(DrawnMaterial(inSorted)));
    // Switching back checks the other direction too: the graphic must give up its stencil copy,
    // not just gain one.
    sorted->QueryComponent<UI::Canvas>()->SetOverrideSorting(true);
    WillRender();
    EXPECT_EQ(ManagedMaterial(m_Material), DrawnMaterial(inSorted));
}

// Add takes id, operation, comparison, colour mask, read mask and write mask in that order, unlike
// StencilSettings, where the colour mask comes last. The copy's name checked below confirms which
// argument is which.
TEST_F(UiMaskingTest, TheStencilCacheSharesCountsAndRefusesMaterialsWithoutStencilProperties)
{
    LudexEngine::Material* base = ManagedMaterial(m_Material);
    LudexEngine::Material* first = StencilMaterial::Add(base, 1, 0, 3, 15, 1, 0);
    LudexEngine::Material* second = StencilMaterial::Add(base, 1, 0, 3, 15, 1, 0);
    EXPECT_EQ(first, second);
    // A single different setting, read mask 3 instead of 1, is enough for a copy of its own.
    LudexEngine::Material* other = StencilMaterial::Add(base, 1, 0, 3, 15, 3, 0);
    EXPECT_NE(first, other);
    EXPECT_EQ(2, CacheSize());
    EXPECT_EQ(std::string("Stencil id 1, op 0, comp 3, write mask 0, read mask 1, colour mask 15, alpha clip 0 "
                          "(Masking UI)"),
        LudexEngine::EventSystems::UiText::Utf8(first->get_name()));

    // Two Add calls gave out the same copy, so it is counted twice. The first Remove leaves the
    // entry in the cache and the second drops it.
    StencilMaterial::Remove(first);
    EXPECT_EQ(2, CacheSize());
    StencilMaterial::Remove(second);
    EXPECT_EQ(1, CacheSize());
    // Leaving the cache and being destroyed are separate steps. After the end of the frame the
    // pointer is still not null, but the object converts to false, while the copy still in use
    // stays alive.
    EndFrame();
    EXPECT_FALSE(LudexEngine::Object::op_Implicit(first));
    EXPECT_TRUE(LudexEngine::Object::op_Implicit(other));
    // Null and a material that did not come from the cache are ignored, and the count shows that
    // no entry was lost.
    StencilMaterial::Remove(nullptr);
    StencilMaterial::Remove(base);  // never handed out
    EXPECT_EQ(1, CacheSize());

    // No copy for "no stencil, all colours", for null, or for a shader without the properties.
    EXPECT_EQ(base, StencilMaterial::Add(base, 0, 0, 8, 15));
    EXPECT_EQ(nullptr, StencilMaterial::Add(nullptr, 1, 0, 3, 15));
    // The short form with just an id makes no copy and returns null, even for a material that has
    // the stencil properties.
    EXPECT_EQ(nullptr, StencilMaterial::Add(base, 1));
    LudexEngine::Material* plain = ManagedMaterial(m_PlainMaterial);
    // A refused material comes back itself, so its graphic can still draw, though unmasked. The
    // log names the material and the missing property.
    EXPECT_EQ(plain, StencilMaterial::Add(plain, 1, 2, 8, 15));
    EXPECT_TRUE(Logged("Plain Sprite cannot be masked: its shader has no _Stencil property"));
    EXPECT_EQ(1, CacheSize());

    // Clearing drops the remaining copy although its one use was never given back through Remove.
    StencilMaterial::ClearAll();
    EXPECT_EQ(0, CacheSize());
}

// Outer spans x from -100 to 100. Inner, 100 wide at x = 80, spans 30 to 130, so the two share 30
// to 100, a width of 70. B sits at 80 and is inside; C sits at 80 + 60 = 140 and is outside. Far
// lies at 300, beyond Outer.
TEST_F(UiMaskingTest, NestedRectMasksClipToTheirIntersectionAndCullWhatLiesOutside)
{
    GameObject* canvas = CanvasAt("Canvas");
    GameObject* outer = Rect("Outer", canvas, Vector2f(200, 100));
    RectMask2D* outerMask = RectMaskOn(outer);
    GameObject* inner = Rect("Inner", outer, Vector2f(100, 100), Vector2f(80, 0));
    RectMask2D* innerMask = RectMaskOn(inner);
    GameObject* a = Rect("A", outer, Vector2f(50, 50));
    Raw(a);
    GameObject* far = Rect("Far", outer, Vector2f(10, 10), Vector2f(300, 0));
    Raw(far);
    GameObject* b = Rect("B", inner, Vector2f(20, 20));
    Raw(b);
    GameObject* c = Rect("C", inner, Vector2f(10, 10), Vector2f(60, 0));
    Raw(c);
    GameObject* self = Rect("Self", outer, Vector2f(30, 30));
    Raw(self);
    RectMaskOn(self);  // its own rect mask does not clip it
    GameObject* sorted = CanvasAt("Sorted", outer);
    sorted->QueryComponent<UI::Canvas>()->SetOverrideSorting(true);
    // Placed far outside Outer on purpose: if the mask reached through the sorting canvas, this
    // graphic would be clipped and culled.
    GameObject* inSorted = Rect("InSorted", sorted, Vector2f(10, 10), Vector2f(500, 0));
    Raw(inSorted);
    WillRender();

    // The count must hold before the list is indexed. It runs from the outermost mask to the mask
    // itself.
    ASSERT_EQ(2, innerMask->m_Clippers->get_Count());
    EXPECT_EQ(outerMask, innerMask->m_Clippers->get_Item(0));
    EXPECT_EQ(innerMask, innerMask->m_Clippers->get_Item(1));
    const LudexEngine::Rect outerRect{-100, -50, 200, 100};
    const LudexEngine::Rect both{30, -50, 70, 100};
    const struct
    {
        GameObject* go;
        bool clipped;
        LudexEngine::Rect rect;
        bool culled;
    } table[] = {
        {a, true, outerRect, false}, {far, true, outerRect, true}, {b, true, both, false}, {c, true, both, true},
        {self, true, outerRect, false},
        {inSorted, false, {}, false},  // a sorting canvas between: not clipped by the mask above it
    };
    for (const auto& row : table)
    {
        // The clip rectangle comes from the spy's record of what managed code sent, the cull flag
        // from the native renderer, so both ends of the path are checked.
        const ClipState clip = ClipOf(row.go);
        EXPECT_EQ(row.clipped, clip.enabled) << row.go->GetName();
        EXPECT_TRUE(SameRect(row.rect, clip.rect)) << row.go->GetName();
        EXPECT_EQ(row.culled, RendererOf(row.go).GetCull()) << row.go->GetName();
    }

    // An unchanged frame sends nothing again.
    const int sent = ClipOf(b).calls;
    WillRender();
    EXPECT_EQ(sent, ClipOf(b).calls);

    // Masks that no longer overlap cull everything below the inner one.
    inner->QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(300, 0));
    WillRender();
    EXPECT_FALSE(ClipOf(b).enabled);
    EXPECT_TRUE(RendererOf(b).GetCull());
    EXPECT_TRUE(RendererOf(c).GetCull());

    // Disabling the outer mask frees its targets at once; the inner one now clips alone.
    outerMask->set_enabled(false);
    EXPECT_FALSE(ClipOf(a).enabled);
    EXPECT_FALSE(RendererOf(a).GetCull());
    EXPECT_FALSE(RendererOf(far).GetCull());
    WillRender();
    EXPECT_FALSE(ClipOf(a).enabled);
    EXPECT_TRUE(SameRect(LudexEngine::Rect{250, -50, 100, 100}, ClipOf(b).rect));
    EXPECT_FALSE(RendererOf(b).GetCull());
}

// The flag starts out true, so finding it false proves that the call wrote it. The registry is
// shared by the whole process, so its count is compared with the one before and not with zero.
TEST_F(UiMaskingTest, ClippingAnEmptyListIsInvalidAndTheRegistryIgnoresNull)
{
    auto* masks = ostrel::New<LudexEngine::UI::List<RectMask2D*>>();
    bool valid = true;
    const LudexEngine::Rect rect = Clipping::FindCullAndClipWorldRect(masks, &valid);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(SameRect(LudexEngine::Rect{}, rect));
    const int32_t before = ClipperRegistry::GetInstance()->m_Clippers->get_Count();
    ClipperRegistry::Register(nullptr);
    EXPECT_EQ(before, ClipperRegistry::GetInstance()->m_Clippers->get_Count());
}

namespace
{
    // The two pairs must stay adjacent and in this order, because RawVerticesOf copies x with y,
    // and u with v, as single 8-byte blocks.
    struct RawVertex
    {
        float x, y, u, v;
    };

    std::vector<RawVertex> RawVerticesOf(const SharedMeshData& mesh)
    {
        std::vector<RawVertex> out;
        // Each channel comes with its own start and stride, since the attributes of a vertex may
        // lie interleaved in one buffer. Vertex i is found at start plus i times stride.
        const StridedPointer positions = mesh.vertexData.GetChannelData(kVertexPosition, 0);
        const StridedPointer uvs = mesh.vertexData.GetChannelData(kVertexTexCoord0, 0);
        for (uint32_t i = 0; i < mesh.vertexData.GetVertexCount(); ++i)
        {
            RawVertex vertex{};
            // Eight bytes are two floats, so the position's z is left out. The copy avoids reading
            // the raw buffer through a float pointer.
            std::memcpy(&vertex.x, positions.data + i * positions.stride, 8);
            std::memcpy(&vertex.u, uvs.data + i * uvs.stride, 8);
            out.push_back(vertex);
        }
        return out;
    }
}

// A 100 x 40 rectangle around its centre has corners at 50 and 20 on either side. The UV rectangle
// starts at 0.5 and is 0.5 wide, so u runs from 0.5 to 1 and v from 0 to 1. The vertices go from
// bottom left over top left and top right to bottom right.
TEST_F(UiMaskingTest, ARawImageDrawsItsUvRectangleAndSizesItselfToTheTexture)
{
    GameObject* canvas = CanvasAt("Canvas");
    GameObject* go = Rect("Raw", canvas, Vector2f(100, 40));
    RawImage* raw = Raw(go);
    auto* texture = TextureOf(256, 128);
    raw->SetTexture(texture);
    raw->SetUVRect(LudexEngine::Rect{0.5f, 0.0f, 0.5f, 1.0f});
    WillRender();
    // The mesh reaches the renderer during WillRender. A missing one must stop the test, as the
    // next line reads through it.
    ASSERT_NE(nullptr, RendererOf(go).GetMesh());
    const std::vector<RawVertex> quad = RawVerticesOf(*RendererOf(go).GetMesh());
    ASSERT_EQ(4u, quad.size());
    const RawVertex expected[4] = {{-50, -20, 0.5f, 0}, {-50, 20, 0.5f, 1}, {50, 20, 1, 1}, {50, -20, 1, 0}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].x, quad[i].x) << i;
        EXPECT_EQ(expected[i].y, quad[i].y) << i;
        EXPECT_FLOAT_EQ(expected[i].u, quad[i].u) << i;
        EXPECT_FLOAT_EQ(expected[i].v, quad[i].v) << i;
    }
    EXPECT_EQ(texture, raw->GetMainTexture());

    // The same texture again dirties nothing; another dirties geometry and material.
    raw->SetTexture(texture);
    raw->SetUVRect(LudexEngine::Rect{0.5f, 0.0f, 0.5f, 1.0f});
    EXPECT_FALSE(raw->m_VerticesDirty);
    EXPECT_FALSE(raw->m_MaterialDirty);
    // It has the same size as the first texture, so the dirty flags follow from the texture being
    // another object, not from its dimensions.
    auto* wide = TextureOf(256, 128);
    raw->SetTexture(wide);
    EXPECT_TRUE(raw->m_VerticesDirty);
    EXPECT_TRUE(raw->m_MaterialDirty);

    // The native size counts the part of the texture that is shown: 256 x 0.5 = 128 wide and 128 x
    // 1 = 128 high. Ignoring the UV rectangle would give 256 x 128. The anchors must coincide for
    // the size delta to be the size itself.
    raw->SetUVRect(LudexEngine::Rect{0.0f, 0.0f, 0.5f, 1.0f});
    raw->SetNativeSize();
    const UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
    EXPECT_EQ(Vector2f(128, 128), rect->GetSizeDelta());
    EXPECT_EQ(rect->GetAnchorMin(), rect->GetAnchorMax());
}

// A stencil mask and a rect mask refuse raycasts at points outside their rectangles, also where their
// wider children lie, until they are disabled.
TEST_F(UiMaskingTest, MasksRefuseRaycastsOutsideTheirRectanglesWhileEnabled)
{
    GameObject* canvas = CanvasAt("Canvas");
    GameObject* window = Rect("Window", canvas, Vector2f(100, 60));
    Raw(window);
    Mask* mask = MaskOn(window);
    // The child spans 80 units either side of the centre and its masking parent 50. A point at x =
    // 70 is therefore on the child but outside the mask, the one case where the mask decides.
    RawImage* spill = Raw(Rect("Spill", window, Vector2f(160, 30)));
    GameObject* viewport = Rect("Viewport", canvas, Vector2f(100, 60), Vector2f(0, 100));
    RectMask2D* rectMask = RectMaskOn(viewport);
    // The same layout under a rect mask, raised by 100 units, so both kinds of mask face the same
    // two cases.
    RawImage* flow = Raw(Rect("Flow", viewport, Vector2f(160, 30)));
    const struct
    {
        RawImage* graphic;
        LudexEngine::Vector2 point;
        bool hitWhileMasked;
    } kPoints[] = {
        {spill, {0, 0}, true},
        {spill, {70, 0}, false},
        {flow, {0, 100}, true},
        {flow, {70, 100}, false},
    };
    for (const auto& p : kPoints)
        EXPECT_EQ(p.hitWhileMasked, p.graphic->Raycast(p.point, nullptr)) << p.point.x << ", " << p.point.y;
    // Once both masks are disabled, the points at x = 70 must hit too, which shows that the masks
    // and not the graphics refused them.
    mask->set_enabled(false);
    rectMask->set_enabled(false);
    for (const auto& p : kPoints)
        EXPECT_TRUE(p.graphic->Raycast(p.point, nullptr)) << p.point.x << ", " << p.point.y;
}

namespace
{
    // Serves as a display handle. Its address identifies the display, and its value is not used.
    int s_SecondDisplay;

    class WideScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 800; }
        int32_t GetHeight() override { return 600; }
    };

    // An 800 x 600 screen while it lives.
    struct ScopedWideScreen
    {
        WideScreen screen;
        // Members are initialised before the constructor body runs, so this holds the previous
        // manager by the time the body installs the wide one.
        ScreenManager* saved = InstalledScreenManager();
        ScopedWideScreen() { SetScreenManager(&screen); }
        ~ScopedWideScreen() { SetScreenManager(saved); }
    };

    // The second display is 200 x 100 system pixels.
    class TwoDisplayShell : public ShellServices
    {
    public:
        void GetDisplaySystemSize(void* display, int* width, int* height) override
        {
            // For another display the outputs stay as the caller set them.
            if (display == &s_SecondDisplay)
            {
                *width = 200;
                *height = 100;
            }
        }
    };
}

// Without a camera, an overlay canvas on a second display reads the pointer against that display's
// system size: a point past its width hits nothing there, even where the screen is wider.
TEST_F(UiMaskingTest, AnOverlayRaycastOnASecondDisplayUsesThatDisplaysSize)
{
    ScopedWideScreen screen;
    EXPECT_EQ(800, LudexEngine::Screen::get_width());
    TwoDisplayShell shell;
    ShellServices* savedShell = GetShellServices();
    SetShellServices(&shell);
    // Initialising the class first makes sure that the static array exists before it is saved, and
    // that a later initialisation cannot overwrite the array installed here.
    ostrel::ClassInit<LudexEngine::Display>();
    auto* savedDisplays = LudexEngine::Display::displays.Get();
    // The canvas names its display by index into this array: 0 is the main display and 1, used
    // below, the one with the 200 x 100 size.
    auto* displays = ostrel::Array<ostrel::Ref<LudexEngine::Display>>::New(2);
    (*displays)[0] = LudexEngine::Display::get_main();
    (*displays)[1] = ostrel::New<LudexEngine::Display>(System::IntPtr{&s_SecondDisplay});
    LudexEngine::Display::displays = displays;

    GameObject* canvas = CanvasAt("Canvas");
    UI::Canvas& native = *canvas->QueryComponent<UI::Canvas>();
    native.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    native.SetTargetDisplay(1);
    // Large enough to cover both test points, so a miss can only come from the display's size.
    Raw(Rect("Everywhere", canvas, Vector2f(4000, 4000)));
    auto* raycaster = Add<LudexEngine::UI::GraphicRaycaster>(canvas, "LudexEngine.UI.dll", "LudexEngine.UI",
        "GraphicRaycaster");
    WillRender();
    // Batching gives the graphics their depth in the canvas. A graphic without one counts as not
    // drawn and is left out by the raycaster, so this has to come before the raycast.
    UI::CanvasManager::Get()->UpdateBatches();

    auto* results = ostrel::New<List<LudexEngine::EventSystems::RaycastResult>>();
    auto* pointer = ostrel::New<LudexEngine::EventSystems::PointerEventData>(
        static_cast<LudexEngine::EventSystems::EventSystem*>(nullptr));
    pointer->position = LudexEngine::Vector2{150.0f, 50.0f};
    raycaster->Raycast(pointer, results);
    EXPECT_EQ(1, results->get_Count()) << "inside the second display";
    results->Clear();
    // 300 is past the second display's 200 pixels but well within the 800 of the screen, so the
    // result shows which of the two sizes was used.
    pointer->position = LudexEngine::Vector2{300.0f, 50.0f};
    raycaster->Raycast(pointer, results);
    EXPECT_EQ(0, results->get_Count()) << "past the second display's width";

    // The display array and the shell are process-wide. The shell is a local object, so the saved
    // one must be back before this function returns.
    LudexEngine::Display::displays = savedDisplays;
    SetShellServices(savedShell);
}

// On an overlay canvas the hits come front first, each at distance 0 with the result count before it as
// its index; graphics that are no raycast targets, not drawn or facing away are left out.
TEST_F(UiMaskingTest, OverlayHitsComeFrontFirstWithoutHiddenOrReversedGraphics)
{
    ScopedWideScreen screen;
    GameObject* canvas = CanvasAt("Canvas");
    UI::Canvas& native = *canvas->QueryComponent<UI::Canvas>();
    native.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    native.SetSortingOrder(4);
    RawImage* back = Raw(Rect("Back", canvas, Vector2f(4000, 4000)));
    RawImage* front = Raw(Rect("Front", canvas, Vector2f(4000, 4000)));
    RawImage* ghost = Raw(Rect("Ghost", canvas, Vector2f(4000, 4000)));
    ghost->SetRaycastTarget(false);
    GameObject* turned = Rect("Turned", canvas, Vector2f(4000, 4000));
    // This quaternion is a half turn about the y axis, so the graphic shows its back to the
    // viewer.
    turned->QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    Raw(turned);
    auto* raycaster = Add<LudexEngine::UI::GraphicRaycaster>(canvas, "LudexEngine.UI.dll", "LudexEngine.UI",
        "GraphicRaycaster");
    WillRender();
    UI::CanvasManager::Get()->UpdateBatches();
    // Created after the batches were built, so it has no depth yet. It covers the point like the
    // others and must still be missing from the hits.
    RawImage* unseen = Raw(Rect("Unseen", canvas, Vector2f(4000, 4000)));
    ASSERT_EQ(-1, unseen->GetDepth()) << "added after the canvas drew";
    ASSERT_LT(back->GetDepth(), front->GetDepth());

    const LudexEngine::Vector2 point{300.0f, 200.0f};
    auto* results = HitsAt(raycaster, point);
    ASSERT_EQ(2, results->get_Count());
    // Front was added after Back and has the greater depth, so it is expected first.
    const LudexEngine::Object* expected[] = {front->get_gameObject(), back->get_gameObject()};
    for (int32_t i = 0; i < 2; ++i)
    {
        const LudexEngine::EventSystems::RaycastResult& hit = results->get_Item(i);
        EXPECT_EQ(expected[i], hit.gameObject) << i;
        EXPECT_FLOAT_EQ(float(i), hit.index) << i;
        EXPECT_EQ(0.0f, hit.distance) << i;
        EXPECT_EQ(4, hit.sortingOrder) << i;
    }
    EXPECT_EQ(4, raycaster->get_sortOrderPriority());

    // Only the turned graphic joins the two earlier hits. The one that is no raycast target and
    // the one not yet drawn stay out.
    raycaster->m_IgnoreReversedGraphics = false;
    EXPECT_EQ(3, HitsAt(raycaster, point)->get_Count()) << "the reversed graphic counts once reversed ones are kept";
}

// A 2D hit takes its sorting layer and order from a sprite renderer on the hit object; another renderer
// there gives none.
TEST_F(UiMaskingTest, TwoDHitsTakeTheirSortingKeysFromSpriteRenderersOnly)
{
    ScopedWideScreen screen;
    GameObject& view = CreateGameObject("View", "Transform", "Camera", nullptr);
    auto* raycaster = TwoDRaycasterOn(view);
    GameObject& box = CreateGameObject("Box", "Transform", "BoxCollider2D", "MeshRenderer", nullptr);
    // A value other than 0, so the check below would notice if the order were taken from the mesh
    // renderer.
    box.QueryComponent<MeshRenderer>()->SetSortingOrder(7);

    auto* results = ostrel::New<List<LudexEngine::EventSystems::RaycastResult>>();
    auto* pointer = ostrel::New<LudexEngine::EventSystems::PointerEventData>(
        static_cast<LudexEngine::EventSystems::EventSystem*>(nullptr));
    // The middle of the 800 x 600 screen, where the ray passes through the world origin and the
    // box at its default position.
    pointer->position = LudexEngine::Vector2{400.0f, 300.0f};
    raycaster->Raycast(pointer, results);
    ASSERT_EQ(1, results->get_Count());
    EXPECT_EQ(0, results->get_Item(0).sortingOrder);

    // The first box has to go before the second appears at the same place, or the cast would find
    // two colliders.
    DestroyObjectHighLevel(&box);
    GameObject& sprite = CreateGameObject("Sprite", "Transform", "BoxCollider2D", "SpriteRenderer", nullptr);
    sprite.QueryComponent<SpriteRenderer>()->SetSortingOrder(3);
    results->Clear();
    raycaster->Raycast(pointer, results);
    ASSERT_EQ(1, results->get_Count());
    EXPECT_EQ(3, results->get_Item(0).sortingOrder);

    DestroyObjectHighLevel(&sprite);
    DestroyObjectHighLevel(&view);
}

namespace
{
    class UiMaskingWithoutPhysics2DTest : public UiMaskingTest
    {
    protected:
        bool ListsPhysics2D() const override { return false; }
        // The cache is bound once per process: made again for this assembly list, and after it.
        void SetUp() override
        {
            UiMaskingTest::SetUp();
            // Dropped after the base set-up, so the next use builds the cache from the assembly
            // list without 2D physics.
            LudexEngine::UI::ReflectionMethodsCache::s_ReflectionMethodsCache = nullptr;
        }
        void TearDown() override
        {
            // Dropped again, so that later tests do not inherit a cache without the 2D queries.
            LudexEngine::UI::ReflectionMethodsCache::s_ReflectionMethodsCache = nullptr;
            UiMaskingTest::TearDown();
        }
    };
}

// Without the 2D physics assembly the query cache holds no 2D casts: a collider under the pointer is not
// reported, by the allocating cast nor by the one into a reused array.
TEST_F(UiMaskingWithoutPhysics2DTest, TwoDRaycastsReportNothingWithoutTheQueries)
{
    ScopedWideScreen screen;
    GameObject& view = CreateGameObject("View", "Transform", "Camera", nullptr);
    auto* raycaster = TwoDRaycasterOn(view);
    GameObject& box = CreateGameObject("Box", "Transform", "BoxCollider2D", nullptr);

    auto* results = ostrel::New<List<LudexEngine::EventSystems::RaycastResult>>();
    auto* pointer = ostrel::New<LudexEngine::EventSystems::PointerEventData>(
        static_cast<LudexEngine::EventSystems::EventSystem*>(nullptr));
    pointer->position = LudexEngine::Vector2{400.0f, 300.0f};
    // Messages from the set-up are thrown away, so those checked at the end come from the
    // raycasts.
    m_Log.Clear();
    // A limit of 0 takes the allocating cast and 2 the one into a reused array, so both paths run
    // without their queries.
    for (int32_t max : {0, 2})
    {
        raycaster->set_maxRayIntersections(max);
        raycaster->Raycast(pointer, results);
        EXPECT_EQ(0, results->get_Count()) << "max " << max;
    }
    // Missing queries must be passed over silently. Each logged message fails the test and is
    // shown in the failure.
    for (const std::string& message : m_Log.Messages())
        ADD_FAILURE() << message;

    DestroyObjectHighLevel(&box);
    DestroyObjectHighLevel(&view);
}

// Through a camera a rectangle is hit where the ray meets its world corners, also when a parent's uneven
// scale leans the rectangle's surface away from its own rotation: 100 x 50 turned 60 degrees about y under
// a parent stretched three times in x spans 75 units either side of the centre across the screen.
TEST_F(UiMaskingTest, ContainmentThroughACameraMeetsTheRectanglesWorldCorners)
{
    ScopedWideScreen screen;
    GameObject& view = CreateGameObject("View", "Transform", "Camera", nullptr);
    m_Objects.push_back(view.GetInstanceID());
    Camera& camera = *view.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    // This shows 200 units over 600 pixels, 3 pixels per unit, so the world point (50, 0) appears
    // at (550, 300).
    camera.SetOrthographicSize(100.0f);
    view.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, -200.0f));
    auto* managedCamera = reinterpret_cast<LudexEngine::Camera*>(Scripting::GetManagedWrapper(&camera));

    GameObject* stretch = Rect("Stretch", nullptr, Vector2f(10, 10));
    // Half the panel's width is 50. Turned by 60 degrees it reaches 50 x 0.5 = 25 along x, and the
    // parent stretches that to 75. The depth, about 43, is not stretched, so the surface really
    // leans 30 degrees and not the 60 of its own rotation.
    stretch->QueryComponent<Transform>()->SetLocalScale(Vector3f(3.0f, 1.0f, 1.0f));
    GameObject* panel = Rect("Panel", stretch, Vector2f(100, 50));
    panel->QueryComponent<Transform>()->SetLocalRotation(
        AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 60.0f * kDeg2Rad));
    LudexEngine::RectTransform* rect = ManagedRect(panel);
    const struct
    {
        float x, y;
        bool inside;
    } kPoints[] = {{5, 3, true}, {50, 0, true}, {-70, 20, true}, {80, 0, false}, {0, 30, false}};
    for (const auto& p : kPoints)
    {
        // An orthographic camera projects along its view direction, so the z of 0 does not matter:
        // the ray passes through the given x and y at whatever depth the panel has there.
        const Vector3f at = camera.WorldToScreenPoint(Vector3f(p.x, p.y, 0.0f));
        EXPECT_EQ(p.inside,
            LudexEngine::UIModule::RectTransformUtility::RectangleContainsScreenPoint(rect, {at.x, at.y},
                managedCamera))
            << p.x << ", " << p.y;
    }
    // A camera looking away from the rectangle sees nothing of it.
    view.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 200.0f));
    // The camera keeps its direction and now stands beyond the panel, which is behind it. The
    // point at z = 400 is in front and lands on the screen centre, where the panel would be hit if
    // the ray also counted backwards.
    const Vector3f centre = camera.WorldToScreenPoint(Vector3f(0.0f, 0.0f, 400.0f));
    EXPECT_FALSE(LudexEngine::UIModule::RectTransformUtility::RectangleContainsScreenPoint(rect, {centre.x, centre.y},
        managedCamera));
}
