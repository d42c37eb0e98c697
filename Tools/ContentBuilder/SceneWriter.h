// How the game's scenes place their objects: one scene's nodes, components and scripts in a file, with the UI
// helpers the scenes share. Used by the scenes' code and the reader of their descriptions.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Game/Scripts/GameClasses.h"
#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

namespace GameScenes
{
    namespace UIN = LudexEngine::UI;
    namespace Ev = LudexEngine::Events;

    inline constexpr const char* kUiAssembly = "LudexEngine.UI.dll";
    inline constexpr const char* kEvents = "LudexEngine.EventSystems";
    inline constexpr const char* kAssets = "sharedassets0.assets";

    template<typename T>
    T* Wrapper(Object* object)
    {
        return reinterpret_cast<T*>(Scripting::GetManagedWrapper(object));
    }

    template<typename T>
    std::vector<T*> FindAll()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<T>(), found);
        std::vector<T*> out;
        for (Object* o : found)
            out.push_back(static_cast<T*>(o));
        return out;
    }

    inline ColorRGBAf Hex(uint32_t rgb, float alpha = 1.0f)
    {
        return ColorRGBAf(float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f,
            float(rgb & 0xff) / 255.0f, alpha);
    }

    // Places one scene's objects and the components added after a node was made.
    class SceneWriter
    {
    public:
        SceneWriter(Authoring& authoring, const char* sceneFile, int64_t firstID = 2000)
            : a(authoring), b(authoring.b), m_File(sceneFile), m_Next(firstID)
        {
        }

        GameObject& Node(const char* name, GameObject* parent, float x, float y)
        {
            GameObject& go = b.Node(m_File, m_Next, name, parent);
            m_Next += 10;
            go.QueryTransform()->SetLocalPosition(Vector3f(x, y, 0));
            return go;
        }

        // The component added and placed; null with the engine's reason in `refusal` when the node refuses it (a
        // second light, a 3D body beside a 2D one).
        template<typename T>
        T* TryAdd(GameObject& go, std::string& refusal)
        {
            core::string error;
            return static_cast<T*>(Placed(AddComponent(go, TypeOf<T>(), nullptr, &error), error, refusal));
        }

        Component* TryAddByName(GameObject& go, const char* name, std::string& refusal)
        {
            core::string error;
            return Placed(AddComponentByName(go, name, &error), error, refusal);
        }

        // For the game's own scenes, whose nodes never refuse what they are given.
        template<typename T>
        T& Add(GameObject& go)
        {
            std::string refusal;
            return *Required(TryAdd<T>(go, refusal), refusal);
        }

        // A component the node was given with another one (a particle system brings its renderer), placed
        // now, as if added here.
        template<typename T>
        T& PlaceAddedWith(GameObject& go)
        {
            std::string refusal;
            T* component = go.QueryComponent<T>();
            return *Required(static_cast<T*>(Placed(component, core::string("it came with none"), refusal)), refusal);
        }

        Component& AddByName(GameObject& go, const char* name)
        {
            std::string refusal;
            return *Required(TryAddByName(go, name, refusal), refusal);
        }

        // A component that joins no manager, added while its object counts as an asset (as EnableScripts does):
        // the builder draws and simulates nothing. Joining costs the builder with the count: a camera walks every
        // camera listed before it, and 3D colliders at one spot make one long chain in the physics kit's tree of
        // shapes (N camera or collider entries took N squared time).
        template<typename T>
        T* TryAddAsAsset(GameObject& go, std::string& refusal)
        {
            const bool persistent = go.IsPersistent();
            Object::SetIsPersistent(&go, true);
            go.InvalidateActiveCache();
            T* component = TryAdd<T>(go, refusal);
            Object::SetIsPersistent(&go, persistent);
            go.InvalidateActiveCache();
            return component;
        }

        Camera& AddCamera(GameObject& go)
        {
            std::string refusal;
            return *Required(TryAddAsAsset<Camera>(go, refusal), refusal);
        }

        // A script component; its managed instance for setting fields. It is switched off until
        // EnableScripts, so its Awake and OnEnable run in the player, not here before its fields are set.
        // A class the player does not have attaches nothing (null), so the caller names the entry alone.
        template<typename T>
        T* Attach(GameObject& go, MonoScript* script)
        {
            if (script == nullptr || script->GetClass() == nullptr)
                return nullptr;
            auto& behaviour = Add<::MonoBehaviour>(go);
            behaviour.SetEnabled(false);
            behaviour.SetScript(script);
            m_Behaviours.push_back(&behaviour);
            return reinterpret_cast<T*>(behaviour.GetInstance());
        }

        template<typename T>
        T* Script(GameObject& go, const char* className, int32_t executionOrder = 0)
        {
            return Attach<T>(go, a.GameScript(className, executionOrder));
        }

        template<typename T>
        T* Ui(GameObject& go, const char* className, const char* namespaze = "LudexEngine.UI")
        {
            return Attach<T>(go, a.Script(className, namespaze, kUiAssembly));
        }

        // Stores the scripts enabled without waking them: while its object counts as an asset (never
        // active) a behaviour switched on joins no manager, so none of the game's code runs here.
        void EnableScripts()
        {
            for (::MonoBehaviour* behaviour : m_Behaviours)
            {
                GameObject& go = behaviour->GetGameObject();
                const bool persistent = go.IsPersistent();
                Object::SetIsPersistent(&go, true);
                go.InvalidateActiveCache();
                behaviour->SetEnabled(true);
                Object::SetIsPersistent(&go, persistent);
                go.InvalidateActiveCache();
            }
        }

        // A world sprite: a child of the parent drawn at the size, in the colour, at the sorting order.
        SpriteRenderer& Sprite(GameObject& go, ::Sprite* sprite, ColorRGBAf color, int16_t order)
        {
            return SetUpSprite(Add<SpriteRenderer>(go), sprite, color, order);
        }

        SpriteRenderer& SetUpSprite(SpriteRenderer& renderer, ::Sprite* sprite, ColorRGBAf color, int16_t order)
        {
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(a.spriteMaterial->GetInstanceID(), 0);
            renderer.SetSprite(PPtr<::Sprite>(sprite));
            renderer.SetColor(color);
            renderer.SetSortingOrder(order);
            return renderer;
        }

        GameObject& Shape(const char* name, GameObject* parent, float x, float y, float width, float height,
            ColorRGBAf color, int16_t order, bool round = false)
        {
            GameObject& go = Node(name, parent, x, y);
            go.QueryTransform()->SetLocalScale(Vector3f(width, height, 1));
            SpriteRenderer& renderer = Sprite(go, round ? a.disc : a.white, color, order);
            if (!round && color.a == 1.0f)
                renderer.SetMaterial(a.opaqueSpriteMaterial->GetInstanceID(), 0);
            return go;
        }

        // A UI node with a rect transform, at a position from its anchor (the parent's centre by default).
        GameObject& Rect(const char* name, GameObject* parent, float x, float y, float width, float height,
            Vector2f anchor = Vector2f(0.5f, 0.5f))
        {
            GameObject& go = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
            if (parent != nullptr)
                go.QueryTransform()->SetParent(parent->QueryTransform(), false);
            PlaceAll(go);
            auto* rect = go.QueryComponent<UI::RectTransform>();
            rect->SetAnchorMin(anchor);
            rect->SetAnchorMax(anchor);
            rect->SetAnchoredPosition(Vector2f(x, y));
            rect->SetSizeDelta(Vector2f(width, height));
            return go;
        }

        // A UI node covering its parent.
        GameObject& Fill(const char* name, GameObject* parent)
        {
            GameObject& go = Rect(name, parent, 0, 0, 0, 0);
            auto* rect = go.QueryComponent<UI::RectTransform>();
            rect->SetAnchorMin(Vector2f(0, 0));
            rect->SetAnchorMax(Vector2f(1, 1));
            return go;
        }

        // An overlay canvas scaled from the game's screen size, with a graphic raycaster.
        GameObject& Canvas(const char* name, int sortingOrder)
        {
            GameObject& go = CreateGameObject(name, "RectTransform", "Canvas", nullptr);
            PlaceAll(go);
            UI::Canvas& canvas = *go.QueryComponent<UI::Canvas>();
            canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
            canvas.SetSortingOrder(sortingOrder);
            auto* scaler = Ui<UIN::CanvasScaler>(go, "CanvasScaler");
            scaler->m_UiScaleMode = UIN::CanvasScaler::ScaleMode::ScaleWithScreenSize;
            scaler->m_ReferenceResolution = LudexEngine::Vector2{float(kScreenWidth), float(kScreenHeight)};
            scaler->m_MatchWidthOrHeight = 0.5f;
            Ui<UIN::GraphicRaycaster>(go, "GraphicRaycaster");
            return go;
        }

        // The event system that routes the input script's touches to the canvases.
        void EventSystem()
        {
            GameObject& go = Node("EventSystem", nullptr, 0, 0);
            Ui<LudexEngine::MonoBehaviour>(go, "EventSystem", kEvents);
            Ui<LudexEngine::MonoBehaviour>(go, "StandaloneInputModule", kEvents);
            Ui<LudexEngine::MonoBehaviour>(go, "InputSource", kEvents);
        }

        UIN::Image* Image(GameObject& go, ColorRGBAf color, ::Sprite* sprite)
        {
            auto* image = Ui<UIN::Image>(go, "Image");
            image->m_Color = LudexEngine::Color{color.r, color.g, color.b, color.a};
            if (sprite != nullptr)
            {
                image->m_Sprite = Wrapper<LudexEngine::Sprite>(sprite);
                if (sprite == a.panel)
                    image->SetImageType(UIN::ImageType::Sliced);
            }
            return image;
        }

        GameObject& Box(const char* name, GameObject& parent, float x, float y, float width, float height,
            ColorRGBAf color, Vector2f anchor = Vector2f(0.5f, 0.5f))
        {
            GameObject& go = Rect(name, &parent, x, y, width, height, anchor);
            Image(go, color, a.panel);
            return go;
        }

        // Alignment: 3 middle left, 4 middle centre, 5 middle right.
        UIN::Text* Text(const char* name, GameObject& parent, float x, float y, float width, float height,
            const char* text, int32_t size, ColorRGBAf color, int32_t alignment = 4,
            Vector2f anchor = Vector2f(0.5f, 0.5f))
        {
            GameObject& go = Rect(name, &parent, x, y, width, height, anchor);
            auto* shown = Ui<UIN::Text>(go, "Text");
            shown->m_Text = ostrel::NewString(text);
            if (a.font != nullptr)
                shown->m_FontData->m_Font = Wrapper<UIN::Font>(a.font);
            shown->m_FontData->m_FontSize = size;
            shown->m_FontData->m_Alignment = alignment;
            shown->m_FontData->m_HorizontalOverflow = 1;
            shown->m_Color = LudexEngine::Color{color.r, color.g, color.b, color.a};
            shown->m_RaycastTarget = false;
            m_Texts.push_back(shown);
            return shown;
        }

        // A button: a rounded box with a label whose click calls the target's method (a string argument
        // when given).
        UIN::Button* Button(const char* name, GameObject& parent, float x, float y, float width, float height,
            ColorRGBAf color, const char* label, int32_t labelSize, LudexEngine::Object* target, const char* method,
            const char* argument = nullptr, GameObject** out = nullptr)
        {
            GameObject& go = Rect(name, &parent, x, y, width, height);
            UIN::Image* image = Image(go, color, a.panel);
            auto* button = Ui<UIN::Button>(go, "Button");
            button->m_TargetGraphic = image;
            // A clear button (a tap area) draws nothing.
            if (color.a == 0.0f)
                go.QueryComponent<UI::CanvasRenderer>()->SetCullTransparentMesh(true);
            if (label != nullptr)
                Text("Label", go, 0, 0, width, height, label, labelSize, Hex(0xffffff));
            if (target != nullptr)
                AddCall(*button, target, method, argument);
            if (out != nullptr)
                *out = &go;
            return button;
        }

        // One more method the button's click calls, in order (a string argument when given).
        Ev::PersistentCall* AddCall(UIN::Button& button, LudexEngine::Object* target, const char* method,
            const char* argument = nullptr)
        {
            auto* call = ostrel::New<Ev::PersistentCall>();
            call->target = target;
            call->methodName = ostrel::NewString(method);
            call->mode = argument != nullptr ? Ev::ListenerMode::String : Ev::ListenerMode::Void;
            call->callState = Ev::CallState::RuntimeOnly;
            if (argument != nullptr)
                call->arguments->stringArgument = ostrel::NewString(argument);
            button.m_OnClick->persistentCallGroup->AddListener(call);
            return call;
        }

        // One more method the button's click calls with an int argument.
        Ev::PersistentCall* AddIntCall(UIN::Button& button, LudexEngine::Object* target, const char* method,
            int32_t argument)
        {
            auto* call = ostrel::New<Ev::PersistentCall>();
            call->target = target;
            call->methodName = ostrel::NewString(method);
            call->mode = Ev::ListenerMode::Int;
            call->callState = Ev::CallState::RuntimeOnly;
            call->arguments->intArgument = argument;
            button.m_OnClick->persistentCallGroup->AddListener(call);
            return call;
        }

        // The texts' generators are made when they are enabled here; nothing of them is stored.
        void DisposeTextGenerators()
        {
            for (UIN::Text* text : m_Texts)
            {
                if (text->m_Generator.Get() != nullptr)
                    text->m_Generator->Dispose();
                if (text->m_LayoutGenerator.Get() != nullptr)
                    text->m_LayoutGenerator->Dispose();
            }
        }

        Authoring& a;
        PlayerDataBuilder& b;

    private:
        Component* Placed(Component* component, const core::string& error, std::string& refusal)
        {
            if (component == nullptr)
            {
                refusal = error.empty() ? std::string("the node refuses it") : std::string(error.c_str());
                return nullptr;
            }
            b.writer.Place(*component, m_File, m_Next++);
            return component;
        }

        template<typename T>
        static T* Required(T* component, const std::string& refusal)
        {
            if (component == nullptr)
            {
                std::fprintf(stderr, "ludex-content-builder: a scene of the game adds a refused component: %s\n",
                    refusal.c_str());
                std::abort();
            }
            return component;
        }

        void PlaceAll(GameObject& go)
        {
            b.writer.Place(go, m_File, m_Next++);
            for (int i = 0; i < go.GetComponentCount(); ++i)
                b.writer.Place(*go.GetComponentAtIndex(i), m_File, m_Next++);
        }

        const char* m_File;
        int64_t m_Next;
        std::vector<::MonoBehaviour*> m_Behaviours;
        std::vector<UIN::Text*> m_Texts;
    };

    // The main camera: orthographic, clearing to the colour, with the listener.
    inline GameObject& MainCamera(SceneWriter& w, ColorRGBAf sky, float size)
    {
        GameObject& go = w.Node("Main Camera", nullptr, 0, 0);
        go.SetTag(5);  // the built-in main-camera tag
        go.QueryTransform()->SetLocalPosition(Vector3f(0, 0, -10));
        Camera& camera = w.AddCamera(go);
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(size);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(sky);
        w.AddByName(go, "AudioListener");
        return go;
    }

    // The scene's music: the loop clip on a source of its own, playing from the start.
    inline void AddMusic(SceneWriter& w)
    {
        for (AudioClip* clip : FindAll<AudioClip>())
            if (std::strcmp(clip->GetName(), "Music") == 0)
            {
                auto& source = static_cast<AudioSource&>(w.AddByName(w.Node("Music", nullptr, 0, 0), "AudioSource"));
                source.SetClip(clip);
                source.SetLoop(true);
                source.SetVolume(0.6f);
                source.SetPlayOnAwake(true);
                return;
            }
    }
}
