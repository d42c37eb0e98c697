/*
 * Builds ready-made UI controls as small trees of game objects. Each Create method makes its root
 * through CreateUIElementRoot and any further parts mostly through CreateUIObject, both of which
 * get their objects from the factory. It then sets sprites, colours, texts and rects, and hands
 * the finished parts to the control's main component. Sizes and colours shared between controls
 * are statics filled by InitStatics, which has to run before they are read. The root is returned
 * without being given a parent, so placing it is up to the caller.
 */
#include "Managed/LudexEngine.UI/UiDefaultControls.h"

namespace LudexEngine
{
    namespace UI
    {
        namespace
        {
            // One name per role, shared where controls have the same part.
            const char* const kTextName = "Text";
            const char* const kBackgroundName = "Background";
            const char* const kHandleName = "Handle";
            const char* const kLabelName = "Label";
            const char* const kViewportName = "Viewport";
            const char* const kContentName = "Content";
            const char* const kScrollbarName = "Scrollbar";

            // Turns the template arguments into a type array in the same order: Image and Button
            // give an array of two. At least one type is needed, since a C++ array cannot be
            // empty.
            template<typename... T>
            ostrel::Array<Ref<System::Type>>* ControlTypes()
            {
                System::Type* types[] = {ostrel::TypeObjectOf<T>()...};
                auto* array = ostrel::Array<Ref<System::Type>>::New(int64_t(sizeof...(T)));
                for (size_t i = 0; i < sizeof...(T); ++i)
                    (*array)[int64_t(i)] = types[i];
                return array;
            }

            // Null when the object has a plain transform, which is what ControlWithRect tests for.
            // Everything built through that method is used without a further null check.
            RectTransform* ControlRect(GameObject* go)
            {
                return ostrel::As<RectTransform>(go->get_transform());
            }

            // Controls whose components require no rect transform still get one.
            GameObject* ControlWithRect(GameObject* go)
            {
                if (ControlRect(go) == nullptr)
                    go->AddComponent(ostrel::TypeObjectOf<RectTransform>());
                return go;
            }

            // Pins the corners to the parent's corners. Only the anchors are set, so callers
            // follow with a size delta or offsets; with these anchors a size delta of zero means
            // exactly the parent's size.
            void ControlStretch(RectTransform* rect)
            {
                rect->set_anchorMin(Vector2{0.0f, 0.0f});
                rect->set_anchorMax(Vector2{1.0f, 1.0f});
            }

            void ControlAnchors(RectTransform* rect, Vector2 min, Vector2 max)
            {
                rect->set_anchorMin(min);
                rect->set_anchorMax(max);
            }

            // Places the rect's corners relative to its anchors. On stretched anchors a positive
            // min and a negative max are margins inside the parent.
            void ControlOffsets(RectTransform* rect, Vector2 min, Vector2 max)
            {
                rect->set_lowerLeftOffset(min);
                rect->set_upperRightOffset(max);
            }

            // Leaves alone what it is not asked to set: without sliced the image keeps its type,
            // and with a null colour it keeps its colour. A sliced sprite keeps its borders
            // undistorted when the rect is resized.
            void ControlGraphic(Image* image, Sprite* sprite, bool sliced, const Color* color)
            {
                image->SetSprite(sprite);
                if (sliced)
                    image->SetImageType(ImageType::Sliced);
                if (color != nullptr)
                    image->SetColor(*color);
            }

            // Callers ask only for components they named when creating the object, and use the
            // result unchecked.
            template<typename T>
            T* ControlGet(GameObject* go)
            {
                return go->GetComponent<T>();
            }
        }

        DefaultObjectFactory* DefaultObjectFactory::get_instance()
        {
            // Created on first use and then shared by all callers.
            if (s_Instance.Get() == nullptr)
                s_Instance = ostrel::New<DefaultObjectFactory>();
            return s_Instance;
        }

        GameObject* DefaultObjectFactory::CreateControlObject(System::String* name,
            ostrel::Array<Ref<System::Type>>* components)
        {
            return ostrel::New<GameObject>(name, components);
        }

