// Fonts and text meshes as scripts reach them: the texture-rebuilt notification, glyph queries and
// requests, script-made fonts, a text mesh's and a GUI text's text, font and alignment, and the
// character record's derived bounds and corners.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"
#include "Modules/IMGUI/IMGUITextGenerator.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/Public/TextRenderingModule.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Platform/Ostrel/OstrelApi.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/Shaders/Material.h"

using namespace TextRenderingTests;

namespace
{
    // Static members because the delegates are made from plain functions given as template
    // arguments, which carry no object to count in.
    struct RebuildRecord
    {
        static inline int eventCalls = 0;
        static inline int ownCalls = 0;
        static inline LudexEngine::Font* lastFont = nullptr;
        static void OnRebuilt(LudexEngine::Font* font)
        {
            ++eventCalls;
            lastFont = font;
        }
        static void OnOwnCallback() { ++ownCalls; }
    };
}

// Caches glyphs in three passes: ten at size 16 before a managed wrapper exists, all 94 at size 64
// with both listeners attached, and all 94 at size 96 with only the font's own callback left.
TEST(FontScriptTests, GrownTextureNotifiesTheEventThenTheFontsOwnCallback)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    TextRendering::Font* font = MakeDynamicFont(kDejaVuSans, 16);
    std::vector<uint16_t> text;
    for (uint16_t c = 33; c < 127; ++c)
        text.push_back(c);

    // No managed object yet: nothing to notify, and nothing fails.
    ASSERT_TRUE(font->GetImpl()->CacheFontForText(text.data(), 10, 16, 0, nullptr, 1.0f));
    EXPECT_EQ(0, RebuildRecord::eventCalls);

    // The wrapper is the module's own Font class (so script fields and resource lookups of that class keep it).
    ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(font);
    ASSERT_NE(nullptr, wrapper);
    ASSERT_EQ(ScriptingManager::FindModuleClass("Font", "TextRendering"), ScriptingApi::ObjectClass(wrapper));
    // The downcast itself checks nothing; the class comparison above is what makes it valid.
    auto* managed = static_cast<LudexEngine::Font*>(ToOstrel(wrapper));
    using Handler = LudexEngine::Font::TextureRebuiltHandler;
    // Kept in a local because the removal further down has to name the same delegate.
    Handler* handler = ostrel::NewDelegate<Handler, &RebuildRecord::OnRebuilt>();
    LudexEngine::Font::add_textureRebuilt(handler);
    managed->textureRebuildCallback =
        ostrel::NewDelegate<LudexEngine::Font::FontTextureRebuildCallback, &RebuildRecord::OnOwnCallback>();

    // Every glyph at a large size outgrows the texture, which is rebuilt.
    ASSERT_TRUE(font->GetImpl()->CacheFontForText(text.data(), int32_t(text.size()), 64, 0, nullptr, 1.0f));
    // One request may rebuild the texture more than once, so the exact number is left open, but
    // both listeners must have heard equally many.
    EXPECT_GE(RebuildRecord::eventCalls, 1);
    EXPECT_EQ(RebuildRecord::eventCalls, RebuildRecord::ownCalls);
    EXPECT_EQ(managed, RebuildRecord::lastFont);

    // Removed from the event, only the font's own callback hears the next rebuild.
    LudexEngine::Font::remove_textureRebuilt(handler);
    const int before = RebuildRecord::eventCalls;
    ASSERT_TRUE(font->GetImpl()->CacheFontForText(text.data(), int32_t(text.size()), 96, 0, nullptr, 1.0f));
    EXPECT_EQ(before, RebuildRecord::eventCalls);
    // Both counters were equal after the previous pass, so the event count taken before this one
    // also serves as the old value of ownCalls. A higher number proves that a rebuild took place
    // and that the unchanged event count is not just the result of a texture that was large
    // enough.
    EXPECT_GT(RebuildRecord::ownCalls, before);

    managed->textureRebuildCallback = nullptr;
    DestroyFont(font);
    Object::DestroyObject(mono);
}

