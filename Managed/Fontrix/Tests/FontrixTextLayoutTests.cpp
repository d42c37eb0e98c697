// The text component, continued: preferred sizes, material references and instances, cross-fades, line shifts,
// the layout element, tag values, hashes, the settings' defaults, special characters and mutated tag values.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/Fontrix/Tests/FontrixInputFuzzInput.h"
#include "Managed/Fontrix/Tests/FontrixTagValueFuzzInput.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/FuzzSupport.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include "Managed/Fontrix/Tests/FontrixTextTestSupport.h"

using namespace UiEventTests;
using Fontrix::FNX_Text;

// Preferred sizes run the preferred-size pass at the query's size, parse first when asked, and cache
// until the layout is dirtied; without the package settings they are 0.
TEST_F(FontrixTextTest, PreferredSizesMeasureAtTheQuerySizeAndCache)
{
    RecordingText* text = NewText();
    text->set_text(ostrel::NewString("abc"));
    Effect(text);
    EXPECT_EQ(0.0f, text->get_preferredWidth());
    EXPECT_EQ("--- ", Effect(text)) << "no settings: no pass";

    auto* settings = ostrel::New<Fontrix::FNX_Settings>();
    Fontrix::FNX_Settings::SetInstance(settings);
    text->m_parseRequired = true;
    const int32_t sized = text->sizedArrays;
    EXPECT_EQ(72.0f, text->get_preferredWidth());
    EXPECT_EQ(sized + 1, text->sizedArrays) << "parsed first";
    EXPECT_TRUE(text->m_measuring);
    EXPECT_EQ("--- [36 2.14748e+09 2.14748e+09 1 0 0]", Effect(text));
    EXPECT_EQ(72.0f, text->get_preferredWidth());
    EXPECT_EQ("--- ", Effect(text)) << "cached";

    // Auto-size measures at the maximum, the height within the margin width and with the flag inverted.
    text->set_autoSize(true);
    text->set_autoSizeMax(50);
    text->set_autoSizeMin(10);
    text->m_marginWidth = 120;
    Effect(text);
    text->m_preferredHeightDirty = true;
    EXPECT_EQ(150.0f, text->get_preferredHeight());
    EXPECT_EQ("--- [50 120 32767 0 50 10]", Effect(text));

    // A given area, and a given string converted into the buffer.
    EXPECT_EQ(100.0f, text->GetPreferredSize(30, 40).x);
    EXPECT_EQ("--- [50 30 40 1 50 10][50 30 40 1 50 10]", Effect(text));
    const LudexEngine::Vector2 measured = text->GetPreferredSize(ostrel::NewString("xy"));
    EXPECT_EQ(150.0f, measured.y);
    EXPECT_EQ(uint32_t('x'), (*text->m_inputBuffer)[0].unicode);
    EXPECT_EQ(int32_t(Fontrix::FNX_TextInputSource::Converted), text->m_inputSource);
    // Its escapes are read only where the text's own parse would read them: for stored text.
    for (auto [source, second] : {std::pair{Fontrix::FNX_TextInputSource::Property, uint32_t('\\')},
             std::pair{Fontrix::FNX_TextInputSource::Stored, 10u}})
    {
        text->m_inputSource = int32_t(source);
        text->GetPreferredSize(ostrel::NewString("a\\nb"));
        EXPECT_EQ(second, (*text->m_inputBuffer)[1].unicode) << int32_t(source);
    }

    // The full query leaves the caches holding what it measured, not the values before it.
    text->set_autoSize(false);
    text->set_fontSize(20);
    text->m_preferredWidthDirty = text->m_preferredHeightDirty = true;
    const LudexEngine::Vector2 full = text->GetPreferredSize();
    EXPECT_EQ(40.0f, full.x);
    EXPECT_EQ(60.0f, full.y);
    Effect(text);
    EXPECT_EQ(40.0f, text->get_preferredWidth());
    EXPECT_EQ(60.0f, text->get_preferredHeight());
    EXPECT_EQ("--- ", Effect(text)) << "cached";
    Fontrix::FNX_Settings::SetInstance(nullptr);
}