        void DefaultControls::InitStatics()
        {
            // Every later call returns here, so the methods below can call it freely, even when
            // one of them calls another.
            if (s_Initialized)
                return;
            s_Initialized = true;
            s_Factory = ostrel::As<IControlObjectFactory>(DefaultObjectFactory::get_instance());
            // Thick is the height for controls holding a line of text, thin the one for the
            // slider, scrollbar and toggle. Both are 160 wide.
            s_ThickElementSize = Vector2{160.0f, 30.0f};
            s_ThinElementSize = Vector2{160.0f, 20.0f};
            s_ImageElementSize = Vector2{100.0f, 100.0f};
            s_DefaultSelectableColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
            // White at about 39 percent opacity, so what lies behind a panel or a scroll view
            // shows through.
            s_PanelColor = Color{1.0f, 1.0f, 1.0f, 0.392f};
            // Dark grey: 50 of 255 is about 0.196 per channel.
            s_TextColor = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
        }

        IControlObjectFactory* DefaultControls::GetFactory()
        {
            InitStatics();
            return s_Factory;
        }

        GameObject* DefaultControls::CreateUIElementRoot(System::String* name, Vector2 size,
            ostrel::Array<Ref<System::Type>>* components)
        {
            GameObject* root = ControlWithRect(GetFactory()->CreateControlObject(name, components));
            // While the anchors meet in one point, the size delta is the size itself. A caller
            // that stretches the anchors afterwards has to set it again, as CreatePanel does.
            ControlRect(root)->set_sizeDelta(size);
            return root;
        }

        GameObject* DefaultControls::CreateUIObject(System::String* name, GameObject* parent,
            ostrel::Array<Ref<System::Type>>* components)
        {
            GameObject* go = ControlWithRect(GetFactory()->CreateControlObject(name, components));
            // The parent is set before the caller touches the rect, so the anchors are laid out
            // against the right parent from the start. Siblings are drawn in the order of
            // creation, later ones on top.
            SetParentAndAlign(go, parent);
            return go;
        }

        void DefaultControls::SetParentAndAlign(GameObject* child, GameObject* parent)
        {
            // With no live parent the child stays where it is and keeps its layer.
            if (!LudexEngine::Object::op_Implicit(parent))
                return;
            // False keeps the local position, rotation and scale instead of the place in the
            // world, so the child takes up its layout relative to the new parent.
            child->get_transform()->SetParent(parent->get_transform(), false);
            // Goes through the whole subtree, because a finished control such as a scrollbar may
            // be attached here with children of its own.
            SetLayerRecursively(child, parent->get_layer());
        }

        void DefaultControls::SetLayerRecursively(GameObject* go, int32_t layer)
        {
            go->set_layer(layer);
            Transform* transform = go->get_transform();
            // Goes one level deeper for each child and ends at objects without children.
            for (int32_t i = 0; i < transform->get_childCount(); ++i)
                SetLayerRecursively(transform->GetChild(i)->get_gameObject(), layer);
        }

        // Sets only the colour and the font; wording, alignment and style stay with the caller.
        // CreateInputField derives its hint colour from the one set here.
        void DefaultControls::SetDefaultTextValues(Text* text)
        {
            InitStatics();
            text->SetColor(s_TextColor);
            text->UseBuiltinDefaultFont();
        }

        GameObject* DefaultControls::CreatePanel(ControlResources resources)
        {
            InitStatics();
            GameObject* panel = CreateUIElementRoot(ostrel::NewString("Panel"), s_ThickElementSize,
                ControlTypes<Image>());
            // The stretched anchors and zero delta replace the size given to the root, so the
            // panel fills whatever parent it is put under.
            RectTransform* rect = ControlRect(panel);
            ControlStretch(rect);
            rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
            rect->set_sizeDelta(Vector2{0.0f, 0.0f});
            ControlGraphic(ControlGet<Image>(panel), resources.backgroundSprite, true, &s_PanelColor);
            return panel;
        }

        GameObject* DefaultControls::CreateButton(ControlResources resources)
        {
            InitStatics();
            GameObject* button = CreateUIElementRoot(ostrel::NewString("Button"), s_ThickElementSize,
                ControlTypes<Image, Button>());
            GameObject* label = CreateUIObject(ostrel::NewString(kTextName), button, ControlTypes<Text>());
            ControlGraphic(ControlGet<Image>(button), resources.standardSprite, true, &s_DefaultSelectableColor);
            Text* text = ControlGet<Text>(label);
            text->SetText(ostrel::NewString("Button"));
            text->SetAlignment(4);
            SetDefaultTextValues(text);
            RectTransform* rect = ControlRect(label);
            ControlStretch(rect);
            // A zero delta on stretched anchors makes the label cover the whole button, 160 by 30
            // by default.
            rect->set_sizeDelta(Vector2{0.0f, 0.0f});
            return button;
        }