namespace
{
    // A font's own rebuilt callback that destroys the font as a script does.
    struct DestroyOnRebuild
    {
        // The font the next callback destroys, set by FontDestroyedOnRebuild. Null makes the
        // callback do nothing.
        static inline TextRendering::Font* font = nullptr;
        static void OnOwnCallback()
        {
            if (font != nullptr)
                LudexEngine::Object::DestroyImmediate(
                    static_cast<LudexEngine::Object*>(ToOstrel(Scripting::GetManagedWrapper(font))));
            // Cleared at once, so that a further callback does not reach for the destroyed font.
            font = nullptr;
        }
    };

    // Makes a dynamic font that destroys itself at its next rebuilt callback. The texture is
    // handed out because it can't be read from the font afterwards, and the tests destroy it
    // themselves. DestroyOnRebuild holds one font at a time, so a second call before the first
    // font is gone would replace it.
    TextRendering::Font* FontDestroyedOnRebuild(Texture*& texture)
    {
        TextRendering::Font* font = MakeDynamicFont(kDejaVuSans, 16);
        texture = font->m_Texture;
        auto* managed = static_cast<LudexEngine::Font*>(ToOstrel(Scripting::GetManagedWrapper(font)));
        managed->textureRebuildCallback =
            ostrel::NewDelegate<LudexEngine::Font::FontTextureRebuildCallback, &DestroyOnRebuild::OnOwnCallback>();
        DestroyOnRebuild::font = font;
        return font;
    }
}

// Nothing of a font is used after a texture-rebuilt callback that destroyed it.
TEST(FontScriptTests, AFontDestroyedByItsRebuiltCallbackIsNotUsedAfterwards)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    Texture* texture = nullptr;
    TextRendering::Font* woken = FontDestroyedOnRebuild(texture);
    // The ID is copied while the font still lives. Later checks look the ID up and never touch the
    // pointer, which dangles by then.
    const int32_t wokenID = woken->GetInstanceID();
    // The callback is reached from inside AwakeFromLoad here; the second half of the test reaches
    // it from inside a measuring call.
    woken->AwakeFromLoad(0);
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(wokenID, true));
    Object::DestroyObject(texture);

    // Every glyph at a large size outgrows the texture: the rebuild destroys the font, which then fits nothing.
    TextRendering::Font* measured = FontDestroyedOnRebuild(texture);
    const int32_t measuredID = measured->GetInstanceID();
    std::vector<uint16_t> text;
    for (uint16_t c = 33; c < 127; ++c)
        text.push_back(c);
    // -1 is the failure result, unlike 0, which means that not even the first character fits. The
    // width of 100000 keeps the line length from being what ends the count.
    EXPECT_EQ(-1,
        GetTextRenderingModule().GetCharacterCountThatFits(*measured, text.data(), int32_t(text.size()), 96, 0,
            100000.0f));
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(measuredID, true));
    Object::DestroyObject(texture);
    // The callback has normally cleared this already; the reset keeps a font that was not
    // destroyed from leaking into a later test.
    DestroyOnRebuild::font = nullptr;
    Object::DestroyObject(mono);
}

