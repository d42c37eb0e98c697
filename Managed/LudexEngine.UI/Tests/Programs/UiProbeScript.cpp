// The scripts of the UI test player: a tap target that logs the press, click and drag events it handles, a button
// graphic on an overlay canvas whose click is logged and counted in the preferences, and a camera
// stand-in (cameras are not built yet) that maps screen pixels to the world one hundredth of a
// unit each, looking down +z, through the camera calls the physics raycasters make.
#include <cstdio>
#include <cstring>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiInputField.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace UiProbes
{
    using namespace LudexEngine::EventSystems;

    // Supplies the scripts that the UI test scenes run and that report what happened through log
    // lines. Setup happens once in the Start, Awake or constructor methods, which find their
    // objects by child name, so the scenes must hold children with exactly those names. After
    // that, pointer handlers and LateUpdate methods turn events and state into formatted text for
    // the log. The gallery and frame scripts share one pixel function, while the control and
    // navigation scripts share one child lookup. The tables at the end give the runtime the base
    // class, interfaces, fields and methods of each script, so a change to a struct has to be
    // matched there.
    struct TapTarget : LudexEngine::MonoBehaviour
    {
        // Formats one line for all six handlers, so their output differs only in the verb.
        // Positions are rounded to whole pixels, so 10.4 prints as 10, and snprintf cuts a line
        // that would pass 127 characters.
        void Report(const char* what, PointerEventData* data)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "tap target %s at (%.0f, %.0f) count %d", what, double(data->position.x),
                double(data->position.y), data->clickCount);
            LudexEngine::Debug::Log(ostrel::NewString(text));
        }
        void OnPointerDown(PointerEventData* data) { Report("down", data); }
        void OnPointerUp(PointerEventData* data) { Report("up", data); }
        void OnPointerClick(PointerEventData* data) { Report("clicked", data); }
        void OnBeginDrag(PointerEventData* data) { Report("began a drag", data); }
        void OnDrag(PointerEventData* data) { Report("dragged", data); }
        void OnEndDrag(PointerEventData* data) { Report("ended a drag", data); }
    };

    // A graphic that draws its rectangle in one colour (the graphic's own quad) and counts its
    // clicks under the preference key "ui probe clicks <name>".
    struct ProbeButton : LudexEngine::UI::Graphic
    {
        // The base constructor runs first, so the orange set here is the colour that remains.
        void _ctor()
        {
            LudexEngine::UI::Graphic::_ctor();
            m_Color = LudexEngine::Color{200.0f / 255.0f, 120.0f / 255.0f, 40.0f / 255.0f, 1.0f};
        }
        void OnPointerClick(PointerEventData* data);
    };

    // A button that turns itself off when clicked.
    struct ProbeOnceButton : ProbeButton
    {
        // Goes through the ProbeButton constructor so that this button gets the same colour setup.
        void _ctor() { ProbeButton::_ctor(); }
        void OnPointerClick(PointerEventData* data);
    };

    // A button drawn as decoration: not a raycast target, so taps pass through it.
    struct ProbeDecal : ProbeButton
    {
        // The flag is cleared after the base constructors have run, so nothing they assign can
        // turn it back on. Colour and click handler stay those of ProbeButton.
        void _ctor()
        {
            ProbeButton::_ctor();
            m_RaycastTarget = false;
        }
    };

    // A graphic drawn as one teal triangle (bottom corners, top middle of its rectangle), given to the
    // vertex helper as a triangle stream of UI vertex records.
    struct ProbeStreamTriangle : LudexEngine::UI::Graphic
    {
        void _ctor() { LudexEngine::UI::Graphic::_ctor(); }
        void OnPopulateMeshImpl(LudexEngine::UI::VertexHelper* vh);
    };

    // Draws a 48 x 16 texture at start (a framed gradient, stripes and a disc, 16 x 16 each), makes
    // sprites of it and gives them to the images below its object, by name.
    struct ProbeImageGallery : LudexEngine::MonoBehaviour
    {
        void Start();
    };

    // The frame scene's script: at start it draws the 16 x 16 framed gradient of the gallery, fills
    // "Meter" radially and "Bar" from the left with it, both at 0.37, and turns the stored-inactive texts on.
    struct ProbeUiFrame : LudexEngine::MonoBehaviour
    {
        void Start();
    };

    // The controls scene's script: at start it stops scaled time, gives "Play" its colours (pressed dark
    // blue, selected orange, fade 0.1 s) and listens to "Play", "Locked" (not interactable) and the
    // slider "Volume" (whose handle it assigns); each frame it logs Play's tint and the frame's unscaled
    // time step.
    struct ProbeControls : LudexEngine::MonoBehaviour
    {
        // Set by Start and read in every LateUpdate without a null check, so "Play" must exist and
        // carry a Button before the first frame ends.
        ostrel::Ref<LudexEngine::UI::Button> play;

        void Start();
        void LateUpdate();
        void PlayClicked() { LudexEngine::Debug::Log(ostrel::NewString("ui control Play clicked")); }
        void LockedClicked() { LudexEngine::Debug::Log(ostrel::NewString("ui control Locked clicked")); }
        void VolumeMoved(float value);
    };

    // The navigation scene's script: at start B1 takes no part in navigation, C2 names A3 as its left
    // neighbour, and B2 is selected; each frame whose selection differs from the last logs
    // "ui selected NAME".
    struct ProbeNavigation : LudexEngine::MonoBehaviour
    {
        // The selection logged last. It begins as null, so a scene that starts with nothing
        // selected logs nothing until the first real selection.
        ostrel::Ref<LudexEngine::GameObject> lastSelected;

        void Start();
        void LateUpdate();
    };

    // The input-field scene's script: at start it turns the labels on and focuses both fields for editing in
    // place: "Caret" reads "Caret" with a red caret 3 wide after it, "Selection" reads "Selection" with "elec"
    // selected.
    struct ProbeInputFields : LudexEngine::MonoBehaviour
    {
        void Start();
    };

    // The replacement functions ignore the camera they are handed and answer with fixed values, so
    // one instance in the scene is enough.
    struct CameraStandIn : LudexEngine::MonoBehaviour
    {
        static inline ostrel::Ref<CameraStandIn> s_Main;

        void Awake();
    };

    // The order matters within each pass: the label is attached and the text set before the caret
    // or selection is placed, because the positions index into that text. The label is refreshed
    // last, when everything it shows is settled.
    void ProbeInputFields::Start()
    {
        using namespace LudexEngine;
        Transform* root = get_transform();
        // Each name serves twice, as the child to find and as the text to put in the field.
        for (const char* name : {"Caret", "Selection"})
        {
            Transform* fieldTransform = root->Find(ostrel::NewString(name));
            auto* field = fieldTransform->GetComponent<UI::InputField>();
            GameObject* label = fieldTransform->Find(ostrel::NewString("Text"))->get_gameObject();
            label->SetActive(true);
            field->set_textComponent(label->GetComponent<UI::Text>());
            field->set_shouldHideMobileInput(true);
            field->set_caretBlinkRate(0.0f);
            field->set_caretWidth(3);
            field->set_customCaretColor(true);
            field->set_caretColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
            field->set_text(ostrel::NewString(name));
            // Focused as an in-place editor would be, so no keyboard takes the text over.
            field->m_TouchKeyboardAllowsInPlaceEditing = true;
            field->m_AllowInput = true;
            // Compares the characters, since equal literals need not share an address.
            if (std::strcmp(name, "Caret") == 0)
                field->MoveTextEnd(false);
            else
            {
                // Positions lie between characters: in "Selection", 1 is after the "S" and 5 is
                // after the "c", which leaves "elec" between anchor and focus.
                field->set_selectionAnchorPosition(1);
                field->set_selectionFocusPosition(5);
            }
            field->SetCaretVisible();
            field->UpdateLabel();
        }
    }

    namespace
    {
        // Filled through a pointer by StandInPixelRect, so the order and type of the four floats
        // are part of the agreement with the caller.
        struct StandInRect
        {
            float x, y, width, height;
        };
        // Written through a pointer in the same way: the origin comes first, then the direction,
        // three floats each.
        struct StandInRay
        {
            LudexEngine::Vector3 origin, direction;
        };

        LudexEngine::Object* StandInMain()
        {
            return CameraStandIn::s_Main.Get();
        }
        float StandInDepth(LudexEngine::Object*)
        {
            return 0.0f;
        }
        // All 32 bits of -1 are set, so the mask includes every layer.
        int32_t StandInCullingMask(LudexEngine::Object*)
        {
            return -1;
        }
        float StandInNear(LudexEngine::Object*)
        {
            return 0.0f;
        }
        // Rays start at z = -10, so a far distance of 20 reaches z = 10 and leaves the plane z = 0
        // halfway along.
        float StandInFar(LudexEngine::Object*)
        {
            return 20.0f;
        }
        void StandInPixelRect(LudexEngine::Object*, StandInRect* rect)
        {
            *rect = StandInRect{0.0f, 0.0f, 4096.0f, 4096.0f};
        }
        // The pixel position sets the origin and the direction is constant, so rays from different
        // pixels are parallel, as in an orthographic view. Pixel (250, 400) gives the origin (2.5,
        // 4, -10). The integer argument has no effect.
        void StandInScreenPointToRay(LudexEngine::Object*, LudexEngine::Vector2* point, int32_t, StandInRay* ray)
        {
            ray->origin = LudexEngine::Vector3{point->x / 100.0f, point->y / 100.0f, -10.0f};
            ray->direction = LudexEngine::Vector3{0.0f, 0.0f, 1.0f};
        }

        // Accepts a function of any signature and drops its type in the cast. The compiler
        // therefore can't check that the parameters fit the named call; whoever adds an entry has
        // to match them by hand.
        template<typename F>
        void StandInRegister(const char* name, F* function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }
    }

    // Reads the stored count, adds one and writes it back, so the number goes on from earlier runs
    // if the preferences were kept. Buttons with the same object name share one count.
    void ProbeButton::OnPointerClick(PointerEventData* data)
    {
        const std::string name = LudexEngine::EventSystems::UiText::NameOf(get_gameObject());
        const std::string key = "ui probe clicks " + name;
        System::String* managedKey = ostrel::NewString(key.c_str());
        const int32_t clicks = LudexEngine::PlayerPrefs::GetInt(managedKey) + 1;
        LudexEngine::PlayerPrefs::SetInt(managedKey, clicks);
        // Saved on each click, so the count doesn't depend on how the player ends.
        LudexEngine::PlayerPrefs::Save();
        // This is the hit recorded when the pointer went down, while the position logged below is
        // the event's current one. The two can differ if the pointer moved before its release.
        const RaycastResult& hit = data->pointerPressRaycast;
        RaycasterBase* raycaster = hit.module;
        char text[256];
        // A hit without a raycaster prints priority -1 instead of following a null pointer. Very
        // long names are cut at 255 characters in total.
        std::snprintf(text, sizeof(text),
            "ui button %s clicked at (%.0f, %.0f), click %d; hit depth %d, index %.0f, distance %.0f, sorting order "
            "%d, priority %d",
            name.c_str(), double(data->position.x), double(data->position.y), clicks, hit.depth, double(hit.index),
            double(hit.distance), hit.sortingOrder, raycaster != nullptr ? raycaster->get_sortOrderPriority() : -1);
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }

    // The base handler logs and counts the click before the button is disabled, so the click that
    // turns it off is still recorded.
    void ProbeOnceButton::OnPointerClick(PointerEventData* data)
    {
        ProbeButton::OnPointerClick(data);
        set_enabled(false);
    }

    // Builds three records, one per corner. A rectangle at (0, 0) of 100 x 50 gives (0, 0), (100,
    // 0) and (50, 50). A triangle stream carries no indices: each run of three vertices is one
    // triangle, so the count must stay a multiple of three.
    void ProbeStreamTriangle::OnPopulateMeshImpl(LudexEngine::UI::VertexHelper* vh)
    {
        using LudexEngine::UI::UIVertex;
        const LudexEngine::Rect r = GetPixelAdjustedRect();
        const float xs[3] = {r.x, r.x + r.width, r.x + r.width * 0.5f};
        const float ys[3] = {r.y, r.y, r.y + r.height};
        LudexEngine::UI::PooledList<UIVertex> stream;
        for (int i = 0; i < 3; ++i)
        {
            // The empty braces zero the members that aren't assigned below.
            UIVertex v{};
            v.position = LudexEngine::Vector3{xs[i], ys[i], 0.0f};
            v.normal = LudexEngine::Vector3{0.0f, 0.0f, -1.0f};
            v.tangent = LudexEngine::Vector4{1.0f, 0.0f, 0.0f, -1.0f};
            v.color = LudexEngine::Color32{30, 170, 160, 255};
            stream.list->Add(v);
        }
        // Empties the helper first, so the mesh holds this triangle and nothing left from an
        // earlier fill.
        vh->Clear();
        vh->AddUIVertexTriangleStream(stream.list);
    }

    namespace
    {
        // Gives the colour of one pixel from its position alone. The column picks the 16-wide
        // cell: x = 20 is cell 1 with u = 4. Expects x from 0 to 47 and y from 0 to 15; a caller
        // that stays below x = 16 gets just the framed gradient.
        LudexEngine::Color GalleryPixel(int32_t x, int32_t y)
        {
            const int32_t cell = x / 16;
            const int32_t u = x % 16;
            if (cell == 0)
            {
                // The frame is 4 pixels wide on all sides, the same width as the border given to
                // the framed sprites. Change both together, or slicing would cut through the
                // gradient.
                if (u < 4 || u >= 12 || y < 4 || y >= 12)
                    return LudexEngine::Color{40.0f / 255.0f, 60.0f / 255.0f, 140.0f / 255.0f, 1.0f};
                // Green rises by 15 per row, from 120 at y = 4 to 225 at y = 11, so each inner row
                // has its own shade.
                return LudexEngine::Color{1.0f, (120.0f + float(y - 4) * 15.0f) / 255.0f, 40.0f / 255.0f, 1.0f};
            }
            // Diagonal bands 4 pixels wide: u + y from 0 to 3 is light, 4 to 7 teal, 8 to 11 light
            // again. The pattern repeats every 8 pixels, which divides 16, so tiles join without a
            // break.
            if (cell == 1)
                return ((u + y) / 4) % 2 == 0
                    ? LudexEngine::Color{0.95f, 0.95f, 0.95f, 1.0f}
                    : LudexEngine::Color{30.0f / 255.0f, 170.0f / 255.0f, 160.0f / 255.0f, 1.0f};
            // The centre lies between pixels 7 and 8. In row 7, u = 0 gives 56.25 + 0.25, just
            // over 56.25, and is outside; u = 1 gives 42.5 and is inside. Pixels outside keep the
            // red but have zero alpha.
            const float dx = float(u) - 7.5f;
            const float dy = float(y) - 7.5f;
            const bool inside = dx * dx + dy * dy <= 7.5f * 7.5f;
            return LudexEngine::Color{220.0f / 255.0f, 40.0f / 255.0f, 60.0f / 255.0f, inside ? 1.0f : 0.0f};
        }

        // Returns null when the child is missing. The Start methods use the result unchecked, so
        // their scenes must contain each named image.
        LudexEngine::UI::Image* GalleryImage(LudexEngine::Transform* root, const char* path)
        {
            LudexEngine::Transform* child = root->Find(ostrel::NewString(path));
            return child != nullptr ? child->GetComponent<LudexEngine::UI::Image>() : nullptr;
        }
    }

    // Works in three steps that depend on each other: paint and apply the texture, cut the sprites
    // from it, then hand them to the images. Each image shows a different drawing mode.
    void ProbeImageGallery::Start()
    {
        using namespace LudexEngine;
        using UI::FillMethod;
        using UI::ImageType;
        auto* texture = ostrel::New<Texture2D>(48, 16);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 48; ++x)
                texture->SetPixel(x, y, GalleryPixel(x, y));
        texture->set_filterMode(FilterMode::Point);
        texture->set_wrapMode(TextureWrapMode::Clamp);
        texture->Apply();
        const Vector2 centre{0.5f, 0.5f};
        // 25 pixels per unit on a canvas of 100: each texture pixel is 4 canvas units.
        Sprite* framed = Sprite::Create(texture, Rect{0, 0, 16, 16}, centre, 25.0f, 0, SpriteMeshType::FullRect,
            Vector4{4, 4, 4, 4});
        // At 50 pixels per unit a texture pixel covers 2 canvas units, half of what the other two
        // sprites get, so one stripe tile is 32 units wide.
        Sprite* stripes = Sprite::Create(texture, Rect{16, 0, 16, 16}, centre, 50.0f, 0, SpriteMeshType::FullRect);
        Sprite* disc = Sprite::Create(texture, Rect{32, 0, 16, 16}, centre, 25.0f, 0, SpriteMeshType::FullRect);

        Transform* root = get_transform();
        UI::Image* frame = GalleryImage(root, "Frame");
        frame->SetSprite(framed);
        frame->SetImageType(ImageType::Sliced);
        UI::Image* icon = GalleryImage(root, "Icon");
        icon->SetSprite(disc);
        icon->SetPreserveAspect(true);
        // The "Icon" object must already carry an Outline, as "Bar" must carry a Shadow further
        // down; neither is added here.
        icon->GetComponent<UI::Outline>()->SetEffectDistance(Vector2{2.0f, -2.0f});
        UI::Image* meter = GalleryImage(root, "Meter");
        meter->SetSprite(framed);
        meter->SetImageType(ImageType::Filled);
        meter->SetFillMethod(FillMethod::Radial360);
        // 0.37 of a full turn is about 133 degrees, so the edge of the fill lies on neither an
        // axis nor a diagonal.
        meter->SetFillAmount(0.37f);
        UI::Image* bar = GalleryImage(root, "Bar");
        bar->SetSprite(framed);
        bar->SetImageType(ImageType::Filled);
        bar->SetFillMethod(FillMethod::Horizontal);
        bar->SetFillAmount(0.37f);
        UI::Shadow* shadow = bar->GetComponent<UI::Shadow>();
        shadow->SetEffectDistance(Vector2{3.0f, -3.0f});
        shadow->SetEffectColor(Color{0.0f, 0.0f, 0.0f, 0.8f});
        UI::Image* stripesImage = GalleryImage(root, "Stripes");
        stripesImage->SetSprite(stripes);
        stripesImage->SetImageType(ImageType::Tiled);
    }

    // Needs just the first gallery cell, so the texture is 16 wide and GalleryPixel never sees an
    // x of 16 or more.
    void ProbeUiFrame::Start()
    {
        using namespace LudexEngine;
        auto* texture = ostrel::New<Texture2D>(16, 16);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                texture->SetPixel(x, y, GalleryPixel(x, y));
        texture->set_filterMode(FilterMode::Point);
        texture->set_wrapMode(TextureWrapMode::Clamp);
        texture->Apply();
        Sprite* framed = Sprite::Create(texture, Rect{0, 0, 16, 16}, Vector2{0.5f, 0.5f}, 25.0f, 0,
            SpriteMeshType::FullRect, Vector4{4, 4, 4, 4});
        Transform* root = get_transform();
        // Pairs each image with its fill method; sprite, type and amount are the same for both, so
        // another filled image needs one more row.
        const struct
        {
            const char* name;
            UI::FillMethod method;
        } kFilled[] = {{"Meter", UI::FillMethod::Radial360}, {"Bar", UI::FillMethod::Horizontal}};
        for (const auto& filled : kFilled)
        {
            UI::Image* image = GalleryImage(root, filled.name);
            image->SetSprite(framed);
            image->SetImageType(UI::ImageType::Filled);
            image->SetFillMethod(filled.method);
            image->SetFillAmount(0.37f);
        }
        // The slash reaches a grandchild: "Ticker" lies below "Viewport".
        for (const char* path : {"Title", "Fit", "Viewport/Ticker"})
            root->Find(ostrel::NewString(path))->get_gameObject()->SetActive(true);
    }

    namespace
    {
        // Finds a component of type T on the child at the path, which may go down several levels,
        // as in "Volume/Handle Area/Handle". A missing child gives null, and callers here don't
        // test for it.
        template<typename T>
        T* ControlsChild(LudexEngine::Transform* root, const char* path)
        {
            LudexEngine::Transform* child = root->Find(ostrel::NewString(path));
            return child != nullptr ? child->GetComponent<T>() : nullptr;
        }
    }

    void ProbeControls::Start()
    {
        using namespace LudexEngine;
        using LudexEngine::Events::LudexEventCallback;
        // With scaled time stopped, LateUpdate has to log the unscaled step to show how much time
        // a frame took.
        Time::set_timeScale(0.0f);
        Transform* root = get_transform();
        play = ControlsChild<UI::Button>(root, "Play");
        // The block is a local copy: the edits reach the button only through set_colors.
        UI::ColorBlock colors = play->get_colors();
        colors.m_PressedColor = Color{0.2f, 0.4f, 0.8f, 1.0f};
        colors.m_SelectedColor = Color{1.0f, 0.6f, 0.2f, 1.0f};
        play->set_colors(colors);
        play->get_onClick()->AddListener(ostrel::NewDelegate<LudexEventCallback, &ProbeControls::PlayClicked>(this));
        UI::Button* locked = ControlsChild<UI::Button>(root, "Locked");
        locked->get_onClick()->AddListener(
            ostrel::NewDelegate<LudexEventCallback, &ProbeControls::LockedClicked>(this));
        // The listener is attached even though the button is turned off, so a click that got
        // through would show up in the log.
        locked->set_interactable(false);
        UI::Slider* volume = ControlsChild<UI::Slider>(root, "Volume");
        // Assigned before the listener is added, so VolumeMoved hears only changes made after the
        // handle is in place.
        volume->set_handleRect(ControlsChild<RectTransform>(root, "Volume/Handle Area/Handle"));
        volume->get_onValueChanged()->AddListener(
            ostrel::NewDelegate<Events::Generic::LudexEventCallback<float>, &ProbeControls::VolumeMoved>(this));
    }

    // Reads the colour from the canvas renderer rather than from the button's colour block, so the
    // log shows the tint in effect on that frame, fades included. Nine significant digits are
    // enough to recover a float exactly.
    void ProbeControls::LateUpdate()
    {
        const LudexEngine::Color c = play->get_targetGraphic()->GetCanvasRenderer()->GetColor();
        char text[160];
        std::snprintf(text, sizeof(text), "ui control frame %d dt %.9g colour %.9g %.9g %.9g %.9g",
            LudexEngine::Time::get_frameCount(), double(LudexEngine::Time::get_unscaledDeltaTime()), double(c.r),
            double(c.g), double(c.b), double(c.a));
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }

    // Prints a fixed four decimals, so 0.75 appears as 0.7500.
    void ProbeControls::VolumeMoved(float value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "ui control Volume %.4f", double(value));
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }

    // Both navigation changes are in place before B2 is selected. The selection isn't logged here;
    // LateUpdate sees that it differs from the null start value and logs it. An event system must
    // already be current.
    void ProbeNavigation::Start()
    {
        using namespace LudexEngine;
        Transform* root = get_transform();
        UI::Navigation none = UI::Navigation::get_defaultNavigation();
        none.m_Mode = UI::Navigation::Mode::None;
        ControlsChild<UI::Button>(root, "B1")->set_navigation(none);
        // Starts from the defaults and names only the left neighbour. In explicit mode nothing is
        // searched for, so C2 leads nowhere else unless the defaults name a target.
        UI::Navigation named = UI::Navigation::get_defaultNavigation();
        named.m_Mode = UI::Navigation::Mode::Explicit;
        named.m_SelectOnLeft = ControlsChild<UI::Button>(root, "A3");
        ControlsChild<UI::Button>(root, "C2")->set_navigation(named);
        EventSystem::GetCurrent()->SetSelectedGameObject(ControlsChild<Transform>(root, "B2")->get_gameObject());
    }

    // Compares once per frame, so a selection that changes and returns within one frame leaves no
    // line. A missing event system counts as nothing selected, and losing a selection logs "ui
    // selected nothing".
    void ProbeNavigation::LateUpdate()
    {
        EventSystem* system = EventSystem::GetCurrent();
        LudexEngine::GameObject* selected = system != nullptr ? system->get_currentSelectedGameObject() : nullptr;
        if (selected == lastSelected.Get())
            return;
        // Stored before logging, so the same selection isn't reported again on the next frame.
        lastSelected = selected;
        const std::string name = selected != nullptr ? UiText::Utf8(selected->get_name()) : std::string("nothing");
        LudexEngine::Debug::Log(ostrel::NewString(("ui selected " + name).c_str()));
    }

    // The instance is stored before the functions are registered, so the main camera lookup has an
    // object to return from its first call. Each name must match the string under which the
    // runtime looks the call up.
    void CameraStandIn::Awake()
    {
        s_Main = this;
        StandInRegister("LudexEngine.Camera::get_main()", &StandInMain);
        StandInRegister("LudexEngine.Camera::get_depth()", &StandInDepth);
        StandInRegister("LudexEngine.Camera::get_cullingMask()", &StandInCullingMask);
        StandInRegister("LudexEngine.Camera::get_nearClipPlane()", &StandInNear);
        StandInRegister("LudexEngine.Camera::get_farClipPlane()", &StandInFar);
        // This call and the next hand structures over by pointer: the function writes its result
        // to the last argument instead of returning it.
        StandInRegister("LudexEngine.Camera::get_pixelRect_Injected", &StandInPixelRect);
        StandInRegister("LudexEngine.Camera::ScreenPointToRay_Injected", &StandInScreenPointToRay);
    }
}