        GameObject* DefaultControls::CreateText(ControlResources)
        {
            InitStatics();
            GameObject* go = CreateUIElementRoot(ostrel::NewString(kTextName), s_ThickElementSize,
                ControlTypes<Text>());
            Text* text = ControlGet<Text>(go);
            text->SetText(ostrel::NewString("New Text"));
            SetDefaultTextValues(text);
            return go;
        }

        GameObject* DefaultControls::CreateImage(ControlResources)
        {
            InitStatics();
            // No sprite or colour is set, so the image keeps its component's defaults.
            return CreateUIElementRoot(ostrel::NewString("Image"), s_ImageElementSize, ControlTypes<Image>());
        }

        GameObject* DefaultControls::CreateRawImage(ControlResources)
        {
            InitStatics();
            return CreateUIElementRoot(ostrel::NewString("RawImage"), s_ImageElementSize, ControlTypes<RawImage>());
        }

        // The root carries only the slider component; all that is drawn sits on children. The fill
        // and the handle each get an area of their own, and the areas are offset so that the end
        // of the fill stays under the middle of the handle.
        GameObject* DefaultControls::CreateSlider(ControlResources resources)
        {
            InitStatics();
            GameObject* root = CreateUIElementRoot(ostrel::NewString("Slider"), s_ThinElementSize,
                ControlTypes<Slider>());
            GameObject* background = CreateUIObject(ostrel::NewString(kBackgroundName), root, ControlTypes<Image>());
            GameObject* fillArea = CreateUIObject(ostrel::NewString("Fill Area"), root, ControlTypes<RectTransform>());
            GameObject* fill = CreateUIObject(ostrel::NewString("Fill"), fillArea, ControlTypes<Image>());
            GameObject* handleArea = CreateUIObject(ostrel::NewString("Handle Slide Area"), root,
                ControlTypes<RectTransform>());
            GameObject* handle = CreateUIObject(ostrel::NewString(kHandleName), handleArea, ControlTypes<Image>());

            ControlGraphic(ControlGet<Image>(background), resources.backgroundSprite, true, &s_DefaultSelectableColor);
            RectTransform* backgroundRect = ControlRect(background);
            // The middle half of the height: 10 of the slider's 20 units, over the full width.
            ControlAnchors(backgroundRect, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f});
            backgroundRect->set_sizeDelta(Vector2{0.0f, 0.0f});

            RectTransform* fillAreaRect = ControlRect(fillArea);
            ControlAnchors(fillAreaRect, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f});
            // With the pivot in the middle, an area 140 wide (160 - 20) moved 5 to the left runs
            // from -75 to 65 around the slider's centre.
            fillAreaRect->set_anchoredPosition(Vector2{-5.0f, 0.0f});
            fillAreaRect->set_sizeDelta(Vector2{-20.0f, 0.0f});

            Image* fillImage = ControlGet<Image>(fill);
            ControlGraphic(fillImage, resources.standardSprite, true, &s_DefaultSelectableColor);
            // Adds 5 on each side of the fill's anchors. A fill anchored from 0 to 0.5 of its area
            // ends at -75 + 70 + 5 = 0, which is also where a handle anchored at 0.5 of its own
            // area has its centre.
            ControlRect(fill)->set_sizeDelta(Vector2{10.0f, 0.0f});

            RectTransform* handleAreaRect = ControlRect(handleArea);
            ControlStretch(handleAreaRect);
            // Takes half a handle's width off each end: the area runs from -70 to 70, so a 20 wide
            // handle centred on either end just touches the slider's edge at -80 or 80.
            handleAreaRect->set_sizeDelta(Vector2{-20.0f, 0.0f});

            Image* handleImage = ControlGet<Image>(handle);
            // The knob is not sliced, so the image type stays as it was.
            ControlGraphic(handleImage, resources.knobSprite, false, &s_DefaultSelectableColor);
            ControlRect(handle)->set_sizeDelta(Vector2{20.0f, 0.0f});

