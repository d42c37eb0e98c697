// The managed GUI's events from key descriptions, their comparison and text; style states and the
// offset wrappers over a style's record; skins: twenty named styles, custom styles, the by-name cache,
// the error style and the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/MonoManager.h"
#include "Testing/LogCapture.h"

namespace
{
    namespace IM = LudexEngine::IMGUIModule;

    // Keeps one char of each managed character, so it suits comparisons with ASCII text. A null
    // string reads as empty and can't be told from an empty one.
    std::string Text(System::String* s)
    {
        std::string text;
        for (int32_t i = 0; s != nullptr && i < s->length; ++i)
            text += char(s->chars[i]);
        return text;
    }

    // The bytes are read as UTF-8: "\xC3\x89" below arrives as one letter, whose lower-case form
    // is expected as 0xE9.
    System::String* Managed(const char* text)
    {
        return ostrel::NewString(text);
    }

    // Gives the record behind the managed event, not a copy. Tests write fields through it that
    // the managed methods then read, and the event must not be null.
    InputEvent& Native(IM::Event* event)
    {
        return *static_cast<InputEvent*>(event->m_Ptr.value);
    }

    // Each test gets its own scripting manager, on the runtime that the base class started for the
    // whole suite.
    class GUISkinTest : public IMGUITests::ManagedGUITest
    {
    protected:
        void SetUp() override
        {
            // The engine's assembly has to stay first, because MakeScriptingManager gives type 0
            // to the first name and type 2 to the rest.
            m_Mono = IMGUITests::MakeScriptingManager(
                {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.IMGUIModule.dll"});
        }
        void TearDown() override { Object::DestroyObject(m_Mono); }

        // Writes type and modifiers straight into the record, so a test can build an event of any
        // type, including one given as a bare number such as 13.
        static IM::Event* NewEvent(int64_t type, int32_t modifiers = 0)
        {
            IM::Event* event = ostrel::New<IM::Event>();
            Native(event).type = type;
            Native(event).modifiers = modifiers;
            return event;
        }
    };
}

// The prefixes add modifier bits: # is 1, ^ is 2, & is 4 and % is 8. So "^&%B" gives 14 and the
// lower-cased key 'b'. A plain letter also fills in the character, but one with a prefix leaves it
// 0.
TEST_F(GUISkinTest, KeyDescriptionsGiveKeyDownEventsByTheirPrefixesAndNames)
{
    // The bit that keys such as up, pgup and f15 add to the prefixes: "#Page Down" gives 1 | 0x40,
    // which is 65. "LeftArrow" and "%keypad7" are expected without it.
    const int32_t kFunction = 0x40;
    const struct
    {
        const char* description;
        int32_t modifiers;
        int32_t character;
        int32_t keyCode;
        // Set for a prefix with no key after it and for an unknown name. The empty description is
        // no error and gives a key-down event without a key.
        bool error;
    } cases[] = {
        {"a", 0, 'a', 'a', false},
        // Letters outside ASCII are lower-cased too.
        {"\xC3\x89", 0, 0xE9, 0xE9, false},
        {"#\xCE\xA9", 1, 0, 0x3C9, false},
        {"#a", 1, 0, 'a', false},
        {"^&%B", 2 | 4 | 8, 0, 'b', false},
        {"up", kFunction, 0, 273, false},
        {"#Page Down", 1 | kFunction, 0, 281, false},
        {"pgup", kFunction, 0, 280, false},
        {"return", 0, '\n', 13, false},
        {"space", 0, ' ', 32, false},
        {"[+]", 0, '+', 270, false},
        {"enter", 0, '\n', 271, false},
        {"f15", kFunction, 0, 296, false},
        {"tab", 0, 0, 9, false},
        {"LeftArrow", 0, 0, 276, false},
        {"%keypad7", 8, 0, 263, false},
        {"#", 1, 0, 0, true},
        {"nosuchkey", 0, 0, 0, true},
        {"", 0, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case keeps an error logged by one description out of the next
        // one's count.
        LogCapture log;
        IM::Event* event = IM::Event::FromKeyDescription(Managed(c.description));
        const InputEvent& native = Native(event);
        EXPECT_EQ(InputEvent::kKeyDown, native.type) << c.description;
        EXPECT_EQ(c.modifiers, native.modifiers) << c.description;
        EXPECT_EQ(c.character, native.character) << c.description;
        EXPECT_EQ(c.keyCode, native.keyCode) << c.description;
        EXPECT_EQ(c.error ? 1u : 0u, log.CountOfType(LogType_Error)) << c.description;
    }
    EXPECT_EQ(InputEvent::kKeyDown, Native(IM::Event::FromKeyDescription(nullptr)).type);
    // A function key's bit is cleared again by return.
    LogCapture log;
    IM::Event* event = IM::Event::FromKeyDescription(Managed("^return"));
    EXPECT_EQ(2, Native(event).modifiers);
}

// Key events are equal when key and modifiers match, with bit 0x20 left out of the comparison:
// modifiers 1 and 0x21 count as the same.
TEST_F(GUISkinTest, EventsCompareByTypeModifiersAndKeyOrPosition)
{
    IM::Event* a = NewEvent(InputEvent::kKeyDown, 1);
    IM::Event* b = NewEvent(InputEvent::kKeyDown, 1 | 0x20);
    Native(a).keyCode = Native(b).keyCode = 97;
    EXPECT_TRUE(a->EqualsImpl(b));
    EXPECT_NE(a->GetHashCodeImpl(), b->GetHashCodeImpl());
    // 97 * 37 is 3589, which is odd already, so OR-ing in modifier 1 leaves 3589.
    EXPECT_EQ(97 * 37 | 1, a->GetHashCodeImpl());
    Native(b).keyCode = 98;
    EXPECT_FALSE(a->EqualsImpl(b));
    Native(b).modifiers = 2;
    // The key matches again, so the modifiers alone make the events differ.
    Native(b).keyCode = 97;
    EXPECT_FALSE(a->EqualsImpl(b));

    // Presses are filtered by the visible area; drags are not.
    IM::Event* down = NewEvent(InputEvent::kMouseDrag);
    IM::Event* near = NewEvent(InputEvent::kMouseDrag);
    Native(down).mousePosition = Vector2f(10.0f, 20.0f);
    // Floats near 20 lie about 0.0000019 apart, so this literal becomes the next float above 20.
    // The positions are therefore not bitwise equal, and the check passes only if they are
    // compared with a tolerance.
    Native(near).mousePosition = Vector2f(10.0f, 20.000001f);
    EXPECT_TRUE(down->EqualsImpl(near));
    Native(near).mousePosition = Vector2f(11.0f, 20.0f);
    EXPECT_FALSE(down->EqualsImpl(near));
    EXPECT_FALSE(down->EqualsImpl(a));
    EXPECT_FALSE(down->EqualsImpl(nullptr));
    // An object of another class must be turned down by its type, before its memory is read as an
    // event.
    EXPECT_FALSE(down->EqualsImpl(Managed("MouseDown")));

    IM::Event* repaint = NewEvent(InputEvent::kRepaint);
    IM::Event* other = NewEvent(InputEvent::kRepaint);
    // Two repaint events with the same fields still differ; such an event equals just itself.
    EXPECT_FALSE(repaint->EqualsImpl(other));
    EXPECT_TRUE(repaint->EqualsImpl(repaint));
    EXPECT_EQ(37, repaint->GetHashCodeImpl());
}

// The layout of the text depends on the event type, and the runs of spaces are part of it. Key
// events write the character as a number, 'A' as 65, and drop that field when it is 0. Modifier
// bits are written as names, so 2 | 0x40 becomes "Control, FunctionKey".
TEST_F(GUISkinTest, EventsWriteTheirTypeAndFieldsAsText)
{
    IM::Event* key = NewEvent(InputEvent::kKeyDown, 1);
    Native(key).character = 'A';
    Native(key).keyCode = 97;
    EXPECT_EQ("Event:KeyDown   Character:65   Modifiers:Shift   KeyCode:97", Text(key->ToStringImpl()));
    Native(key).character = 0;
    Native(key).modifiers = 2 | 0x40;
    EXPECT_EQ("Event:KeyDown   Modifiers:Control, FunctionKey   KeyCode:97", Text(key->ToStringImpl()));
    IM::Event* mouse = NewEvent(InputEvent::kMouseDrag);
    Native(mouse).mousePosition = Vector2f(1.5f, -2.0f);
    // Positions are written with two decimals, and here a single space stands before the
    // modifiers.
    EXPECT_EQ("Event: MouseDrag   Position: (1.50, -2.00) Modifiers: None", Text(mouse->ToStringImpl()));
    IM::Event* command = NewEvent(13);
    Native(command).SetCommandName("Copy");
    EXPECT_EQ("Event: ValidateCommand  \"Copy\"", Text(command->ToStringImpl()));
    // A layout event has no fields to show, so its type name stands alone, without the "Event:"
    // prefix.
    EXPECT_EQ("Layout", Text(NewEvent(InputEvent::kLayout)->ToStringImpl()));
}

TEST_F(GUISkinTest, StateAndOffsetWrappersReachIntoTheStyleRecord)
{
    IM::GUIStyle* style = ostrel::New<IM::GUIStyle>();
    // The native record that the wrappers point into. Reading it directly shows that a setter
    // wrote to the style itself and not to a copy.
    auto& record = *static_cast<::GUIStyle*>(style->m_Ptr.value);
    record.margin = RectOffset{1, 2, 3, 4};
    LudexEngine::RectOffset* margin = style->get_margin();
    EXPECT_EQ(margin, style->get_margin());
    // The fields are left, right, top, bottom, so horizontal is 1 + 2 and vertical is 3 + 4.
    EXPECT_EQ(3, margin->get_horizontal());
    EXPECT_EQ(7, margin->get_vertical());
    margin->set_left(10);
    EXPECT_EQ(10, record.margin.left);
    style->get_padding()->set_bottom(6);
    EXPECT_EQ(6, record.padding.bottom);
    // The wrapper of a style never frees the style's memory.
    margin->Finalize();
    // The offset is still readable after the finaliser ran, so the wrapper kept its pointer and
    // the style kept its record.
    EXPECT_EQ(10, margin->get_left());

    IM::GUIStyleState* normal = style->get_normal();
    EXPECT_EQ(normal, style->get_normal());
    normal->set_textColor(LudexEngine::Color{0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(0.5f, record.states[::GUIStyle::kNormal].textColor.g);

    // Stand-alone offsets and states own their records, freed once.
    LudexEngine::RectOffset* own = ostrel::New<LudexEngine::RectOffset>(4, 3, 2, 1);
    // Left and top move the corner, to 10 + 4 and 20 + 2. The size loses both sides: 5 - 4 - 3 is
    // -2 and 2 - 2 - 1 is -1. Negative sizes are kept, not clamped to 0.
    const LudexEngine::Rect shrunk = own->Remove(LudexEngine::Rect{10.0f, 20.0f, 5.0f, 2.0f});
    EXPECT_EQ(14.0f, shrunk.x);
    EXPECT_EQ(22.0f, shrunk.y);
    EXPECT_EQ(-2.0f, shrunk.width);
    EXPECT_EQ(-1.0f, shrunk.height);
    EXPECT_EQ("RectOffset (l:4 r:3 t:2 b:1)", Text(own->ToStringImpl()));
    own->Finalize();
    // The first call frees the record and clears the pointer; the second has to find null and do
    // nothing, or the memory would be freed twice.
    own->Finalize();
    EXPECT_EQ(nullptr, own->m_Ptr.value);
    IM::GUIStyleState* state = ostrel::New<IM::GUIStyleState>();
    state->set_textColor(LudexEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(1.0f, state->get_textColor().r);
    state->Finalize();
    state->Finalize();
    EXPECT_EQ(nullptr, state->m_Ptr.value);
}

TEST_F(GUISkinTest, ASkinNamesItsTwentyStylesAndFindsThemByNameInAnyCase)
{
    IM::GUISkin* skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
    ASSERT_NE(nullptr, skin->m_CustomStyles.Get());
    // A new skin starts with one empty custom slot, so building the cache has to cope with null
    // entries.
    EXPECT_EQ(1, skin->m_CustomStyles->Length());
    EXPECT_EQ(nullptr, (*skin->m_CustomStyles)[0].Get());
    skin->BuildStyleCache();
    for (int32_t slot = 1; slot <= IM::GUISkin::kBuiltinStyleCount; ++slot)
    {
        IM::GUIStyle* style = skin->GetBuiltinStyle(slot);
        ASSERT_NE(nullptr, style) << slot;
        EXPECT_EQ(IM::GUISkin::BuiltinStyleName(slot), Text(style->get_name())) << slot;
        EXPECT_EQ(style, skin->FindStyle(Managed(IM::GUISkin::BuiltinStyleName(slot)))) << slot;
    }
    // The null custom entry is not counted; the twenty are the built-in styles.
    EXPECT_EQ(20, skin->GetStyles()->get_Count());
    EXPECT_EQ(skin->get_button(), skin->FindStyle(Managed("BUTTON")));
    EXPECT_EQ(skin->get_textArea(), skin->FindStyle(Managed("TextArea")));
    EXPECT_EQ(nullptr, skin->FindStyle(Managed("nothing")));

    // A custom style of a built-in name replaces the cache entry, not the slot.
    IM::GUIStyle* builtinButton = skin->get_button();
    IM::GUIStyle* custom = ostrel::New<IM::GUIStyle>();
    custom->set_name(Managed("Button"));
    IM::GUIStyle* mine = ostrel::New<IM::GUIStyle>();
    mine->set_name(Managed("mine"));
    // Letters outside ASCII match in either case too.
    IM::GUIStyle* accented = ostrel::New<IM::GUIStyle>();
    accented->set_name(Managed("\xC3\x84rger\xCE\xA9"));
    // Entry 1 stays null on purpose: a gap in the middle must not stop the later styles from being
    // found.
    auto* customs = IM::GUIStyles::New(4);
    (*customs)[0] = custom;
    (*customs)[2] = mine;
    (*customs)[3] = accented;
    // The setter rebuilds the cache itself, which is why the lookups below need no BuildStyleCache
    // call.
    skin->set_customStyles(customs);
    EXPECT_EQ(custom, skin->FindStyle(Managed("button")));
    EXPECT_EQ(builtinButton, skin->get_button());
    EXPECT_EQ(mine, skin->GetStyle(Managed("MINE")));
    EXPECT_EQ(accented, skin->FindStyle(Managed("\xC3\xA4RGER\xCF\x89")));
    // The custom style keeps its own spelling; just the built-in slots are given their names.
    EXPECT_EQ("Button", Text(custom->get_name()));

    // Setting a style renames every built-in one again.
    skin->get_label()->set_name(Managed("renamed"));
    IM::GUIStyle* box = ostrel::New<IM::GUIStyle>();
    // Replacing one slot names the new style "box" and also turns the label's "renamed" back into
    // "label".
    skin->set_box(box);
    EXPECT_EQ("label", Text(skin->get_label()->get_name()));
    EXPECT_EQ("box", Text(box->get_name()));

    // A null custom array is reported and the cache is still built.
    {
        LogCapture log;
        skin->set_customStyles(nullptr);
        EXPECT_EQ(1u, log.Count());
        // With the custom styles gone, the name leads back to the built-in button.
        EXPECT_EQ(builtinButton, skin->FindStyle(Managed("button")));
    }
}

TEST_F(GUISkinTest, ReservedSlotsAreSkinPropertiesThatScriptsReachByName)
{
    // Returns the first method of that name without looking at its parameters, or null when there
    // is none. The iterator has to start as null and be kept between calls, since it holds the
    // position in the class's method list.
    auto method = [](ostrel::Class* klass, const char* name) -> ostrel::Method* {
        void* it = nullptr;
        while (ostrel::Method* m = ostrel_api_class_next_method(klass, &it))
            if (std::string(m->name) == name)
                return m;
        return nullptr;
    };
    IM::GUISkin* skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
    // Samples of the reserved slots, with 20 being the last built-in one.
    for (int32_t slot : {3, 7, 20})
    {
        const std::string property = "reservedStyle" + std::to_string(slot);
        ostrel::Method* setter = method(skin->klass, ("set_" + property).c_str());
        ostrel::Method* getter = method(skin->klass, ("get_" + property).c_str());
        ASSERT_NE(nullptr, setter) << property;
        ASSERT_NE(nullptr, getter) << property;
        IM::GUIStyle* style = ostrel::New<IM::GUIStyle>();
        // A reference argument is passed as the object pointer itself, not as the address of a
        // variable that holds it.
        void* args[1] = {style};
        OstrelException* exception = nullptr;
        ostrel_api_invoke(setter, skin, args, &exception);
        ASSERT_EQ(nullptr, exception) << property;
        // Setting the slot rebuilt the cache: the style carries the slot's name and is found by it.
        EXPECT_EQ(property, Text(style->get_name()));
        EXPECT_EQ(style, skin->FindStyle(Managed(property.c_str())));
        // The getter must return the very object that was set, so the pointers are compared.
        EXPECT_EQ(reinterpret_cast<OstrelObject*>(style), ostrel_api_invoke(getter, skin, nullptr, &exception));
    }
    EXPECT_NE(nullptr, method(ostrel::New<IM::GUIStyle>()->klass, "CalcMinMaxWidth"));
}

TEST_F(GUISkinTest, EnumeratingASkinWalksItsCachedStylesAndBuildsTheCacheFirst)
{
    IM::GUISkin* skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
    IM::GUIStyle* mine = ostrel::New<IM::GUIStyle>();
    mine->set_name(Managed("mine"));
    auto* customs = IM::GUIStyles::New(1);
    (*customs)[0] = mine;
    // Writing the field goes round set_customStyles, so no cache is built here. With the cached
    // styles null as well, GetEnumerator has to build the cache before the walk can see "mine".
    skin->m_CustomStyles = customs;
    skin->m_StyleCacheStyles = nullptr;

    System::Collections::IEnumerator* walk = skin->GetEnumerator();
    std::vector<System::Object*> seen;
    while (walk->MoveNext())
        seen.push_back(walk->get_Current());
    // Twenty built-in styles and one custom style. The built-in ones come first, so "mine" is at
    // index 20.
    ASSERT_EQ(21u, seen.size());
    EXPECT_EQ(reinterpret_cast<System::Object*>(skin->GetStyles()->get_Item(0)), seen[0]);
    EXPECT_EQ(reinterpret_cast<System::Object*>(mine), seen[20]);
    walk->Reset();
    // Reset puts the walk before the first style, so MoveNext is needed before Current can be
    // read.
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(seen[0], walk->get_Current());
}

TEST_F(GUISkinTest, AnUnknownStyleIsWarnedAboutAndGivesTheRedErrorStyle)
{
    IM::GUISkin* skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
    LogCapture log;
    IM::GUIStyle* style = skin->GetStyle(Managed("missing"));
    // The error style is shared: a failed lookup returns the same object as get_error, not null.
    EXPECT_EQ(IM::GUISkin::get_error(), style);
    ASSERT_EQ(1u, log.CountOfType(LogType_Warning));
    EXPECT_NE(std::string::npos, log.Messages()[0].find("missing"));
    EXPECT_TRUE(style->get_stretchHeight());
    const LudexEngine::Color red = style->get_normal()->get_textColor();
    EXPECT_EQ(1.0f, red.r);
    EXPECT_EQ(0.0f, red.g);
    // Drops the current skin and the shared error style, so the next get_error makes a new object.
    // This has to follow the checks that compare with the old one.
    IM::GUISkin::ResetStatics();
    EXPECT_EQ(nullptr, IM::GUISkin::s_Current.Get());
    EXPECT_NE(style, IM::GUISkin::get_error());
}

TEST_F(GUISkinTest, SettingsReadTheNativeCursorSpeedWhenTheirsIsNegative)
{
    IM::GUISettings* settings = ostrel::New<IM::GUISettings>();
    EXPECT_TRUE(settings->get_doubleClickSelectsWord());
    EXPECT_TRUE(settings->get_tripleClickSelectsLine());
    EXPECT_EQ(2.0f, settings->get_cursorFlashSpeed());
    EXPECT_EQ(0.5f, settings->get_selectionColor().r);
    // Zero is a value of its own and not a request for the fallback, so the answer is 0 and not
    // the 2 that fresh settings give.
    settings->cursorFlashSpeed = 0.0f;
    EXPECT_EQ(0.0f, settings->get_cursorFlashSpeed());
    settings->cursorFlashSpeed = 0.7f;
    EXPECT_EQ(0.7f, settings->get_cursorFlashSpeed());
}

// Stretch uses the whole of both rectangles, Fit shrinks the screen rectangle, and Crop shrinks
// the source rectangle, which is in fractions of the texture. Whatever is shrunk is centred.
TEST_F(GUISkinTest, TexturesAreFittedIntoTheirRectanglesByScaleMode)
{
    using IM::TextureScaleMode;
    const struct
    {
        TextureScaleMode mode;
        LudexEngine::Rect position;
        // Width divided by height. Fitting 2 into 100 x 100 gives a height of 100 / 2 = 50, and y
        // moves by half the rest, 20 + 25 = 45. Cropping 2 to that square keeps 1 / 2 of the
        // texture's width, starting at 0.25. Cropping 0.5 to 100 x 50 keeps 0.5 / 2 = 0.25 of its
        // height, starting at 0.375.
        float aspect;
        LudexEngine::Rect screen, source;
    } cases[] = {
        {TextureScaleMode::Stretch, {10, 20, 100, 100}, 2.0f, {10, 20, 100, 100}, {0, 0, 1, 1}},
        {TextureScaleMode::Fit, {10, 20, 100, 100}, 2.0f, {10, 45, 100, 50}, {0, 0, 1, 1}},
        {TextureScaleMode::Fit, {10, 20, 100, 50}, 0.5f, {47.5f, 20, 25, 50}, {0, 0, 1, 1}},
        {TextureScaleMode::Crop, {10, 20, 100, 100}, 2.0f, {10, 20, 100, 100}, {0.25f, 0, 0.5f, 1}},
        {TextureScaleMode::Crop, {10, 20, 100, 50}, 0.5f, {10, 20, 100, 50}, {0, 0.375f, 1, 0.25f}},
    };
    for (const auto& c : cases)
    {
        LudexEngine::Rect screen{}, source{};
        EXPECT_TRUE(IM::GUI::ComputeScaledTextureRects(c.position, c.mode, c.aspect, &screen, &source));
        // Both results are laid out as arrays in the same order, so a failure can name the value:
        // 0 to 3 are the screen rectangle, 4 to 7 the source.
        const float got[8] = {screen.x, screen.y, screen.width, screen.height, source.x, source.y, source.width,
            source.height};
        const float want[8] = {c.screen.x, c.screen.y, c.screen.width, c.screen.height, c.source.x, c.source.y,
            c.source.width, c.source.height};
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(want[i], got[i]) << int(c.mode) << " value " << i;
    }
    // The values all differ and none is 0, so a write by the failing call would show. An unknown
    // mode must return false and leave both rectangles as they were.
    LudexEngine::Rect screen{1, 2, 3, 4}, source{5, 6, 7, 8};
    EXPECT_FALSE(IM::GUI::ComputeScaledTextureRects({0, 0, 10, 10}, TextureScaleMode(7), 1.0f, &screen, &source));
    EXPECT_EQ(1.0f, screen.x);
    EXPECT_EQ(8.0f, source.height);
}