// Material references: one entry per material, sprites taking entry 0's font asset.
TEST_F(FontrixTextTest, MaterialReferencesAreAddedOncePerMaterial)
{
    RecordingText* text = NewText();
    ASSERT_EQ(32, text->m_materialReferences->Length());
    auto* font = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_FontAsset>();
    auto* own = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    auto* other = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    font->m_material = own;
    auto* sprites = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_SpriteAsset>();
    using Fontrix::FNX_MaterialReference;

    // A sprite entry added first takes whatever font asset entry 0 held.
    (*text->m_materialReferences)[0].fontAsset = font;
    EXPECT_EQ(0,
        FNX_MaterialReference::AddMaterialReference(other, sprites, text->m_materialReferences,
            text->m_materialReferenceLookup));
    EXPECT_EQ(font, (*text->m_materialReferences)[0].fontAsset.Get());
    EXPECT_TRUE((*text->m_materialReferences)[0].isDefaultMaterial);

    EXPECT_EQ(1,
        FNX_MaterialReference::AddMaterialReference(own, font, text->m_materialReferences,
            text->m_materialReferenceLookup));
    EXPECT_TRUE((*text->m_materialReferences)[1].isDefaultMaterial);
    (*text->m_materialReferences)[1].padding = 3;
    EXPECT_EQ(1,
        FNX_MaterialReference::AddMaterialReference(own, font, text->m_materialReferences,
            text->m_materialReferenceLookup));
    EXPECT_EQ(0, (*text->m_materialReferences)[1].referenceCount);
    EXPECT_EQ(3.0f, (*text->m_materialReferences)[1].padding);
    EXPECT_EQ(0,
        FNX_MaterialReference::AddMaterialReference(other, font, text->m_materialReferences,
            text->m_materialReferenceLookup));

    FNX_MaterialReference record;
    record._ctor(2, font, nullptr, other, 1.5f);
    EXPECT_FALSE(record.isDefaultMaterial);
    EXPECT_THROW(record._ctor(2, font, nullptr, nullptr, 0), ostrel::ManagedException);
}

TEST_F(FontrixTextTest, MaterialInstancesCopyTheSourceWithItsKeywordsAndASuffix)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    // Keywords need a shader that declares them: the UI shader's clip keyword.
    struct Device
    {
        ShaderTestDevice device;
        Shader* shader = nullptr;
        Device()
        {
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            shader = MakeBuiltinShader(kBuiltinShaderUIDefault).CreateShader();
        }
        ~Device()
        {
            Object::DestroyObject(shader);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
    } gfx;
    Shader* shader = gfx.shader;
    ::Material* native = ::Material::CreateMaterial(shader, 0);
    auto* source = reinterpret_cast<LudexEngine::Material*>(Scripting::GetManagedWrapper(native));
    source->set_name(ostrel::NewString("Face"));
    source->EnableKeyword(ostrel::NewString("LUDEX_UI_CLIP_RECT"));
    ASSERT_EQ(1, source->get_shaderKeywords()->Length());

    LudexEngine::Material* instance = text->CreateMaterialInstance(source);
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(source->GetInstanceID(), instance->GetInstanceID());
    EXPECT_EQ("Face (Instance)", Narrow(instance->get_name()));
    auto* keywords = instance->get_shaderKeywords();
    ASSERT_NE(nullptr, keywords);
    std::vector<std::string> names;
    for (int32_t i = 0; i < keywords->Length(); ++i)
        names.push_back(Narrow((*keywords)[i]));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"LUDEX_UI_CLIP_RECT"}), names);

    // No source, or a destroyed one, gives no instance.
    EXPECT_EQ(nullptr, text->CreateMaterialInstance(nullptr));
    LudexEngine::Object::DestroyImmediate(source);
    EXPECT_EQ(nullptr, text->CreateMaterialInstance(source));

    // The component's own bodies of the material and corner operations give nothing.
    EXPECT_EQ(0.0f, text->ComputeMaterialPadding(instance));
    EXPECT_EQ(nullptr, text->ComputeLocalCorners());
    LudexEngine::Object::DestroyImmediate(instance);
}

TEST_F(FontrixTextTest, CrossFadesRunTheGraphicsFadeThenTheComponentsOwn)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    // Called as a graphic, the way selectables and toggles call them.
    LudexEngine::UI::Graphic* graphic = text;
    graphic->CrossFadeColor(LudexEngine::Color{1, 0, 0, 0.5f}, 0.25f, true, false);
    graphic->CrossFadeAlpha(0.0f, 0.1f, false);
    EXPECT_EQ("[c 0.5 0.25 1 0][a 0 0.1 0]", Calls(text));
}