// The layout caches glyphs where scripts may not destroy game objects or components at once; a
// texture-rebuilt callback there may still destroy the font, which no caller of the layout uses after.
TEST(FontScriptTests, AFontDestroyedByItsRebuiltCallbackDuringALayoutIsNotUsedAfterwards)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    Material* material = Physics2DTests::Produce<Material>();
    // Every glyph at a large size outgrows the texture, which is rebuilt.
    std::string printable;
    for (char c = 33; c < 127; ++c)
        printable += c;
    // The same 94 characters in two forms: the components take the byte string, the generators
    // take UTF-16 units.
    const std::vector<uint16_t> units = UTF16(printable);
    const int32_t length = int32_t(units.size());
    constexpr int32_t kLarge = 96;
    std::vector<GameObject*> objects;

    // Each entry sends the text through one user of the layout and returns true when that user
    // ended up with nothing, in whatever way it reports this: a mesh without vertices, an empty
    // rectangle or a failed Populate. The loop below makes a fresh self-destroying font for each
    // entry.
    const struct
    {
        const char* caller;
        std::function<bool(TextRendering::Font&)> laysOutNothing;
    } callers[] = {
        {"text mesh",
            [&](TextRendering::Font& font) {
                GameObject& go = CreateGameObject("Text", "Transform", "MeshRenderer", nullptr);
                objects.push_back(&go);
                auto* text = static_cast<TextRenderingPrivate::TextMesh*>(
                    AddComponent(go, TypeOf<TextRenderingPrivate::TextMesh>()));
                // Written before the font and the text are set, so the first layout already asks
                // for the large size.
                text->m_FontSize = kLarge;
                text->SetFont(&font);
                text->SetText(core::string(printable.c_str()));
                // The mesh object itself must still exist; it just has no vertices.
                return text->GetMesh() != nullptr && text->GetMesh()->GetVertexCount() == 0;
            }},
        {"GUI text",
            [&](TextRendering::Font& font) {
                font.m_DefaultMaterial.instanceID = material->GetInstanceID();
                GameObject& go = CreateGameObject("GUI Text", "Transform", nullptr);
                objects.push_back(&go);
                auto* text = static_cast<TextRenderingPrivate::GUIText*>(
                    AddComponent(go, TypeOf<TextRenderingPrivate::GUIText>()));
                text->m_FontSize = kLarge;
                text->SetFont(&font);
                text->SetText(core::string(printable.c_str()));
                const Rectf rect = text->GetScreenRect(Rectf(0.0f, 0.0f, 1024.0f, 768.0f));
                // A rectangle with neither width nor height is how a GUI text shows that nothing
                // was laid out.
                return rect.width == 0.0f && rect.height == 0.0f;
            }},
        {"best-fit script generator",
            [&](TextRendering::Font& font) {
                TextGenerationSettings settings;
                settings.font = &font;
                settings.fontSize = kLarge;
                settings.bestFit = true;
                settings.bestFitMinSize = 8;
                settings.bestFitMaxSize = kLarge;
                settings.extents = Vector2f(200.0f, 50.0f);
                NativeTextGenerator generator;
                uint32_t error = 0;
                // The failure has to show in three places: the return value, the populated flag
                // and an error code that says there is no font, which is true by the time Populate
                // returns.
                return !generator.Populate(units.data(), length, settings, error) && !generator.populated &&
                    error == kTextGenerationNoFont;
            }},
        {"GUI style text",
            [&](TextRendering::Font& font) {
                GUITextGeneratorSettings settings;
                settings.font = &font;
                settings.fontSize = kLarge;
                GUITextGenerator generator;
                // This generator reports no error code, so the empty quad list is checked along
                // with the return value.
                return !generator.Populate(units.data(), length, settings) && generator.GetQuads().empty();
            }},
    };
    for (const auto& c : callers)
    {
        SCOPED_TRACE(c.caller);
        Texture* texture = nullptr;
        TextRendering::Font* font = FontDestroyedOnRebuild(texture);
        const int32_t fontID = font->GetInstanceID();
        EXPECT_TRUE(c.laysOutNothing(*font));
        // Without this check an entry could pass merely because it never reached the callback.
        EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(fontID, true));
        DestroyOnRebuild::font = nullptr;
        Object::DestroyObject(texture);
    }
    // The objects outlive the fonts they were given, so destroying them also shows that a text
    // component copes with a font that is already gone.
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    Object::DestroyObject(material);
    Object::DestroyObject(mono);
}

