// Factories of ready-made controls: each creator builds a small unparented hierarchy of UI objects with
// its sprites, sizes, anchors, colours and texts set so that the control works once placed on a canvas.
#pragma once

#include "Managed/LudexEngine.UI/UiDropdown.h"
#include "Managed/LudexEngine.UI/UiInputField.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"
#include "Managed/LudexEngine.UI/UiScrollRect.h"

namespace LudexEngine
{
    namespace UI
    {
        // The sprites the creators assign; any may be null.
        struct ControlResources
        {
            Ref<Sprite> standardSprite;
            Ref<Sprite> backgroundSprite;
            Ref<Sprite> inputFieldSprite;
            Ref<Sprite> knobSprite;
            Ref<Sprite> checkmarkSprite;
            Ref<Sprite> dropdownArrowSprite;
            Ref<Sprite> maskSprite;
        };

        // Makes the game objects of the creators.
        struct IControlObjectFactory : System::Object
        {
            OSTREL_DISPATCH(CreateControlObject)
            GameObject* CreateControlObjectImpl(System::String* name, ostrel::Array<Ref<System::Type>>* components);
        };

        // A new game object of the name with one component of each listed type.
        struct DefaultObjectFactory : System::Object
        {
            static inline Ref<DefaultObjectFactory> s_Instance;

            void _ctor() {}
            static DefaultObjectFactory* get_instance();
            GameObject* CreateControlObject(System::String* name, ostrel::Array<Ref<System::Type>>* components);
        };

        struct DefaultControls : System::Object
        {
            static inline Ref<IControlObjectFactory> s_Factory;
            static inline bool s_Initialized;
            static inline Vector2 s_ThickElementSize;
            static inline Vector2 s_ThinElementSize;
            static inline Vector2 s_ImageElementSize;
            static inline Color s_DefaultSelectableColor;
            static inline Color s_PanelColor;
            static inline Color s_TextColor;

            static void InitStatics();
            static IControlObjectFactory* GetFactory();

            static GameObject* CreatePanel(ControlResources resources);
            static GameObject* CreateButton(ControlResources resources);
            static GameObject* CreateText(ControlResources resources);
            static GameObject* CreateImage(ControlResources resources);
            static GameObject* CreateRawImage(ControlResources resources);
            static GameObject* CreateSlider(ControlResources resources);
            static GameObject* CreateScrollbar(ControlResources resources);
            static GameObject* CreateToggle(ControlResources resources);
            static GameObject* CreateInputField(ControlResources resources);
            static GameObject* CreateDropdown(ControlResources resources);
            static GameObject* CreateScrollView(ControlResources resources);

            static GameObject* CreateUIElementRoot(System::String* name, Vector2 size,
                ostrel::Array<Ref<System::Type>>* components);
            static GameObject* CreateUIObject(System::String* name, GameObject* parent,
                ostrel::Array<Ref<System::Type>>* components);
            static void SetParentAndAlign(GameObject* child, GameObject* parent);
            static void SetLayerRecursively(GameObject* go, int32_t layer);
            static void SetDefaultTextValues(Text* text);
        };
    }
}