TEST_F(FontrixTextTest, ShiftingALineLowersItsCharactersAndTheVerticesOfTheVisibleOnes)
{
    using Fontrix::FNX_CharacterInfo;
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    text->m_textInfo = ostrel::New<Fontrix::FNX_TextInfo>(static_cast<FNX_Text*>(text));
    auto& records = *text->m_textInfo->characterInfo;
    for (int32_t i = 0; i < records.Length(); ++i)
    {
        FNX_CharacterInfo& c = records[i];
        c = FNX_CharacterInfo{};
        c.isVisible = i != 2;
        c.bottomLeft = c.topLeft = c.topRight = c.bottomRight = LudexEngine::Vector3{float(i), 10, 1};
        c.vertex0.position = c.vertex1.position = c.vertex2.position = c.vertex3.position = LudexEngine::Vector3{
            float(i), 20, 1};
        c.ascender = 30;
        c.baseLine = 25;
        c.descender = 22;
    }
    struct Row
    {
        int32_t first, last;
        float delta;
        // Per record: the corner y and the vertex y after the shift.
        std::vector<std::pair<float, float>> expected;
    };
    const std::vector<std::pair<float, float>> unchanged(8, {10.0f, 20.0f});
    const Row rows[] = {
        // Records 1 to 3 move; record 2 is invisible, so its vertices stay.
        {1, 3, 4.0f, {{10, 20}, {6, 16}, {6, 20}, {6, 16}, {10, 20}, {10, 20}, {10, 20}, {10, 20}}},
        // A negative delta raises; a range running past the records keeps to them.
        {6, 40, -2.0f, {{10, 20}, {10, 20}, {10, 20}, {10, 20}, {10, 20}, {10, 20}, {12, 22}, {12, 22}}},
        // An empty or wholly outside range changes nothing.
        {5, 4, 3.0f, unchanged},
        {-5, -1, 3.0f, unchanged},
    };
    for (const Row& row : rows)
    {
        auto saved = std::vector<FNX_CharacterInfo>(records.Data(), records.Data() + records.Length());
        text->ShiftLineVertically(row.first, row.last, row.delta);
        for (int32_t i = 0; i < records.Length(); ++i)
        {
            const FNX_CharacterInfo& c = records[i];
            const float lowered = 10.0f - c.bottomLeft.y;
            EXPECT_EQ(row.expected[i].first, c.bottomLeft.y) << row.first << ".." << row.last << " #" << i;
            EXPECT_EQ(c.bottomLeft.y, c.topLeft.y);
            EXPECT_EQ(c.bottomLeft.y, c.topRight.y);
            EXPECT_EQ(c.bottomLeft.y, c.bottomRight.y);
            EXPECT_EQ(float(i), c.bottomLeft.x);
            EXPECT_EQ(1.0f, c.bottomLeft.z);
            EXPECT_EQ(30.0f - lowered, c.ascender);
            EXPECT_EQ(25.0f - lowered, c.baseLine);
            EXPECT_EQ(22.0f - lowered, c.descender);
            EXPECT_EQ(row.expected[i].second, c.vertex0.position.y) << row.first << ".." << row.last << " #" << i;
            EXPECT_EQ(c.vertex0.position.y, c.vertex1.position.y);
            EXPECT_EQ(c.vertex0.position.y, c.vertex2.position.y);
            EXPECT_EQ(c.vertex0.position.y, c.vertex3.position.y);
        }
        std::copy(saved.begin(), saved.end(), records.Data());
    }
    // Without text info there is nothing to move.
    text->m_textInfo = nullptr;
    text->ShiftLineVertically(0, 3, 1.0f);
}

TEST_F(FontrixTextTest, TheLayoutElementIsFoundOnceAddedAndThenKept)
{
    GameObject* go = NewObject("Text");
    auto* text = AddTest<RecordingText>(go, "RecordingText");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(nullptr, text->get_layoutElement());
    auto* element = Add<LudexEngine::UI::LayoutElement>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "LayoutElement");
    ASSERT_NE(nullptr, element);
    EXPECT_EQ(element, text->get_layoutElement());
    EXPECT_EQ(element, text->m_layoutElement.Get());
    // The transforms are the object's, cached once found.
    EXPECT_EQ(text->LudexEngine::Component::get_transform(), text->get_transform());
    EXPECT_EQ(text->get_transform(), text->m_transform.Get());
    EXPECT_EQ(text->GetRectTransform(), text->get_rectTransform());
}