// Goes through three states of a font as scripts see them: a dynamic font with glyphs, a font made
// by the script itself, and a managed object whose native font has been destroyed.
TEST(FontScriptTests, ScriptsQueryGlyphsNamesAndRequestCharacters)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    TextRendering::Font* font = MakeDynamicFont(kDejaVuSans, 16, {"First Family", "Second"});
    auto* managed = static_cast<LudexEngine::Font*>(ToOstrel(Scripting::GetManagedWrapper(font)));
    ASSERT_NE(nullptr, managed);

    auto* names = managed->get_fontNames();
    // The face's own family first, then the font's names.
    ASSERT_EQ(3, int(names->Length()));
    // Index 2 and not 1, because the family read from the font file was put in front of the two
    // given names.
    System::String* second = (*names)[2].Get();
    EXPECT_EQ(std::u16string(u"Second"), std::u16string(second->chars, size_t(second->get_Length())));

    // Not in the texture yet: false, the record as it was.
    LudexEngine::CharacterInfo info{};
    // A value no lookup would produce for this letter, so the check after the failed call can tell
    // an untouched record from a cleared one.
    info.index = -7;
    EXPECT_FALSE(managed->GetCharacterInfo(u'q', &info, 20, 0));
    EXPECT_EQ(-7, info.index);
    // Size 20 differs from the font's own 16, so the request and the lookups must agree on the
    // size to meet the same glyph.
    managed->RequestCharactersInTexture(ostrel::NewString("quick"), 20, 0);
    ASSERT_TRUE(managed->GetCharacterInfo(u'q', &info, 20, 0));
    EXPECT_EQ(int32_t('q'), info.index);
    EXPECT_EQ(20, info.size);
    // Compared with the advance FreeType reports for the same file and size, with half a pixel of
    // room for rounding.
    EXPECT_NEAR(FreeTypeAdvance(kDejaVuSans, 'q', 20), info.width, 0.5f);
    // The space, 32, is the first code a dynamic font claims to have; 31 is the last control code
    // before it.
    EXPECT_TRUE(managed->HasCharacter(32));
    EXPECT_FALSE(managed->HasCharacter(31));

    // A script-made font is a new, empty static font of that name; requests on it do nothing.
    auto* made = ostrel::New<LudexEngine::Font>();
    // Constructing the managed font creates a native one as well, reached through the wrapper's
    // cached pointer.
    auto* native = static_cast<TextRendering::Font*>(static_cast<Object*>(made->m_CachedPtr.value));
    ASSERT_NE(nullptr, native);
    EXPECT_FALSE(native->IsDynamic());
    made->RequestCharactersInTexture(ostrel::NewString("abc"));
    EXPECT_FALSE(made->GetCharacterInfo(u'a', &info));

    // A destroyed font raises an empty NullReferenceException.
    Object::DestroyObject(native);
    // Stays in place if nothing is thrown, so the comparison below fails with a readable value.
    std::string raised = "(none)";
    try
    {
        made->get_fontSize();
    }
    catch (const ostrel::ManagedException& exception)
    {
        // Managed exceptions arrive here as the one C++ type ManagedException, so the class of the
        // object inside tells which was raised.
        raised = ScriptingApi::ClassName(ScriptingApi::ObjectClass(FromOstrel(exception.Get())));
    }
    EXPECT_EQ("NullReferenceException", raised);
    DestroyFont(font);
    Object::DestroyObject(mono);
}