            Slider* slider = ControlGet<Slider>(root);
            // The slider gets its parts only after their rects are laid out.
            slider->set_fillRect(ControlRect(fill));
            slider->set_handleRect(ControlRect(handle));
            slider->set_targetGraphic(handleImage);
            slider->set_direction(Slider::Direction::LeftToRight);
            return root;
        }

        // Unlike the slider, the root draws the background itself. The dropdown and the scroll
        // view use this method for their bars too, and rework the rect afterwards.
        GameObject* DefaultControls::CreateScrollbar(ControlResources resources)
        {
            InitStatics();
            GameObject* root = CreateUIElementRoot(ostrel::NewString(kScrollbarName), s_ThinElementSize,
                ControlTypes<Image, Scrollbar>());
            GameObject* area = CreateUIObject(ostrel::NewString("Sliding Area"), root, ControlTypes<RectTransform>());
            GameObject* handle = CreateUIObject(ostrel::NewString(kHandleName), area, ControlTypes<Image>());

            ControlGraphic(ControlGet<Image>(root), resources.backgroundSprite, true, &s_DefaultSelectableColor);
            Image* handleImage = ControlGet<Image>(handle);
            ControlGraphic(handleImage, resources.standardSprite, true, &s_DefaultSelectableColor);

            RectTransform* areaRect = ControlRect(area);
            ControlStretch(areaRect);
            // The area shrinks by 20 each way and the handle grows by the same amount. In a 160 by
            // 20 bar the area is 140 by 0, so a handle spanning all of it is 160 by 20, and one
            // whose anchors meet is still 20 by 20.
            areaRect->set_sizeDelta(Vector2{-20.0f, -20.0f});
            ControlRect(handle)->set_sizeDelta(Vector2{20.0f, 20.0f});

            Scrollbar* scrollbar = ControlGet<Scrollbar>(root);
            scrollbar->set_handleRect(ControlRect(handle));
            scrollbar->set_targetGraphic(handleImage);
            return root;
        }

        GameObject* DefaultControls::CreateToggle(ControlResources resources)
        {
            InitStatics();
            GameObject* root = CreateUIElementRoot(ostrel::NewString("Toggle"), s_ThinElementSize,
                ControlTypes<Toggle>());
            // The checkmark is a child of the box, so it moves with it, while the label stands
            // beside the box under the root.
            GameObject* background = CreateUIObject(ostrel::NewString(kBackgroundName), root, ControlTypes<Image>());
            GameObject* checkmark = CreateUIObject(ostrel::NewString("Checkmark"), background, ControlTypes<Image>());
            GameObject* label = CreateUIObject(ostrel::NewString(kLabelName), root, ControlTypes<Text>());

            Toggle* toggle = ControlGet<Toggle>(root);
            toggle->set_isOn(true);
            Image* backgroundImage = ControlGet<Image>(background);
            ControlGraphic(backgroundImage, resources.standardSprite, true, &s_DefaultSelectableColor);
            Image* checkmarkImage = ControlGet<Image>(checkmark);
            // Only the sprite is set; type and colour keep their defaults.
            checkmarkImage->SetSprite(resources.checkmarkSprite);
            Text* text = ControlGet<Text>(label);
            text->SetText(ostrel::NewString("Toggle"));
            SetDefaultTextValues(text);
            toggle->graphic = checkmarkImage;
            toggle->set_targetGraphic(backgroundImage);

            RectTransform* backgroundRect = ControlRect(background);
            // Anchored to the top left corner with its centre at (10, -10), the 20 by 20 box fills
            // the left end of the toggle over its full height of 20.
            ControlAnchors(backgroundRect, Vector2{0.0f, 1.0f}, Vector2{0.0f, 1.0f});
            backgroundRect->set_anchoredPosition(Vector2{10.0f, -10.0f});
            backgroundRect->set_sizeDelta(Vector2{20.0f, 20.0f});
            RectTransform* checkmarkRect = ControlRect(checkmark);
            // Centred in the box and of the same size, so it covers the box exactly.
            ControlAnchors(checkmarkRect, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f});
            checkmarkRect->set_anchoredPosition(Vector2{0.0f, 0.0f});
            checkmarkRect->set_sizeDelta(Vector2{20.0f, 20.0f});
            RectTransform* labelRect = ControlRect(label);
            ControlStretch(labelRect);
            // Starts 3 units after the 20 wide box and stops 5 before the right edge: 160 - 23 - 5
            // leaves 132 for the text.
            ControlOffsets(labelRect, Vector2{23.0f, 1.0f}, Vector2{-5.0f, -2.0f});
            return root;
        }

        GameObject* DefaultControls::CreateInputField(ControlResources resources)
        {
            InitStatics();
            GameObject* root = CreateUIElementRoot(ostrel::NewString("InputField"), s_ThickElementSize,
                ControlTypes<Image, InputField>());
            // Created before the text object, so the hint is drawn beneath what is typed.
            GameObject* placeholder = CreateUIObject(ostrel::NewString("Placeholder"), root, ControlTypes<Text>());
            GameObject* textObject = CreateUIObject(ostrel::NewString(kTextName), root, ControlTypes<Text>());

            ControlGraphic(ControlGet<Image>(root), resources.inputFieldSprite, true, &s_DefaultSelectableColor);
            Text* text = ControlGet<Text>(textObject);
            text->SetText(ostrel::NewString(""));
            // With rich text off, markup typed by the user appears as plain characters.
            text->SetSupportRichText(false);
            SetDefaultTextValues(text);

            Text* hint = ControlGet<Text>(placeholder);
            hint->SetText(ostrel::NewString("Enter text..."));
            hint->SetFontStyle(2);
            // Has to follow SetDefaultTextValues, which gives the text its colour. The hint takes
            // the same grey at half the opacity, 0.5 instead of 1.
            Color hintColor = text->GetColor();
            hintColor.a *= 0.5f;
            hint->SetColor(hintColor);

            for (GameObject* go : {textObject, placeholder})
            {
                RectTransform* rect = ControlRect(go);
                ControlStretch(rect);
                rect->set_sizeDelta(Vector2{0.0f, 0.0f});
                // Both texts get the same margins, so the hint sits where the typing will appear:
                // a 160 by 30 field leaves 140 by 17. The offsets fix position and size together
                // and so override the size delta set above.
                ControlOffsets(rect, Vector2{10.0f, 6.0f}, Vector2{-10.0f, -7.0f});
            }
            InputField* field = ControlGet<InputField>(root);
            field->set_textComponent(text);
            field->set_placeholder(hint);
            return root;
        }

        // The label and the arrow form the closed control. The template beside them is the list to
        // be opened: a scroll rect with a masked viewport, a content rect and one sample item,
        // itself a toggle with background, checkmark and label. Everything is wired first, the
        // rects are laid out after that, and the template is switched off at the end.
        GameObject* DefaultControls::CreateDropdown(ControlResources resources)
        {
            InitStatics();
            GameObject* root = CreateUIElementRoot(ostrel::NewString("Dropdown"), s_ThickElementSize,
                ControlTypes<Image, Dropdown>());
            GameObject* label = CreateUIObject(ostrel::NewString(kLabelName), root, ControlTypes<Text>());
            GameObject* arrow = CreateUIObject(ostrel::NewString("Arrow"), root, ControlTypes<Image>());
            GameObject* templateGo = CreateUIObject(ostrel::NewString("Template"), root,
                ControlTypes<Image, ScrollRect>());
            GameObject* viewport = CreateUIObject(ostrel::NewString(kViewportName), templateGo,
                ControlTypes<Image, Mask>());
            GameObject* content = CreateUIObject(ostrel::NewString(kContentName), viewport,
                ControlTypes<RectTransform>());
            GameObject* item = CreateUIObject(ostrel::NewString("Item"), content, ControlTypes<Toggle>());
            // Comes before the checkmark and the label, so it is drawn behind them.
            GameObject* itemBackground = CreateUIObject(ostrel::NewString("Item Background"), item,
                ControlTypes<Image>());
            GameObject* itemCheckmark = CreateUIObject(ostrel::NewString("Item Checkmark"), item,
                ControlTypes<Image>());
            GameObject* itemLabel = CreateUIObject(ostrel::NewString("Item Label"), item, ControlTypes<Text>());

            GameObject* scrollbarGo = CreateScrollbar(resources);
            scrollbarGo->set_name(ostrel::NewString(kScrollbarName));
            // The scrollbar was built as a root of its own; this moves it into the template and
            // gives its children the template's layer as well.
            SetParentAndAlign(scrollbarGo, templateGo);
            Scrollbar* scrollbar = ControlGet<Scrollbar>(scrollbarGo);
            // Set before the size delta is read back below, because the x found there is kept as
            // the upright bar's width.
            scrollbar->SetDirection(Scrollbar::Direction::BottomToTop, true);
            RectTransform* scrollbarRect = ControlRect(scrollbarGo);
            // Runs along the right edge over the full height. The pivot on that edge keeps the bar
            // inside the template.
            ControlAnchors(scrollbarRect, Vector2{1.0f, 0.0f}, Vector2{1.0f, 1.0f});
            scrollbarRect->set_pivot(Vector2{1.0f, 1.0f});
            scrollbarRect->set_sizeDelta(Vector2{scrollbarRect->get_sizeDelta().x, 0.0f});

            Text* itemText = ControlGet<Text>(itemLabel);
            SetDefaultTextValues(itemText);
            itemText->SetAlignment(3);
            Image* itemBackgroundImage = ControlGet<Image>(itemBackground);
            // A very light grey, about 0.96 per channel, so an item can be told from pure white.
            itemBackgroundImage->SetColor(Color{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f});
            Image* itemCheckmarkImage = ControlGet<Image>(itemCheckmark);
            itemCheckmarkImage->SetSprite(resources.checkmarkSprite);
            Toggle* itemToggle = ControlGet<Toggle>(item);
            itemToggle->set_targetGraphic(itemBackgroundImage);
            itemToggle->graphic = itemCheckmarkImage;
            itemToggle->set_isOn(true);

            // The null colour leaves the template's image with the colour it already has.
            ControlGraphic(ControlGet<Image>(templateGo), resources.standardSprite, true, nullptr);
            ScrollRect* scroll = ControlGet<ScrollRect>(templateGo);
            scroll->set_content(ControlRect(content));
            scroll->set_viewport(ControlRect(viewport));
            // The list scrolls up and down only, so it needs just the one bar.
            scroll->set_horizontal(false);
            scroll->set_movementType(ScrollRect::MovementType::Clamped);
            scroll->set_verticalScrollbar(scrollbar);
            scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
            // A negative spacing lets the viewport reach 3 units under the bar.
            scroll->set_verticalScrollbarSpacing(-3.0f);

            // The image only gives the mask its shape and is not drawn itself.
            ControlGet<Mask>(viewport)->SetShowMaskGraphic(false);
            ControlGraphic(ControlGet<Image>(viewport), resources.maskSprite, true, nullptr);

            Text* labelText = ControlGet<Text>(label);
            SetDefaultTextValues(labelText);
            labelText->SetAlignment(3);
            ControlGet<Image>(arrow)->SetSprite(resources.dropdownArrowSprite);
            Image* rootImage = ControlGet<Image>(root);
            ControlGraphic(rootImage, resources.standardSprite, true, &s_DefaultSelectableColor);

            Dropdown* dropdown = ControlGet<Dropdown>(root);
            dropdown->set_targetGraphic(rootImage);
            dropdown->set_template(ControlRect(templateGo));
            dropdown->set_captionText(labelText);
            dropdown->set_itemText(itemText);

            const char* const options[] = {"Option A", "Option B", "Option C"};
            // Gives the sample item a visible text while the template is being edited; the options
            // proper go into the dropdown's list below.
            itemText->SetText(ostrel::NewString(options[0]));
            for (const char* option : options)
                dropdown->get_options()->Add(ostrel::New<OptionData>(ostrel::NewString(option)));
            // The options were added straight to the list, so the caption is brought up to date by
            // hand.
            dropdown->RefreshShownValue();

            RectTransform* labelRect = ControlRect(label);
            ControlStretch(labelRect);
            // The right margin of 25 is where the arrow begins: the arrow is 20 wide with its
            // centre 15 from the right edge, so it takes the space from 25 to 5.
            ControlOffsets(labelRect, Vector2{10.0f, 6.0f}, Vector2{-25.0f, -7.0f});
            RectTransform* arrowRect = ControlRect(arrow);
            ControlAnchors(arrowRect, Vector2{1.0f, 0.5f}, Vector2{1.0f, 0.5f});
            arrowRect->set_anchoredPosition(Vector2{-15.0f, 0.0f});
            arrowRect->set_sizeDelta(Vector2{20.0f, 20.0f});
            RectTransform* templateRect = ControlRect(templateGo);
            // Anchored to the dropdown's bottom edge with the pivot at its own top, the list hangs
            // below the control at the same width. Moved up by 2, it overlaps the control
            // slightly. It is 150 high.
            ControlAnchors(templateRect, Vector2{0.0f, 0.0f}, Vector2{1.0f, 0.0f});
            templateRect->set_pivot(Vector2{0.5f, 1.0f});
            templateRect->set_anchoredPosition(Vector2{0.0f, 2.0f});
            templateRect->set_sizeDelta(Vector2{0.0f, 150.0f});
            RectTransform* viewportRect = ControlRect(viewport);
            ControlStretch(viewportRect);
            viewportRect->set_pivot(Vector2{0.0f, 1.0f});
            // The pivot on the left edge makes the lost width come off the right, where the bar
            // stands: 160 - 18 leaves 142.
            viewportRect->set_sizeDelta(Vector2{-18.0f, 0.0f});
            RectTransform* contentRect = ControlRect(content);
            // Fixed to the top of the viewport with the pivot at its top, so a taller content
            // grows downwards and the first items stay in place.
            ControlAnchors(contentRect, Vector2{0.0f, 1.0f}, Vector2{1.0f, 1.0f});
            contentRect->set_pivot(Vector2{0.5f, 1.0f});
            contentRect->set_anchoredPosition(Vector2{0.0f, 0.0f});
            // The content is 28 high and the sample item 20 and centred in it, which leaves 4
            // above and below.
            contentRect->set_sizeDelta(Vector2{0.0f, 28.0f});
            RectTransform* itemRect = ControlRect(item);
            ControlAnchors(itemRect, Vector2{0.0f, 0.5f}, Vector2{1.0f, 0.5f});
            itemRect->set_sizeDelta(Vector2{0.0f, 20.0f});
            RectTransform* itemBackgroundRect = ControlRect(itemBackground);
            ControlStretch(itemBackgroundRect);
            itemBackgroundRect->set_sizeDelta(Vector2{0.0f, 0.0f});
            RectTransform* itemCheckmarkRect = ControlRect(itemCheckmark);
            ControlAnchors(itemCheckmarkRect, Vector2{0.0f, 0.5f}, Vector2{0.0f, 0.5f});
            // The checkmark takes the item's first 20 units, centred on 10, and the item's label
            // starts right after it at 20.
            itemCheckmarkRect->set_anchoredPosition(Vector2{10.0f, 0.0f});
            itemCheckmarkRect->set_sizeDelta(Vector2{20.0f, 20.0f});
            RectTransform* itemLabelRect = ControlRect(itemLabel);
            ControlStretch(itemLabelRect);
            ControlOffsets(itemLabelRect, Vector2{20.0f, 1.0f}, Vector2{-10.0f, -2.0f});

            // Switched off last, after all of its parts have been found and set up, so a new
            // dropdown shows up closed.
            templateGo->SetActive(false);
            return root;
        }

        // A fixed 200 by 200 view with a bar for each direction. The bars are created after the
        // viewport, so they are drawn over it.
        GameObject* DefaultControls::CreateScrollView(ControlResources resources)
        {
            InitStatics();
            GameObject* root = CreateUIElementRoot(ostrel::NewString("Scroll View"), Vector2{200.0f, 200.0f},
                ControlTypes<Image, ScrollRect>());
            GameObject* viewport = CreateUIObject(ostrel::NewString(kViewportName), root, ControlTypes<Image, Mask>());
            GameObject* content = CreateUIObject(ostrel::NewString(kContentName), viewport,
                ControlTypes<RectTransform>());

            GameObject* horizontalGo = CreateScrollbar(resources);
            // Both bars come from CreateScrollbar with the same name, so each is renamed to tell
            // them apart.
            horizontalGo->set_name(ostrel::NewString("Scrollbar Horizontal"));
            SetParentAndAlign(horizontalGo, root);
            RectTransform* horizontalRect = ControlRect(horizontalGo);
            // Lies along the bottom edge at the full width of 200. The thickness is read back from
            // the bar, which was made 20 high, and the pivot in the lower left corner keeps it
            // inside the view.
            ControlAnchors(horizontalRect, Vector2{0.0f, 0.0f}, Vector2{1.0f, 0.0f});
            horizontalRect->set_pivot(Vector2{0.0f, 0.0f});
            horizontalRect->set_sizeDelta(Vector2{0.0f, horizontalRect->get_sizeDelta().y});

            GameObject* verticalGo = CreateScrollbar(resources);
            verticalGo->set_name(ostrel::NewString("Scrollbar Vertical"));
            SetParentAndAlign(verticalGo, root);
            // As in the dropdown, the direction is set before the width is read back from the size
            // delta.
            ControlGet<Scrollbar>(verticalGo)->SetDirection(Scrollbar::Direction::BottomToTop, true);
            RectTransform* verticalRect = ControlRect(verticalGo);
            ControlAnchors(verticalRect, Vector2{1.0f, 0.0f}, Vector2{1.0f, 1.0f});
            verticalRect->set_pivot(Vector2{1.0f, 1.0f});
            verticalRect->set_sizeDelta(Vector2{verticalRect->get_sizeDelta().x, 0.0f});

            RectTransform* viewportRect = ControlRect(viewport);
            ControlStretch(viewportRect);
            // Covers the whole view, with no room kept for the bars here; the visibility modes set
            // below leave that to the scroll rect.
            viewportRect->set_sizeDelta(Vector2{0.0f, 0.0f});
            viewportRect->set_pivot(Vector2{0.0f, 1.0f});
            RectTransform* contentRect = ControlRect(content);
            ControlAnchors(contentRect, Vector2{0.0f, 1.0f}, Vector2{1.0f, 1.0f});
            // At 300 high in a 200 high viewport, the content can be scrolled by 100. It is
            // exactly as wide as the viewport, so there is nothing to scroll sideways until it is
            // widened. The pivot keeps its top left corner fixed when it grows.
            contentRect->set_sizeDelta(Vector2{0.0f, 300.0f});
            contentRect->set_pivot(Vector2{0.0f, 1.0f});

            ScrollRect* scroll = ControlGet<ScrollRect>(root);
            scroll->set_content(contentRect);
            scroll->set_viewport(viewportRect);
            scroll->set_horizontalScrollbar(ControlGet<Scrollbar>(horizontalGo));
            scroll->set_verticalScrollbar(ControlGet<Scrollbar>(verticalGo));
            // Each bar hides when its direction has nothing to scroll, and the viewport then takes
            // over its space.
            scroll->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
            scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
            scroll->set_horizontalScrollbarSpacing(-3.0f);
            scroll->set_verticalScrollbarSpacing(-3.0f);

            // The half transparent panel colour is used here, not the opaque white of the other
            // controls.
            ControlGraphic(ControlGet<Image>(root), resources.backgroundSprite, true, &s_PanelColor);
            ControlGet<Mask>(viewport)->SetShowMaskGraphic(false);
            ControlGraphic(ControlGet<Image>(viewport), resources.maskSprite, true, nullptr);
            return root;
        }
    }
}