// Tag value parsers: hexadecimal colours, numbers and number lists.
TEST_F(FontrixTextTest, TagValuesParseAsColoursNumbersAndLists)
{
    auto units = [](const char* s) {
        const int32_t n = int32_t(std::strlen(s));
        auto* array = ostrel::Array<char16_t>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*array)[i] = char16_t(s[i]);
        return array;
    };
    auto rgba = [](LudexEngine::Color32 c) { return std::vector<int>{c.r, c.g, c.b, c.a}; };
    for (char16_t unit : {u'g', u'G', u':', u' ', u'/', u'@'})
        EXPECT_EQ(15, FNX_Text::HexDigitValue(unit)) << char(unit);
    EXPECT_EQ(0, FNX_Text::HexDigitValue(u'0'));
    EXPECT_EQ(10, FNX_Text::HexDigitValue(u'a'));
    EXPECT_EQ(15, FNX_Text::HexDigitValue(u'F'));

    const struct
    {
        const char* value;
        int32_t count;
        std::vector<int> color;
    } colors[] = {
        {"#f08", 4, {255, 0, 136, 255}},
        {"#f008", 5, {255, 0, 0, 136}},
        {"#f008", 6, {255, 255, 255, 255}},  // no six-unit form
        {"#12ab9f", 7, {0x12, 0xab, 0x9f, 255}},
        {"#12AB9F80", 9, {0x12, 0xab, 0x9f, 0x80}},
        {"color=#0f0", 10, {0, 255, 0, 255}},
        {"color=#0f08", 11, {0, 255, 0, 136}},
        {"color=#102030", 13, {0x10, 0x20, 0x30, 255}},
        {"color=#10203040", 15, {0x10, 0x20, 0x30, 0x40}},
        {"#zz0000", 7, {255, 0, 0, 255}},  // non-digits read as 15 each
        {"#", 4, {255, 255, 255, 255}},    // a count past the units reads no further
        {"#fff", 0, {255, 255, 255, 255}},
    };
    for (const auto& c : colors)
        EXPECT_EQ(c.color, rgba(FNX_Text::HexToColor(units(c.value), c.count))) << c.value << " " << c.count;
    EXPECT_EQ((std::vector<int>{0x12, 0x34, 0x56, 255}), rgba(FNX_Text::HexRangeToColor(units("xx#123456"), 2, 7)));
    EXPECT_EQ((std::vector<int>{0x12, 0x34, 0x56, 0x78}), rgba(FNX_Text::HexRangeToColor(units("x#12345678"), 1, 9)));
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), rgba(FNX_Text::HexRangeToColor(units("x#1234"), 1, 5)));

    const struct
    {
        const char* text;
        int32_t start, count;
        float value;
        int32_t last;
    } numbers[] = {
        {"=1.5, 2", 1, 6, 1.5f, 5},  // last at the space after the comma
        {"=1.5,2", 1, 5, 1.5f, 4}, {"=-12.25", 1, 6, -12.25f, 7}, {"=+7", 1, 2, 7.0f, 3}, {"=-", 1, 1, 0.0f, 2},
        {"=4em", 1, 3, 4.0f, 4},                            // other units are ignored
        {"=3.1.4", 1, 5, 3.14f, 6},                         // a second point changes nothing
        {"=12345", 1, 3, 123.0f, 4},                        // the range ends the number
        {"9", 0, 1, -9999.0f, 0}, {"=5", 1, 40, 5.0f, 41},  // a range past the units keeps to them
    };
    for (const auto& n : numbers)
    {
        int32_t last = -1;
        EXPECT_NEAR(n.value, FNX_Text::ParseNumber(units(n.text), n.start, n.count, &last), 1e-5f) << n.text;
        EXPECT_EQ(n.last, last) << n.text;
    }

    auto* values = ostrel::Array<float>::New(3);
    EXPECT_EQ(2, FNX_Text::ParseAttributeList(units("=1.5, 2"), 1, 6, values));
    EXPECT_EQ(1.5f, (*values)[0]);
    EXPECT_EQ(2.0f, (*values)[1]);
    // The array bounds the list; an empty range stores nothing.
    EXPECT_EQ(3, FNX_Text::ParseAttributeList(units("=1,2,3,4,5"), 1, 9, values));
    EXPECT_EQ(3.0f, (*values)[2]);
    EXPECT_EQ(0, FNX_Text::ParseAttributeList(units("=1"), 1, 0, values));
    // The list ends only when a number ends at the range's end: a trailing comma reads one more, 0.
    (*values)[2] = 9.0f;
    EXPECT_EQ(3, FNX_Text::ParseAttributeList(units("=1,2,"), 1, 4, values));
    EXPECT_EQ(2.0f, (*values)[1]);
    EXPECT_EQ(0.0f, (*values)[2]);
}

