// ludex-ui-probe-bundle DIR [--camera-canvas | --image-canvas | --controls-canvas | --mask-canvas | ...]: the game's
// bundle with an event system in the first scene (standalone module, input source), a camera stand-in carrying a
// 2D physics raycaster, and "Target", a 2D box collider at (2, 3) with a tap target script; and "Menu", an overlay
// canvas with a graphic raycaster and five button graphics: "Back" (300 x 300 at the centre), "Front" (200 x 200,
// 100 up and right, drawn over Back), "Ghost" (200 x 200, 100 down and left, over Back, no raycast target),
// "Flipped" (100 x 100, 100 down and right, over Back, turned away from the viewer) and "Once"
// (80 x 80, 100 up and left, over Back, turns itself off when clicked). The canvas's sorting order is 3.
// With --camera-canvas the first scene holds a screen-space camera canvas instead (AddUiCameraCanvasProbe),
// with --image-canvas an overlay canvas of images (AddUiImageCanvasProbe), with --controls-canvas an
// overlay canvas of buttons and a slider (AddUiControlsProbe), with --mask-canvas an overlay canvas of masked
// images (AddUiMaskCanvasProbe), with --ui-frame an overlay canvas of filled images, masked content and
// text in DejaVu Sans (AddUiFrameProbe), with --blocked-canvas camera canvases whose raycasters a 2D
// collider in front of them blocks or not (AddUiBlockedCanvasProbe), with --world-canvas a world-space canvas
// hit through its camera's rays (AddUiWorldCanvasProbe), with --input-fields an overlay canvas of
// two focused input fields, one showing its caret and one a selection (AddUiInputFieldProbe), with
// --navigation-grid an overlay canvas of a grid of buttons for keyboard navigation (AddUiNavigationProbe).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/DynamicFont.h"
#include "Tools/ContentBuilder/GameBundle.h"

namespace
{
    MonoScript& UiProbeScript(PlayerDataBuilder& b, int64_t localID, const char* className, const char* namespaze,
        const char* assembly)
    {
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", localID);
        script.Init(core::string(), core::string(className), core::string(namespaze), core::string(assembly));
        script.Rebuild();
        return script;
    }