OSTREL_STRUCT(LudexEngine::UI::ControlResources)
{
    OSTREL_FIELDS(standardSprite, backgroundSprite, inputFieldSprite, knobSprite, checkmarkSprite, dropdownArrowSprite,
        maskSprite)
}

OSTREL_INTERFACE(LudexEngine::UI::IControlObjectFactory)
{
    OSTREL_ABSTRACT(CreateControlObject)
}

OSTREL_CLASS(LudexEngine::UI::DefaultObjectFactory, System::Object)
{
    OSTREL_IMPLEMENTS(LudexEngine::UI::IControlObjectFactory)
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_instance, CreateControlObject)
}

// Abstract together with Sealed marks a static class to the runtime: it can be neither created nor
// derived from.
OSTREL_CLASS(LudexEngine::UI::DefaultControls, System::Object, Abstract | Sealed)
{
    OSTREL_FIELD(s_Factory, Private)
    OSTREL_FIELDS(s_Initialized, s_ThickElementSize, s_ThinElementSize, s_ImageElementSize, s_DefaultSelectableColor,
        s_PanelColor, s_TextColor)
    OSTREL_METHODS(InitStatics, GetFactory, CreatePanel, CreateButton, CreateText, CreateImage, CreateRawImage,
        CreateSlider, CreateScrollbar, CreateToggle, CreateInputField, CreateDropdown, CreateScrollView,
        CreateUIElementRoot, CreateUIObject, SetParentAndAlign, SetLayerRecursively, SetDefaultTextValues)
}