OSTREL_NAMESPACE(UiProbes, "UiProbes.dll")

// clang-format off
OSTREL_CLASS(UiProbes::TapTarget, LudexEngine::MonoBehaviour)
{
    // The C++ struct derives from MonoBehaviour alone, so these lines are where it is declared to
    // implement the handler interfaces. A new handler needs both its interface and its method
    // listed.
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerDownHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerUpHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::BeginDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EndDragHandler)
    OSTREL_METHODS(OnPointerDown, OnPointerUp, OnPointerClick, OnBeginDrag, OnDrag, OnEndDrag)
}

OSTREL_CLASS(UiProbes::ProbeButton, LudexEngine::UI::Graphic)
{
    OSTREL_CTOR()
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_METHOD(OnPointerClick)
}

// The click interface is declared on ProbeButton; this table lists just the method that replaces
// the base one.
OSTREL_CLASS(UiProbes::ProbeOnceButton, UiProbes::ProbeButton)
{
    OSTREL_CTOR()
    OSTREL_METHOD(OnPointerClick)
}

// Lists no click method of its own, so a click delivered to it directly would run the ProbeButton
// handler.
OSTREL_CLASS(UiProbes::ProbeDecal, UiProbes::ProbeButton)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(UiProbes::ProbeStreamTriangle, LudexEngine::UI::Graphic)
{
    // The table names OnPopulateMesh, while the struct defines the body as OnPopulateMeshImpl.
    OSTREL_CTOR()
    OSTREL_OVERRIDE(OnPopulateMesh)
}

OSTREL_CLASS(UiProbes::ProbeImageGallery, LudexEngine::MonoBehaviour)
{
    OSTREL_METHOD(Start)
}

OSTREL_CLASS(UiProbes::ProbeInputFields, LudexEngine::MonoBehaviour)
{
    OSTREL_METHOD(Start)
}

OSTREL_CLASS(UiProbes::ProbeUiFrame, LudexEngine::MonoBehaviour)
{
    OSTREL_METHOD(Start)
}

OSTREL_CLASS(UiProbes::ProbeControls, LudexEngine::MonoBehaviour)
{
    // The three listener methods are listed next to the engine messages, although they are reached
    // through the delegates made in Start.
    OSTREL_FIELD(play, Private)
    OSTREL_METHODS(Start, LateUpdate, PlayClicked, LockedClicked, VolumeMoved)
}

OSTREL_CLASS(UiProbes::ProbeNavigation, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(lastSelected, Private)
    OSTREL_METHODS(Start, LateUpdate)
}

OSTREL_CLASS(UiProbes::CameraStandIn, LudexEngine::MonoBehaviour)
{
    // A static member, listed with the same macro as the instance fields above.
    OSTREL_FIELD(s_Main, Private)
    OSTREL_METHOD(Awake)
}