TEST_F(FontrixTextTest, HashesPackingColoursAndCharacterReplacement)
{
    using Fontrix::FNX_TextUtilities;
    const struct
    {
        const char16_t* text;
        int32_t hash;
    } hashes[] = {{u"", 0}, {u"c", 99}, {u"ab", 3299}, {u"\xffff\xffff\xffff\xffff\xffff\xffff\xffff", -361604193}};
    for (const auto& h : hashes)
    {
        System::String* s = ostrel::NewStringUTF16(h.text, int32_t(std::char_traits<char16_t>::length(h.text)));
        EXPECT_EQ(h.hash, FNX_TextUtilities::HashString(s));
        EXPECT_EQ(h.hash, Fontrix::FNX_ParsingUtilities::get_Instance()->HashString(s));
    }

    EXPECT_EQ(2093567.0f, FNX_Text::PackUV(1, 1));
    EXPECT_EQ(255.0f * 4096 + 127, FNX_Text::PackUV(0.5f, 0.25f));
    EXPECT_EQ(-255.0f * 4096, FNX_Text::PackUV(-0.5f, 0.001f));  // truncated toward zero
    const LudexEngine::Vector2 scaled = FNX_Text::PackUV(1, 0, 1.5f);
    EXPECT_EQ(511.0f * 4096, scaled.x);
    EXPECT_EQ(1.5f, scaled.y);

    const LudexEngine::Color32 a{255, 128, 51, 0}, b{255, 255, 5, 255};
    const LudexEngine::Color32 product = Fontrix::FNX_Color32Multiply(a, b);
    EXPECT_EQ((std::vector<int>{255, 128, 1, 0}), (std::vector<int>{product.r, product.g, product.b, product.a}));
    EXPECT_TRUE(Fontrix::FNX_Color32Equal(a, a));
    EXPECT_FALSE(Fontrix::FNX_Color32Equal(a, LudexEngine::Color32{255, 128, 51, 1}));

    auto* codes = ostrel::Array<int32_t>::New(6);
    for (int32_t i = 0; i < 6; ++i)
        (*codes)[i] = i + 1;
    FNX_Text::ReplaceWithCharacter(codes, 1, 3, 9);
    EXPECT_EQ((std::vector<int32_t>{1, 9, 5, 6, 5, 6}), std::vector<int32_t>(&(*codes)[0], &(*codes)[0] + 6));
    // A length below one replaces the code and moves nothing.
    FNX_Text::ReplaceWithCharacter(codes, 5, 0, 7);
    EXPECT_EQ((std::vector<int32_t>{1, 9, 5, 6, 5, 7}), std::vector<int32_t>(&(*codes)[0], &(*codes)[0] + 6));
}