    // One more script component on the object, placed at localID.
    void UiProbeAttach(PlayerDataBuilder& b, GameObject& go, MonoScript& script, int64_t localID)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
        behaviour->SetScript(&script);
        b.writer.Place(*behaviour, "level0", localID);
    }

    // "EventSystem": the event system with a standalone module and an input source; their scripts at
    // scriptID .. scriptID + 2, the object at objectID and the two added components at objectID + 5 and + 6.
    void UiProbeEventSystem(PlayerDataBuilder& b, int64_t scriptID, int64_t objectID)
    {
        const char* ui = "LudexEngine.UI.dll";
        const char* events = "LudexEngine.EventSystems";
        MonoScript& eventSystem = UiProbeScript(b, scriptID, "EventSystem", events, ui);
        MonoScript& module = UiProbeScript(b, scriptID + 1, "StandaloneInputModule", events, ui);
        MonoScript& input = UiProbeScript(b, scriptID + 2, "InputSource", events, ui);
        GameObject& system = b.Node("level0", objectID, "EventSystem", nullptr, "MonoBehaviour");
        static_cast<MonoBehaviour*>(system.GetComponentAtIndex(1))->SetScript(&eventSystem);
        UiProbeAttach(b, system, module, objectID + 5);
        UiProbeAttach(b, system, input, objectID + 6);
    }

    // A game object with a rect transform and a component, placed from localID on.
    GameObject& UiProbeRectNode(PlayerDataBuilder& b, int64_t localID, const char* name, GameObject* parent,
        const char* componentClass)
    {
        GameObject& go = CreateGameObject(name, "RectTransform", componentClass, nullptr);
        if (parent != nullptr)
            go.QueryTransform()->SetParent(parent->QueryTransform(), false);
        b.writer.Place(go, "level0", localID);
        b.writer.Place(*go.QueryTransform(), "level0", localID + 1);
        b.writer.Place(*go.GetComponentAtIndex(1), "level0", localID + 2);
        return go;
    }

    GameObject& UiProbeButton(PlayerDataBuilder& b, int64_t localID, const char* name, GameObject& canvas,
        MonoScript& script, Vector2f position, Vector2f size)
    {
        GameObject& go = UiProbeRectNode(b, localID, name, &canvas, "CanvasRenderer");
        auto* rect = go.QueryComponent<UI::RectTransform>();
        rect->SetAnchoredPosition(position);
        rect->SetSizeDelta(size);
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
        behaviour->SetScript(&script);
        b.writer.Place(*behaviour, "level0", localID + 3);
        return go;
    }

    void UiProbeLoadAssemblies(MonoManager& scripts)
    {
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        for (const char* assembly :
            {"LudexEngine.UIModule.dll", "LudexEngine.UI.dll", "LudexEngine.PhysicsModule.dll", "UiProbes.dll"})
        {
            names.push_back(core::string(assembly));
            types.push_back(0);
        }
        scripts.SetAssemblyList(names, types);
        // With the assemblies loaded the script components have their managed instances, so the
        // scene stores their fields.
        scripts.AwakeFromLoad(0);
        SetManagerInContext(kMonoManager, &scripts);
    }

    // The camera-canvas scene: "Canvas Camera", a perspective camera of its own at (0, 0, -10) that draws
    // only the UI layer over the game's camera and clears to dark blue, and "Stage", a screen-space
    // camera canvas 5 units before it with a graphic raycaster, holding "Square" (a probe button,
    // 80 x 80 at (-40, -30) from the centre), "Triangle" (a teal triangle given as a vertex stream,
    // 100 x 60 at (30, 30)) and "Bar" (a probe button, 160 x 16 at (0, -90), turned 20 degrees about z).
    void AddUiCameraCanvasProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const uint32_t uiLayer = 5;
        GameObject& view = b.Node("level0", 1400, "Canvas Camera", nullptr, "Camera");
        view.SetLayer(uiLayer);
        view.QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
        Camera& camera = *view.QueryComponent<Camera>();
        camera.SetOrthographic(false);
        camera.SetDepth(1.0f);
        camera.SetCullingMask(1u << uiLayer);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f));

        MonoScript& raycaster = UiProbeScript(b, 1403, "GraphicRaycaster", "LudexEngine.UI", "LudexEngine.UI.dll");
        MonoScript& button = UiProbeScript(b, 1404, "ProbeButton", "UiProbes", "UiProbes.dll");
        MonoScript& triangle = UiProbeScript(b, 1405, "ProbeStreamTriangle", "UiProbes", "UiProbes.dll");
        GameObject& stage = UiProbeRectNode(b, 1410, "Stage", nullptr, "Canvas");
        stage.SetLayer(uiLayer);
        UI::Canvas& canvas = *stage.QueryComponent<UI::Canvas>();
        canvas.SetRenderMode(UI::kRenderModeScreenSpaceCamera);
        canvas.SetCamera(&camera);
        canvas.SetPlaneDistance(5.0f);
        UiProbeAttach(b, stage, raycaster, 1414);
        GameObject& square = UiProbeButton(b, 1420, "Square", stage, button, Vector2f(-40.0f, -30.0f),
            Vector2f(80.0f, 80.0f));
        GameObject& shape = UiProbeButton(b, 1430, "Triangle", stage, triangle, Vector2f(30.0f, 30.0f),
            Vector2f(100.0f, 60.0f));
        GameObject& bar = UiProbeButton(b, 1440, "Bar", stage, button, Vector2f(0.0f, -90.0f), Vector2f(160.0f, 16.0f));
        bar.QueryTransform()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), kPI / 9.0f));
        for (GameObject* go : {&square, &shape, &bar})
            go->SetLayer(uiLayer);
    }

    // The image scene: "Gallery", an overlay canvas whose gallery script gives its images sprites drawn
    // at start: "Frame" (sliced, 200 x 60 at (0, 80)), "Icon" (simple, keeping its aspect, 48 x 64 at
    // (-80, 0), with an outline), "Meter" (filled radially from the bottom, 0.37, 64 x 64 at the centre),
    // "Bar" (filled from the left, 0.37, 160 x 16 at (0, -45), with a shadow) and "Stripes" (tiled with tiles cut at
    // the right and top, 80 x 40 at (70, -90)).
    void AddUiImageCanvasProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        MonoScript& image = UiProbeScript(b, 1500, "Image", "LudexEngine.UI", ui);
        MonoScript& outline = UiProbeScript(b, 1502, "Outline", "LudexEngine.UI", ui);
        MonoScript& shadow = UiProbeScript(b, 1503, "Shadow", "LudexEngine.UI", ui);
        MonoScript& gallery = UiProbeScript(b, 1504, "ProbeImageGallery", "UiProbes", "UiProbes.dll");
        GameObject& canvas = UiProbeRectNode(b, 1510, "Gallery", nullptr, "Canvas");
        canvas.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        UiProbeAttach(b, canvas, gallery, 1514);
        UiProbeButton(b, 1520, "Frame", canvas, image, Vector2f(0.0f, 80.0f), Vector2f(200.0f, 60.0f));
        GameObject& icon = UiProbeButton(b, 1530, "Icon", canvas, image, Vector2f(-80.0f, 0.0f),
            Vector2f(48.0f, 64.0f));
        UiProbeAttach(b, icon, outline, 1534);
        UiProbeButton(b, 1540, "Meter", canvas, image, Vector2f(0.0f, 0.0f), Vector2f(64.0f, 64.0f));
        GameObject& bar = UiProbeButton(b, 1550, "Bar", canvas, image, Vector2f(0.0f, -45.0f), Vector2f(160.0f, 16.0f));
        UiProbeAttach(b, bar, shadow, 1554);
        UiProbeButton(b, 1560, "Stripes", canvas, image, Vector2f(70.0f, -90.0f), Vector2f(80.0f, 40.0f));
    }

    // The controls scene: an event system (standalone module, input source) and "Controls", an overlay
    // canvas with a graphic raycaster and the controls script, holding the buttons "Play" (200 x 100 at the
    // centre) and "Locked" (200 x 60 at (0, 150)), each an image with a button, and the slider "Volume"
    // (300 x 20 at (0, -200), an image with a slider) whose "Handle Area" stretches over it and holds
    // "Handle" (an image 20 wide).
    void AddUiControlsProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        MonoScript& raycaster = UiProbeScript(b, 1603, "GraphicRaycaster", "LudexEngine.UI", ui);
        MonoScript& image = UiProbeScript(b, 1604, "Image", "LudexEngine.UI", ui);
        MonoScript& button = UiProbeScript(b, 1605, "Button", "LudexEngine.UI", ui);
        MonoScript& slider = UiProbeScript(b, 1606, "Slider", "LudexEngine.UI", ui);
        MonoScript& controls = UiProbeScript(b, 1607, "ProbeControls", "UiProbes", "UiProbes.dll");

        UiProbeEventSystem(b, 1600, 1610);

        GameObject& canvas = UiProbeRectNode(b, 1620, "Controls", nullptr, "Canvas");
        canvas.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        UiProbeAttach(b, canvas, raycaster, 1624);
        UiProbeAttach(b, canvas, controls, 1625);
        GameObject& play = UiProbeButton(b, 1630, "Play", canvas, image, Vector2f(0.0f, 0.0f),
            Vector2f(200.0f, 100.0f));
        UiProbeAttach(b, play, button, 1634);
        GameObject& locked = UiProbeButton(b, 1640, "Locked", canvas, image, Vector2f(0.0f, 150.0f),
            Vector2f(200.0f, 60.0f));
        UiProbeAttach(b, locked, button, 1644);
        GameObject& volume = UiProbeButton(b, 1650, "Volume", canvas, image, Vector2f(0.0f, -200.0f),
            Vector2f(300.0f, 20.0f));
        UiProbeAttach(b, volume, slider, 1654);
        GameObject& area = UiProbeRectNode(b, 1660, "Handle Area", &volume, "CanvasRenderer");
        auto* areaRect = area.QueryComponent<UI::RectTransform>();
        areaRect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        areaRect->SetAnchorMax(Vector2f(1.0f, 1.0f));
        areaRect->SetSizeDelta(Vector2f(0.0f, 0.0f));
        UiProbeButton(b, 1670, "Handle", area, image, Vector2f(0.0f, 0.0f), Vector2f(20.0f, 0.0f));
    }

    // The navigation scene: an event system (standalone module, input source) and "Grid", an overlay canvas
    // with the navigation script, holding nine buttons 100 x 60 in rows "A" (top) to "C" 100 apart and
    // columns "1" to "3" 150 apart, "B2" at the centre, each an image with a button.
    void AddUiNavigationProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        MonoScript& image = UiProbeScript(b, 1703, "Image", "LudexEngine.UI", ui);
        MonoScript& button = UiProbeScript(b, 1704, "Button", "LudexEngine.UI", ui);
        MonoScript& navigation = UiProbeScript(b, 1705, "ProbeNavigation", "UiProbes", "UiProbes.dll");

        UiProbeEventSystem(b, 1700, 1710);

        GameObject& canvas = UiProbeRectNode(b, 1720, "Grid", nullptr, "Canvas");
        canvas.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        UiProbeAttach(b, canvas, navigation, 1725);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const char name[3] = {char('A' + row), char('1' + column), 0};
                const int64_t id = 1730 + (row * 3 + column) * 10;
                GameObject& go = UiProbeButton(b, id, name, canvas, image,
                    Vector2f(float(column - 1) * 150.0f, float(1 - row) * 100.0f), Vector2f(100.0f, 60.0f));
                UiProbeAttach(b, go, button, id + 4);
            }
    }

    // The mask scene: "Masks", an overlay canvas holding "Window" (a dark blue image, 100 x 60 at (-60, 50),
    // with a stencil mask) whose child "Spill" (an orange image, 160 x 30) reaches past it on both sides, and
    // "Viewport" (a rect mask, 100 x 60 at (60, 50)) whose child "Flow" (a teal image, 160 x 30) does the same.
    void AddUiMaskCanvasProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        MonoScript& image = UiProbeScript(b, 1610, "Image", "LudexEngine.UI", ui);
        MonoScript& mask = UiProbeScript(b, 1611, "Mask", "LudexEngine.UI", ui);
        MonoScript& rectMask = UiProbeScript(b, 1612, "RectMask2D", "LudexEngine.UI", ui);
        GameObject& canvas = UiProbeRectNode(b, 1620, "Masks", nullptr, "Canvas");
        canvas.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        auto colour = [](GameObject& go, float r, float g, float bl) {
            auto* behaviour = go.QueryComponent<MonoBehaviour>();
            auto* graphic = reinterpret_cast<LudexEngine::UI::Graphic*>(behaviour->GetInstance());
            graphic->m_Color = LudexEngine::Color{r / 255.0f, g / 255.0f, bl / 255.0f, 1.0f};
        };
        GameObject& window = UiProbeButton(b, 1630, "Window", canvas, image, Vector2f(-60.0f, 50.0f),
            Vector2f(100.0f, 60.0f));
        colour(window, 40.0f, 60.0f, 140.0f);
        UiProbeAttach(b, window, mask, 1634);
        GameObject& spill = UiProbeButton(b, 1640, "Spill", window, image, Vector2f(0.0f, 0.0f),
            Vector2f(160.0f, 30.0f));
        colour(spill, 240.0f, 140.0f, 40.0f);
        GameObject& viewport = UiProbeRectNode(b, 1650, "Viewport", &canvas, "CanvasRenderer");
        viewport.QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(60.0f, 50.0f));
        viewport.QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(100.0f, 60.0f));
        UiProbeAttach(b, viewport, rectMask, 1653);
        GameObject& flow = UiProbeButton(b, 1660, "Flow", viewport, image, Vector2f(0.0f, 0.0f),
            Vector2f(160.0f, 30.0f));
        colour(flow, 30.0f, 170.0f, 160.0f);
    }

    // The frame scene: "Frame", an overlay canvas whose frame script gives its images a sprite at start,
    // holding "Meter" (filled radially, 0.37, 64 x 64 at (-70, 60)), "Window" (a dark blue stencil mask,
    // 100 x 40 at (50, 60)) whose orange child "Spill" (150 x 16) reaches past it, "Title" (white text
    // "Ludex 37%", size 28, centred in 240 x 40 at (0, 5), with a shadow 2 down and right), "Bar" (filled
    // from the left, 0.37, 200 x 14 at (0, -35)), "Fit" (a long line sized by best fit, 40 down to 4, into
    // 180 x 20 at (0, -65), wrapped) and "Viewport" (a rect mask, 120 x 30 at (0, -100)) whose text
    // "Ticker" (one line overflowing its 240 width) is cut at the mask's edges.
    void AddUiFrameProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        MonoScript& image = UiProbeScript(b, 1700, "Image", "LudexEngine.UI", ui);
        MonoScript& mask = UiProbeScript(b, 1701, "Mask", "LudexEngine.UI", ui);
        MonoScript& rectMask = UiProbeScript(b, 1702, "RectMask2D", "LudexEngine.UI", ui);
        MonoScript& text = UiProbeScript(b, 1703, "Text", "LudexEngine.UI", ui);
        MonoScript& shadow = UiProbeScript(b, 1704, "Shadow", "LudexEngine.UI", ui);
        MonoScript& frame = UiProbeScript(b, 1705, "ProbeUiFrame", "UiProbes", "UiProbes.dll");
        TextRendering::Font* font = MakeDynamicFont(b, "sharedassets0.assets", DynamicFontIDs{1706, 1707, 1708},
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans");
        GameObject& canvas = UiProbeRectNode(b, 1710, "Frame", nullptr, "Canvas");
        canvas.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        UiProbeAttach(b, canvas, frame, 1714);
        auto graphicOf = [](GameObject& go) {
            return reinterpret_cast<LudexEngine::UI::Graphic*>(go.QueryComponent<MonoBehaviour>()->GetInstance());
        };
        auto colour = [&](GameObject& go, float r, float g, float bl) {
            graphicOf(go)->m_Color = LudexEngine::Color{r / 255.0f, g / 255.0f, bl / 255.0f, 1.0f};
        };
        // Texts are set up here, so their settings go through the scene's stored fields. Their objects are
        // stored inactive (an enabled text would make its native generators here, which nothing frees in
        // this tool) and the frame script turns them on at start.
        auto textNode = [&](int64_t localID, const char* name, GameObject& parent, Vector2f position, Vector2f size)
            -> GameObject& {
            GameObject& go = UiProbeRectNode(b, localID, name, &parent, "CanvasRenderer");
            go.SetActive(false);
            go.QueryComponent<UI::RectTransform>()->SetAnchoredPosition(position);
            go.QueryComponent<UI::RectTransform>()->SetSizeDelta(size);
            UiProbeAttach(b, go, text, localID + 3);
            return go;
        };
        auto label = [&](GameObject& go, const char* string, int32_t size) {
            auto* t = reinterpret_cast<LudexEngine::UI::Text*>(graphicOf(go));
            t->m_Text = ostrel::NewString(string);
            if (font != nullptr)
                t->m_FontData->m_Font = reinterpret_cast<LudexEngine::UI::Font*>(Scripting::GetManagedWrapper(font));
            t->m_FontData->m_FontSize = size;
            t->m_FontData->m_Alignment = 4;  // middle centre
            return t;
        };
        UiProbeButton(b, 1720, "Meter", canvas, image, Vector2f(-70.0f, 60.0f), Vector2f(64.0f, 64.0f));
        GameObject& window = UiProbeButton(b, 1730, "Window", canvas, image, Vector2f(50.0f, 60.0f),
            Vector2f(100.0f, 40.0f));
        colour(window, 40.0f, 60.0f, 140.0f);
        UiProbeAttach(b, window, mask, 1734);
        GameObject& spill = UiProbeButton(b, 1740, "Spill", window, image, Vector2f(0.0f, 0.0f),
            Vector2f(150.0f, 16.0f));
        colour(spill, 240.0f, 140.0f, 40.0f);
        GameObject& title = textNode(1750, "Title", canvas, Vector2f(0.0f, 5.0f), Vector2f(240.0f, 40.0f));
        label(title, "Ludex 37%", 28);
        UiProbeAttach(b, title, shadow, 1754);
        auto* titleShadow = reinterpret_cast<LudexEngine::UI::Shadow*>(
            static_cast<MonoBehaviour*>(title.GetComponentAtIndex(3))->GetInstance());
        titleShadow->m_EffectDistance = LudexEngine::Vector2{2.0f, -2.0f};
        titleShadow->m_EffectColor = LudexEngine::Color{0.0f, 0.0f, 0.0f, 0.8f};
        UiProbeButton(b, 1760, "Bar", canvas, image, Vector2f(0.0f, -35.0f), Vector2f(200.0f, 14.0f));
        GameObject& fit = textNode(1770, "Fit", canvas, Vector2f(0.0f, -65.0f), Vector2f(180.0f, 20.0f));
        LudexEngine::UI::Text* fitText = label(fit, "Best fit shrinks this long line to its box", 40);
        fitText->m_FontData->m_BestFit = true;
        fitText->m_FontData->m_MinSize = 4;
        fitText->m_FontData->m_MaxSize = 40;
        colour(fit, 250.0f, 230.0f, 120.0f);
        GameObject& viewport = UiProbeRectNode(b, 1780, "Viewport", &canvas, "CanvasRenderer");
        viewport.QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(0.0f, -100.0f));
        viewport.QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(120.0f, 30.0f));
        UiProbeAttach(b, viewport, rectMask, 1783);
        GameObject& ticker = textNode(1790, "Ticker", viewport, Vector2f(0.0f, 0.0f), Vector2f(240.0f, 30.0f));
        label(ticker, "WWWW cut by its rect mask WWWW", 18)->m_FontData->m_HorizontalOverflow = 1;  // overflow
        colour(ticker, 30.0f, 170.0f, 160.0f);
    }

    // The input-field scene: "Fields", an overlay canvas whose script focuses its two fields at start,
    // "Caret" (220 x 40 at (0, 40)) and "Selection" (220 x 40 at (0, -40)), each with a stored-inactive
    // label "Text" (DejaVu Sans 24, middle left, white) of its size.
    void AddUiInputFieldProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        MonoScript& field = UiProbeScript(b, 1900, "InputField", "LudexEngine.UI", ui);
        MonoScript& text = UiProbeScript(b, 1901, "Text", "LudexEngine.UI", ui);
        MonoScript& probe = UiProbeScript(b, 1902, "ProbeInputFields", "UiProbes", "UiProbes.dll");
        TextRendering::Font* font = MakeDynamicFont(b, "sharedassets0.assets", DynamicFontIDs{1903, 1904, 1905},
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans");
        GameObject& canvas = UiProbeRectNode(b, 1910, "Fields", nullptr, "Canvas");
        canvas.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        UiProbeAttach(b, canvas, probe, 1914);
        const struct
        {
            int64_t localID;
            const char* name;
            float y;
        } kFields[] = {{1920, "Caret", 40.0f}, {1940, "Selection", -40.0f}};
        for (const auto& f : kFields)
        {
            GameObject& go = UiProbeRectNode(b, f.localID, f.name, &canvas, "CanvasRenderer");
            go.QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(0.0f, f.y));
            go.QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(220.0f, 40.0f));
            UiProbeAttach(b, go, field, f.localID + 3);
            GameObject& label = UiProbeRectNode(b, f.localID + 10, "Text", &go, "CanvasRenderer");
            label.SetActive(false);
            label.QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(220.0f, 40.0f));
            UiProbeAttach(b, label, text, f.localID + 13);
            auto* t = reinterpret_cast<LudexEngine::UI::Text*>(
                static_cast<MonoBehaviour*>(label.GetComponentAtIndex(2))->GetInstance());
            if (font != nullptr)
                t->m_FontData->m_Font = reinterpret_cast<LudexEngine::UI::Font*>(Scripting::GetManagedWrapper(font));
            t->m_FontData->m_FontSize = 24;
            t->m_FontData->m_Alignment = 3;  // middle left
            t->m_FontData->m_RichText = false;
            t->m_Color = LudexEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
        }
    }

    // The blocking scene: an event system (standalone module, input source), "Canvas Camera" (a perspective
    // camera of its own at (0, 0, -10) drawing only the UI layer) and three screen-space camera canvases 5
    // units before it, each with a graphic raycaster and probe buttons of 60 x 50: "Shield" (blocking by 2D
    // colliders of every layer) with "Covered" at (-60, 60) and "Open" at (60, 60), "Sieve" (blocking by 2D
    // colliders of every layer but 8) with "Passed" at (-60, -10), and "Bare" (no blocking) with "Unguarded"
    // at (-60, -80). "Wall", a 2D box collider on layer 8, 3 units before the camera, covers the left half
    // of the view, so it lies in front of every left-hand button. "Armour" (blocking by 3D colliders) holds
    // "Hidden" at (60, -80) behind "Block", a 3D box collider on the UI layer 3 units before the camera that
    // covers the lower right of the view and carries a tap target; the camera's physics raycaster (at most two
    // hits) finds it.
    void AddUiBlockedCanvasProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        b.Make<PhysicsManager>("globalgamemanagers", kPhysicsManager + 1).Reset();
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        const char* events = "LudexEngine.EventSystems";
        const uint32_t uiLayer = 5;
        MonoScript& raycaster = UiProbeScript(b, 1803, "GraphicRaycaster", "LudexEngine.UI", ui);
        MonoScript& button = UiProbeScript(b, 1804, "ProbeButton", "UiProbes", "UiProbes.dll");
        UiProbeEventSystem(b, 1800, 1810);

        GameObject& view = b.Node("level0", 1820, "Canvas Camera", nullptr, "Camera");
        view.SetLayer(uiLayer);
        view.QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
        Camera& camera = *view.QueryComponent<Camera>();
        camera.SetOrthographic(false);
        camera.SetDepth(1.0f);
        camera.SetCullingMask(1u << uiLayer);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f));
        // At most two hits, into the raycaster's own array.
        UiProbeAttach(b, view, UiProbeScript(b, 1805, "PhysicsRaycaster", events, ui), 1825);
        reinterpret_cast<LudexEngine::EventSystems::PhysicsRaycaster*>(
            static_cast<MonoBehaviour*>(view.GetComponentAtIndex(2))->GetInstance())
            ->m_MaxRayIntersections = 2;

        GameObject& block = b.Node("level0", 1835, "Block", nullptr, "BoxCollider");
        block.SetLayer(uiLayer);
        block.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.8f, -0.9f, -7.0f));
        block.QueryComponent<BoxCollider>()->SetSize(Vector3f(1.2f, 1.0f, 0.2f));
        UiProbeAttach(b, block, UiProbeScript(b, 1806, "TapTarget", "UiProbes", "UiProbes.dll"), 1838);

        GameObject& wall = b.Node("level0", 1830, "Wall", nullptr, "BoxCollider2D");
        wall.SetLayer(8);
        wall.QueryComponent<Transform>()->SetLocalPosition(Vector3f(-0.8f, 0.0f, -7.0f));
        wall.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(1.2f, 4.0f));

        const struct
        {
            const char* canvas;
            LudexEngine::UI::BlockingObjects blocking;
            int32_t mask;
            std::vector<std::pair<const char*, Vector2f>> buttons;
        } kCanvases[] = {
            {"Shield", LudexEngine::UI::BlockingObjects::TwoD, -1,
                {{"Covered", Vector2f(-60.0f, 60.0f)}, {"Open", Vector2f(60.0f, 60.0f)}}},
            {"Sieve", LudexEngine::UI::BlockingObjects::TwoD, ~(1 << 8), {{"Passed", Vector2f(-60.0f, -10.0f)}}},
            {"Bare", LudexEngine::UI::BlockingObjects::None, -1, {{"Unguarded", Vector2f(-60.0f, -80.0f)}}},
            {"Armour", LudexEngine::UI::BlockingObjects::ThreeD, -1, {{"Hidden", Vector2f(60.0f, -80.0f)}}},
        };
        int64_t localID = 1840;
        for (const auto& setup : kCanvases)
        {
            GameObject& stage = UiProbeRectNode(b, localID, setup.canvas, nullptr, "Canvas");
            stage.SetLayer(uiLayer);
            UI::Canvas& canvas = *stage.QueryComponent<UI::Canvas>();
            canvas.SetRenderMode(UI::kRenderModeScreenSpaceCamera);
            canvas.SetCamera(&camera);
            canvas.SetPlaneDistance(5.0f);
            UiProbeAttach(b, stage, raycaster, localID + 4);
            auto* caster = reinterpret_cast<LudexEngine::UI::GraphicRaycaster*>(
                static_cast<MonoBehaviour*>(stage.GetComponentAtIndex(2))->GetInstance());
            caster->m_BlockingObjects = setup.blocking;
            caster->m_BlockingMask = setup.mask;
            localID += 10;
            for (const auto& [name, position] : setup.buttons)
            {
                UiProbeButton(b, localID, name, stage, button, position, Vector2f(60.0f, 50.0f)).SetLayer(uiLayer);
                localID += 10;
            }
        }
    }

    // The world-space scene: an event system (standalone module, input source), "World Camera" (a perspective
    // camera at (0, 0, -10)) and "Board", a world-space canvas of 200 x 200 at the origin scaled by 0.01, whose
    // event camera it is, with a graphic raycaster and two probe buttons: "Centre" (100 x 100 at the centre) and
    // "Corner" (40 x 40, 80 up and right).
    void AddUiWorldCanvasProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        MonoScript& raycaster = UiProbeScript(b, 1903, "GraphicRaycaster", "LudexEngine.UI", ui);
        MonoScript& button = UiProbeScript(b, 1904, "ProbeButton", "UiProbes", "UiProbes.dll");
        UiProbeEventSystem(b, 1900, 1910);

        GameObject& view = b.Node("level0", 1920, "World Camera", nullptr, "Camera");
        view.QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
        Camera& camera = *view.QueryComponent<Camera>();
        camera.SetOrthographic(false);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f));

        GameObject& board = UiProbeRectNode(b, 1930, "Board", nullptr, "Canvas");
        UI::Canvas& canvas = *board.QueryComponent<UI::Canvas>();
        canvas.SetRenderMode(UI::kRenderModeWorldSpace);
        canvas.SetCamera(&camera);
        board.QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(200.0f, 200.0f));
        board.QueryTransform()->SetLocalScale(Vector3f(0.01f, 0.01f, 0.01f));
        UiProbeAttach(b, board, raycaster, 1934);
        UiProbeButton(b, 1940, "Centre", board, button, Vector2f(0.0f, 0.0f), Vector2f(100.0f, 100.0f));
        UiProbeButton(b, 1950, "Corner", board, button, Vector2f(80.0f, 80.0f), Vector2f(40.0f, 40.0f));
    }

    void AddUiProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UiProbeLoadAssemblies(scripts);
        const char* ui = "LudexEngine.UI.dll";
        const char* events = "LudexEngine.EventSystems";
        MonoScript& eventSystem = UiProbeScript(b, 1200, "EventSystem", events, ui);
        MonoScript& module = UiProbeScript(b, 1201, "StandaloneInputModule", events, ui);
        MonoScript& input = UiProbeScript(b, 1202, "InputSource", events, ui);
        MonoScript& raycaster = UiProbeScript(b, 1203, "Physics2DRaycaster", events, ui);
        MonoScript& camera = UiProbeScript(b, 1204, "CameraStandIn", "UiProbes", "UiProbes.dll");
        MonoScript& target = UiProbeScript(b, 1205, "TapTarget", "UiProbes", "UiProbes.dll");

        GameObject& system = b.Node("level0", 1200, "EventSystem", nullptr, "MonoBehaviour");
        static_cast<MonoBehaviour*>(system.GetComponentAtIndex(1))->SetScript(&eventSystem);
        UiProbeAttach(b, system, module, 1210);
        UiProbeAttach(b, system, input, 1211);

        GameObject& view = b.Node("level0", 1220, "Camera", nullptr, "MonoBehaviour");
        static_cast<MonoBehaviour*>(view.GetComponentAtIndex(1))->SetScript(&camera);
        UiProbeAttach(b, view, raycaster, 1230);

        GameObject& box = b.Node("level0", 1240, "Target", nullptr, "BoxCollider2D");
        box.QueryComponent<Transform>()->SetLocalPosition(Vector3f(2.0f, 3.0f, 0.0f));
        box.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(1.0f, 1.0f));
        UiProbeAttach(b, box, target, 1250);

        MonoScript& graphicRaycaster = UiProbeScript(b, 1206, "GraphicRaycaster", "LudexEngine.UI", ui);
        MonoScript& button = UiProbeScript(b, 1207, "ProbeButton", "UiProbes", "UiProbes.dll");
        MonoScript& decal = UiProbeScript(b, 1208, "ProbeDecal", "UiProbes", "UiProbes.dll");
        MonoScript& once = UiProbeScript(b, 1209, "ProbeOnceButton", "UiProbes", "UiProbes.dll");
        GameObject& menu = UiProbeRectNode(b, 1260, "Menu", nullptr, "Canvas");
        menu.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        menu.QueryComponent<UI::Canvas>()->SetSortingOrder(3);
        UiProbeAttach(b, menu, graphicRaycaster, 1264);
        UiProbeButton(b, 1270, "Back", menu, button, Vector2f(0.0f, 0.0f), Vector2f(300.0f, 300.0f));
        UiProbeButton(b, 1280, "Front", menu, button, Vector2f(100.0f, 100.0f), Vector2f(200.0f, 200.0f));
        UiProbeButton(b, 1290, "Ghost", menu, decal, Vector2f(-100.0f, -100.0f), Vector2f(200.0f, 200.0f));
        GameObject& flipped = UiProbeButton(b, 1300, "Flipped", menu, button, Vector2f(100.0f, -100.0f),
            Vector2f(100.0f, 100.0f));
        flipped.QueryTransform()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), kPI));
        UiProbeButton(b, 1310, "Once", menu, once, Vector2f(-100.0f, 100.0f), Vector2f(80.0f, 80.0f));
    }
}