TEST(FontScriptTests, ScriptsSetATextMeshsTextFontAndAlignment)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    TextRendering::Font* font = MakeStaticFont();
    GameObject& go = CreateGameObject("Scripted Text", "Transform", "MeshRenderer", nullptr);
    auto* native = static_cast<TextRenderingPrivate::TextMesh*>(
        AddComponent(go, TypeOf<TextRenderingPrivate::TextMesh>()));
    auto* mesh = static_cast<LudexEngine::TextMesh*>(ToOstrel(Scripting::GetManagedWrapper(native)));
    ASSERT_NE(nullptr, mesh);

    mesh->set_font(static_cast<LudexEngine::Font*>(ToOstrel(Scripting::GetManagedWrapper(font))));
    EXPECT_EQ(font->GetInstanceID(), native->GetFontInstanceID());
    mesh->set_text(ostrel::NewString("abc"));
    // Taken after the first text is set, so the count holds whatever building that text needed.
    const int32_t built = native->GetRebuildCount();
    mesh->set_text(ostrel::NewString("abc"));
    // 0 is the alignment a new component already has, which is why this call too must leave the
    // count alone.
    mesh->set_alignment(0);
    EXPECT_EQ(built, native->GetRebuildCount()) << "unchanged values rebuild nothing";
    mesh->set_alignment(2);
    EXPECT_EQ(2, mesh->get_alignment());
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(mesh->get_text()->chars, 3));
    // Three characters with a quad of four vertices each: 3 * 4 = 12.
    EXPECT_EQ(12u, native->GetMesh()->GetVertexCount());
    mesh->set_font(nullptr);
    // A null font is stored as instance ID 0.
    EXPECT_EQ(0, native->GetFontInstanceID());

    DestroyObjectHighLevel(&go);
    DestroyFont(font);
    Object::DestroyObject(mono);
}

TEST(FontScriptTests, ScriptsSetAGUITextsTextFontAndAlignment)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    TextRendering::Font* font = MakeStaticFont();
    GameObject& go = CreateGameObject("Scripted GUI Text", "Transform", nullptr);
    auto* native = static_cast<TextRenderingPrivate::GUIText*>(
        AddComponent(go, TypeOf<TextRenderingPrivate::GUIText>()));
    ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(native);
    ASSERT_NE(nullptr, wrapper);
    // The cast to the managed GUIText relies on this check, since a wrapper of another class would
    // be misread silently.
    ASSERT_EQ(ScriptingManager::FindModuleClass("GUIText", "TextRendering"), ScriptingApi::ObjectClass(wrapper));
    auto* text = static_cast<LudexEngine::GUIText*>(ToOstrel(wrapper));

    text->set_text(ostrel::NewString("score"));
    // The text is read back on both sides: as bytes from the native component and as UTF-16 units
    // from the managed getter.
    EXPECT_EQ("score", std::string(native->GetText().c_str()));
    EXPECT_EQ(std::u16string(u"score"), std::u16string(text->get_text()->chars, 5));
    text->set_font(static_cast<LudexEngine::Font*>(ToOstrel(Scripting::GetManagedWrapper(font))));
    // The getter can also return a default font, so the comparison is with the very font that was
    // set.
    EXPECT_EQ(font, native->GetFontOrDefault());
    text->set_alignment(2);
    EXPECT_EQ(2, native->GetAlignment());
    EXPECT_EQ(2, text->get_alignment());

    DestroyObjectHighLevel(&go);
    DestroyFont(font);
    Object::DestroyObject(mono);
}