// The settings asset from the resources: null-safe getters, plain ones that refuse without it, the
// line-breaking sets and the defaults a new component takes.
TEST_F(FontrixTextTest, SettingsLoadFromTheResourcesAndGiveTheComponentDefaults)
{
    using Fontrix::FNX_Settings;
    FNX_Settings::SetInstance(nullptr);
    EXPECT_EQ(nullptr, FNX_Settings::GetSettings());
    EXPECT_EQ(nullptr, FNX_Settings::LoadDefaultSettings());
    EXPECT_EQ(nullptr, FNX_Settings::GetFontAsset());
    EXPECT_EQ(nullptr, FNX_Settings::GetStyleSheet());
    EXPECT_THROW(FNX_Settings::get_lineBreakingRules(), ostrel::ManagedException);
    EXPECT_THROW(FNX_Settings::get_kerningDefault(), ostrel::ManagedException);
    EXPECT_THROW(FNX_Settings::set_missingGlyphCodePoint(1), ostrel::ManagedException);

    auto* settings = ostrel::New<FNX_Settings>();
    EXPECT_TRUE(settings->m_raycastTargetDefault && settings->m_fontFeaturesAtRunTime);
    EXPECT_FALSE(settings->m_kerningDefault || settings->m_wordWrappingDefault);
    auto* native = reinterpret_cast<::Object*>(settings->m_CachedPtr.value);
    ASSERT_NE(nullptr, native);
    ResourceManager* resources = GetResourceManager();
    const bool own = resources == nullptr;
    if (own)
    {
        resources = static_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(),
            0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kResourceManager, resources);
    }
    auto entry = resources->m_Container.insert({"fontrix settings", PPtr<Object>(native)});
    EXPECT_EQ(settings, FNX_Settings::get_instance());
    resources->m_Container.erase(entry);

    settings->m_defaultFontSize = 20;
    settings->m_autoSizeMinRatio = 0.5f;
    settings->m_autoSizeMaxRatio = 2;
    settings->m_kerningDefault = settings->m_wordWrappingDefault = settings->m_escapeParsingDefault = true;
    settings->m_raycastTargetDefault = false;
    settings->m_meshTextContainerSize = LudexEngine::Vector2{20, 5};
    settings->m_uiTextContainerSize = LudexEngine::Vector2{200, 50};
    EXPECT_EQ(9633, FNX_Settings::MissingGlyph());
    FNX_Settings::set_missingGlyphCodePoint(63);
    EXPECT_EQ(63, FNX_Settings::MissingGlyph());

    // Repeated units make one entry each; a missing text asset is refused.
    auto* leading = static_cast<TextAsset*>(
        Object::Produce(TypeOf<TextAsset>(), TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    leading->SetText(")]))!");
    settings->m_leadingCharactersText = reinterpret_cast<LudexEngine::TextAsset*>(
        Scripting::GetManagedWrapper(leading));
    EXPECT_THROW(FNX_Settings::get_lineBreakingRules(), ostrel::ManagedException);
    EXPECT_EQ(nullptr, settings->m_linebreakingRules.Get()) << "no half-built table";
    settings->m_followingCharactersText = settings->m_leadingCharactersText;
    Fontrix::FNX_LineBreakingTable* rules = FNX_Settings::get_lineBreakingRules();
    ASSERT_NE(nullptr, rules);
    EXPECT_EQ(3, rules->leadingCharacters->get_Count());
    EXPECT_TRUE(rules->followingCharacters->ContainsKey(u']'));
    EXPECT_EQ(rules, FNX_Settings::get_lineBreakingRules());  // built once

    // A component waking without text takes the defaults: a 3-D one the 3-D container size.
    auto rectObject = [this](const char* name) {
        GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
        m_Objects.push_back(go.GetInstanceID());
        return &go;
    };
    auto* text = AddTest<RecordingText>(rectObject("Mesh"), "RecordingText");
    ASSERT_NE(nullptr, text);
    text->ApplyDefaultSettings();
    EXPECT_TRUE(text->m_kerning && text->m_wordWrap && text->m_parseEscapes);
    EXPECT_EQ(20.0f, text->m_fontSize);
    EXPECT_EQ(20.0f, text->m_fontSizeBase);
    EXPECT_EQ(10.0f, text->m_autoSizeMin);
    EXPECT_EQ(40.0f, text->m_autoSizeMax);
    EXPECT_FALSE(text->GetRaycastTarget());
    EXPECT_EQ(20.0f, text->get_rectTransform()->get_sizeDelta().x);
    // With text and nothing pending it keeps its values.
    text->m_text = ostrel::NewString("kept");
    text->m_fontSize = 12;
    text->ApplyDefaultSettings();
    EXPECT_EQ(12.0f, text->m_fontSize);
    // Only the UI text component takes the UI size: another kind with a canvas renderer keeps to the 3-D
    // size. Either takes its own auto-size container when asked.
    GameObject* ui = rectObject("UI");
    AddComponent(*ui, TypeOf<UI::CanvasRenderer>());
    auto* uiText = AddTest<RecordingText>(ui, "RecordingText");
    ASSERT_NE(nullptr, uiText);
    uiText->ApplyDefaultSettings();
    EXPECT_EQ(20.0f, uiText->get_rectTransform()->get_sizeDelta().x);
    settings->m_autoSizeContainer = true;
    uiText->m_defaultsPending = true;
    uiText->ApplyDefaultSettings();
    EXPECT_TRUE(uiText->m_autoSizeContainer);

    FNX_Settings::SetInstance(nullptr);
    Object::DestroyObject(leading);
    if (own)
    {
        SetManagerInContext(kResourceManager, nullptr);
        Object::DestroyObject(resources);
    }
}

// The underline and ellipsis characters, the highlight quad drawn with the underline's glyph, the
// typeface for a weight and the processed text.
TEST_F(FontrixTextTest, SpecialCharactersHighlightQuadsTypefacesAndProcessedText)
{
    using Fontrix::FNX_FontAsset;
    using LudexEngine::TextCore::Glyph;
    auto plain = [](std::initializer_list<uint32_t> codes, const char* name) {
        auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_FontAsset>();
        asset->set_name(ostrel::NewString(name));
        for (uint32_t code : codes)
        {
            Glyph* glyph = ostrel::New<Glyph>(code, LudexEngine::TextCore::GlyphMetrics{5, 7, 1, 6, 6},
                LudexEngine::TextCore::GlyphRect{10, 20, 5, 3}, 1.0f, int32_t(0));
            asset->m_glyphTable->Add(glyph);
            asset->m_characterTable->Add(ostrel::New<Fontrix::FNX_Character>(code, glyph));
        }
        asset->m_version = Fontrix::FNX_Settings::get_version();
        asset->m_atlasWidth = 100;
        asset->m_atlasHeight = 50;
        return asset;
    };
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    FNX_FontAsset* fallback = plain({0x2026}, "Fallback");
    FNX_FontAsset* font = plain({'_', 'A'}, "Main");
    font->m_fallbackFontAssetTable = ostrel::New<System::Collections::Generic::List<FNX_FontAsset*>>();
    font->m_fallbackFontAssetTable->Add(fallback);
    text->FindSpecialCharacters(font);
    ASSERT_NE(nullptr, text->m_underlineCharacter.Get());
    EXPECT_EQ(uint32_t('_'), text->m_underlineCharacter->m_unicode);
    ASSERT_NE(nullptr, text->m_ellipsisCharacter.Get());
    EXPECT_EQ(0x2026u, text->m_ellipsisCharacter->m_unicode);
    EXPECT_TRUE(m_Log.Messages().empty());
    // Missing everywhere: a warning naming the asset and the component.
    FNX_FontAsset* bare = plain({'A'}, "Bare");
    text->FindSpecialCharacters(bare);
    EXPECT_EQ(nullptr, text->m_ellipsisCharacter.Get());
    ASSERT_EQ(2u, m_Log.Messages().size());
    EXPECT_NE(std::string::npos, m_Log.Messages()[1].find("font asset Bare")) << m_Log.Messages()[1];
    EXPECT_NE(std::string::npos, m_Log.Messages()[1].find("text object Text")) << m_Log.Messages()[1];

    // No underline: a warning and no quad.
    text->m_fontAsset = font;
    text->m_textInfo = ostrel::New<Fontrix::FNX_TextInfo>(static_cast<FNX_Text*>(text));
    Fontrix::FNX_MeshInfo& mesh = (*text->m_textInfo->meshInfo)[0];
    mesh.Create(ostrel::New<LudexEngine::Mesh>(), 2);
    int32_t index = 8;
    text->DrawHighlightQuad(&index, LudexEngine::Vector3{1, 2, 0}, LudexEngine::Vector3{4, 6, 0},
        LudexEngine::Color32{9, 8, 7, 200});
    EXPECT_EQ(8, index);
    EXPECT_EQ(3u, m_Log.Messages().size());
    // An underline character without its glyph is no underline glyph either.
    text->m_underlineCharacter = ostrel::New<Fontrix::FNX_Character>();
    text->DrawHighlightQuad(&index, LudexEngine::Vector3{1, 2, 0}, LudexEngine::Vector3{4, 6, 0},
        LudexEngine::Color32{9, 8, 7, 200});
    EXPECT_EQ(8, index);
    EXPECT_EQ(4u, m_Log.Messages().size());
    // With one: the mesh of 8 vertices grows to three quads and the quad runs clockwise from start.
    text->FindSpecialCharacters(font);
    text->m_fontColor32 = LudexEngine::Color32{255, 255, 255, 100};
    text->DrawHighlightQuad(&index, LudexEngine::Vector3{1, 2, 0}, LudexEngine::Vector3{4, 6, 0},
        LudexEngine::Color32{9, 8, 7, 200});
    EXPECT_EQ(12, index);
    ASSERT_EQ(12, mesh.vertices->Length());
    const float corners[4][2] = {{1, 2}, {1, 6}, {4, 6}, {4, 2}};
    for (int32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(corners[k][0], (*mesh.vertices)[8 + k].x) << k;
        EXPECT_EQ(corners[k][1], (*mesh.vertices)[8 + k].y) << k;
        // The glyph rectangle's centre: x + width / 2 in whole texels, y + height / 2.
        EXPECT_EQ(12.0f / 100, (*mesh.uv0)[8 + k].x);
        EXPECT_EQ(21.5f / 50, (*mesh.uv0)[8 + k].y);
        EXPECT_EQ(1.0f, (*mesh.uv2)[8 + k].y);
        EXPECT_EQ(100, (*mesh.colors)[8 + k].a) << "the font colour's lower alpha";
        EXPECT_EQ(9, (*mesh.colors)[8 + k].r);
    }
    // A larger buffer grows to the quad written and no further.
    mesh.ResizeBuffers(10);
    index = 40;
    text->DrawHighlightQuad(&index, LudexEngine::Vector3{1, 2, 0}, LudexEngine::Vector3{4, 6, 0},
        LudexEngine::Color32{9, 8, 7, 200});
    EXPECT_EQ(44, index);
    EXPECT_EQ(44, mesh.vertices->Length());
    EXPECT_EQ(44, mesh.colors->Length());

    // Typefaces: entry weight / 100, italic from the style in effect or the component's style.
    FNX_FontAsset* bold = plain({'A'}, "Bold");
    FNX_FontAsset* boldItalic = plain({'A'}, "Bold Italic");
    (*font->m_fontWeightTable)[7] = Fontrix::FNX_FontWeightPair{bold, boldItalic};
    text->m_currentFontAsset = font;
    EXPECT_EQ(bold, text->FontAssetForWeight(750));
    text->m_styleInEffect = 2;
    EXPECT_EQ(boldItalic, text->FontAssetForWeight(700));
    text->m_styleInEffect = 0;
    text->m_fontStyle = 2;
    EXPECT_EQ(boldItalic, text->FontAssetForWeight(700));
    EXPECT_EQ(nullptr, text->FontAssetForWeight(400));
    EXPECT_THROW(text->FontAssetForWeight(1000), ostrel::ManagedException);

    text->m_textInfo->characterCount = 2;
    (*text->m_textInfo->characterInfo)[0].character = u'h';
    (*text->m_textInfo->characterInfo)[1].character = u'i';
    (*text->m_textInfo->characterInfo)[2].character = u'!';
    EXPECT_EQ("hi", Narrow(text->GetProcessedText()));
    text->m_textInfo = nullptr;
    EXPECT_EQ("", Narrow(text->GetProcessedText()));
}

TEST_F(FontrixTextTest, MutatedTagValuesKeepToTheBuffer)
{
    std::mt19937 random(199);
    for (const std::vector<uint8_t>& seed : FontrixFuzz::TagValueFuzzSeeds())
    {
        EXPECT_TRUE(FontrixFuzz::RunTagValueFuzz(seed.data(), seed.size()));
        for (int round = 0; round < 300; ++round)
        {
            std::vector<uint8_t> mutated = seed;
            fuzz_support::Mutate(mutated, random);
            bool kept = false;
            EXPECT_NO_THROW(kept = FontrixFuzz::RunTagValueFuzz(mutated.data(), mutated.size()));
            EXPECT_TRUE(kept);
        }
    }
}