int main(int argc, char** argv)
{
    // The scenes a flag puts in place of the default one.
    const struct
    {
        const char* flag;
        GameBundle::Extras extras;
    } kScenes[] = {
        {"--camera-canvas", &AddUiCameraCanvasProbe},
        {"--image-canvas", &AddUiImageCanvasProbe},
        {"--controls-canvas", &AddUiControlsProbe},
        {"--mask-canvas", &AddUiMaskCanvasProbe},
        {"--ui-frame", &AddUiFrameProbe},
        {"--blocked-canvas", &AddUiBlockedCanvasProbe},
        {"--world-canvas", &AddUiWorldCanvasProbe},
        {"--input-fields", &AddUiInputFieldProbe},
        {"--navigation-grid", &AddUiNavigationProbe},
    };
    GameBundle::Extras extras = argc == 2 ? &AddUiProbe : nullptr;
    for (const auto& scene : kScenes)
        if (argc == 3 && std::strcmp(argv[2], scene.flag) == 0)
            extras = scene.extras;
    if (extras == nullptr)
    {
        std::string usage = "usage: ludex-ui-probe-bundle DIR [";
        for (const auto& scene : kScenes)
            usage += std::string(&scene == kScenes ? "" : " | ") + scene.flag;
        std::fprintf(stderr, "%s]\n", usage.c_str());
        return 1;
    }
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
    const char* runtimeArguments[] = {""};
    if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, runtimeArguments))
    {
        std::fputs("ludex-ui-probe-bundle: the managed runtime did not start\n", stderr);
        return 1;
    }
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, extras))
    {
        std::fprintf(stderr, "ludex-ui-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