// Calls the generator through its registered internal calls, as a script would, with strings that
// are not valid UTF-16.
TEST(FontScriptTests, ScriptGeneratorsLayAnUnpairedSurrogateOutAsTheReplacementCharacter)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    TextRendering::Font* font = MakeDynamicFont(kDejaVuSans, 16);
    ScriptingObjectPtr managedFont = Scripting::GetManagedWrapper(font);
    using Populate = uint8_t (*)(void*, ScriptingStringPtr, ScriptingObjectPtr, const ColorRGBAf*, int32_t, float,
        float, int32_t, uint8_t, uint8_t, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, float, float, float,
        float, uint8_t, uint8_t, uint32_t*);
    // Looks an internal call up by its managed name. The casts below take the signature on trust,
    // so the parameter list of Populate has to match the registered function exactly.
    const auto resolve = [](const char* name) { return const_cast<void*>(ostrel_aot_resolve_icall(name)); };
    auto create = reinterpret_cast<void* (*)()>(resolve("LudexEngine.TextGenerator::Internal_Create"));
    auto destroy = reinterpret_cast<void (*)(void*)>(resolve("LudexEngine.TextGenerator::Internal_Destroy"));
    auto populate = reinterpret_cast<Populate>(resolve("LudexEngine.TextGenerator::Populate_Internal_Injected"));
    ASSERT_TRUE(create != nullptr && destroy != nullptr && populate != nullptr);

    // The cursor after the first character, for a lone high surrogate, a lone low one and U+FFFD.
    std::vector<float> after;
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    for (char16_t first : {char16_t(0xD800), char16_t(0xDC00), char16_t(0xFFFD)})
    {
        // The second unit is a plain letter, so neither surrogate finds a partner: the high one is
        // not followed by a low one, and the low one has nothing before it.
        const char16_t units[] = {first, u'a'};
        auto* text = reinterpret_cast<ScriptingStringPtr>(ostrel::NewStringUTF16(units, 2));
        void* generator = create();
        uint32_t error = 0;
        ASSERT_EQ(1,
            populate(generator, text, managedFont, &white, 16, 1.0f, 1.0f, 0, 0, 0, 0, 0, 1, 1, 0, 0, 300.0f, 100.0f,
                0.0f, 1.0f, 0, 0, &error));
        const NativeTextGenerator& native = *static_cast<NativeTextGenerator*>(generator);
        // Two characters plus one closing entry for the end of the text.
        ASSERT_EQ(3u, native.characters.size());
        // The cursor of character 1 stands where character 0 ended, so its x is the advance of the
        // glyph under test.
        after.push_back(native.characters[1].cursorPos.x);
        // The native reference points into this generator, so it is destroyed only after the
        // cursor has been copied out.
        destroy(generator);
    }
    // Checked first because three zero advances would also be equal. The equalities can be exact,
    // as the same glyph at the same size gives the same number.
    EXPECT_GT(after[2], 0.0f);
    EXPECT_EQ(after[2], after[0]);
    EXPECT_EQ(after[2], after[1]);
    DestroyFont(font);
    Object::DestroyObject(mono);
}

TEST(FontScriptTests, ScriptsFindCaseConvertedGlyphsUnderNegativeCodes)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    // A font that converts case keys U+00E9 by its signed low byte, -23, which a negative code reaches too.
    TextRendering::Font* font = MakeStaticFont();
    TextRendering::FontImpl* impl = font->GetImpl();
    impl->m_ConvertCase = 1;
    TextRendering::CharacterInfo accented;
    // 0xE9 is 233, and read as a signed byte that is 233 - 256 = -23. The index field is unsigned
    // and stores it wrapped around.
    accented.index = uint32_t(-23);
    accented.advance = 10.0f;
    impl->m_CharacterRects.push_back(accented);
    // Lookups go through the set and not through the array, so a record added by hand stays
    // invisible until this runs.
    impl->RebuildLookupSet();
    auto* managed = static_cast<LudexEngine::Font*>(ToOstrel(Scripting::GetManagedWrapper(font)));
    EXPECT_TRUE(managed->HasCharacter(0xE9));
    EXPECT_TRUE(managed->HasCharacter(-23));
    // The neighbouring code has no record, which shows that negative codes are looked up and not
    // simply accepted.
    EXPECT_FALSE(managed->HasCharacter(-24));
    DestroyFont(font);

    // A dynamic font answers by the code alone: nothing at or below 31, negative codes included.
    TextRendering::Font* dynamic = MakeDynamicFont(kDejaVuSans, 16);
    auto* managedDynamic = static_cast<LudexEngine::Font*>(ToOstrel(Scripting::GetManagedWrapper(dynamic)));
    EXPECT_FALSE(managedDynamic->HasCharacter(-23));
    // The highest Unicode code point is accepted without asking whether the face has a glyph for
    // it.
    EXPECT_TRUE(managedDynamic->HasCharacter(0x10FFFF));
    DestroyFont(dynamic);
    Object::DestroyObject(mono);
}

TEST(FontScriptTests, CharacterRecordsDeriveTheirPixelBoundsAndTextureCorners)
{
    LudexEngine::CharacterInfo info{};
    // The advance rounds halves away from zero.
    const struct
    {
        // 2.5 becomes 3 and -2.5 becomes -3, where rounding up would give -2 and rounding to even
        // would give 2.
        float width;
        int32_t advance;
    } advances[] = {{2.5f, 3}, {-2.5f, -3}, {2.4f, 2}, {-0.6f, -1}, {0.0f, 0}};
    for (const auto& c : advances)
    {
        info.width = c.width;
        EXPECT_EQ(c.advance, info.get_advance()) << c.width;
    }

    // Pixel bounds truncate toward zero, also below zero.
    info.vert = LudexEngine::Rect{1.7f, 9.9f, 4.6f, -12.3f};
    // The rectangle is x, y, width, height, with y at the top and a negative height. The right
    // edge is 1.7 + 4.6 = 6.3, cut to 6. The lower edge is 9.9 - 12.3 = -2.4, cut to -2, where
    // rounding down would give -3.
    EXPECT_EQ(1, info.get_minX());
    EXPECT_EQ(6, info.get_maxX());
    EXPECT_EQ(9, info.get_maxY());
    EXPECT_EQ(-2, info.get_minY());

    info.uv = LudexEngine::Rect{0.25f, 0.5f, 0.125f, 0.0625f};
    // Exact comparison works because the values are sums of powers of two: 0.25 + 0.125 = 0.375
    // and 0.5 + 0.0625 = 0.5625 have no rounding error.
    auto same = [](LudexEngine::Vector2 a, LudexEngine::Vector2 b) { return a.x == b.x && a.y == b.y; };
    const LudexEngine::Vector2 bottomLeft{0.25f, 0.5f}, bottomRight{0.375f, 0.5f}, topRight{0.375f, 0.5625f},
        topLeft{0.25f, 0.5625f};
    for (bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped ? "flipped" : "upright");
        // Only the flag changes between the two rounds, so any corner that moves does so because
        // of it. The unflipped getters must ignore it.
        info.flipped = flipped;
        EXPECT_TRUE(same(bottomLeft, info.get_uvBottomLeftUnflipped()));
        EXPECT_TRUE(same(bottomRight, info.get_uvBottomRightUnflipped()));
        EXPECT_TRUE(same(topRight, info.get_uvTopRightUnflipped()));
        EXPECT_TRUE(same(topLeft, info.get_uvTopLeftUnflipped()));
        EXPECT_TRUE(same(bottomLeft, info.get_uvBottomLeft()));
        EXPECT_TRUE(same(topRight, info.get_uvTopRight()));
        // A flipped glyph is stored rotated: its bottom-right and top-left corners swap.
        EXPECT_TRUE(same(flipped ? topLeft : bottomRight, info.get_uvBottomRight()));
        EXPECT_TRUE(same(flipped ? bottomRight : topLeft, info.get_uvTopLeft()));
    }

    const LudexEngine::TextRenderingModule::UIVertex& simple = LudexEngine::TextRenderingModule::UIVertex::simpleVert;
    EXPECT_EQ(-1.0f, simple.normal.z);
    EXPECT_EQ(1.0f, simple.tangent.x);
    EXPECT_EQ(-1.0f, simple.tangent.w);
    EXPECT_EQ(255, simple.color.a);
    EXPECT_EQ(0.0f, simple.position.x + simple.uv0.x + simple.uv3.y);
}
