// The GUI's internal calls as compiled scripts reach them (resolved by name): a missing native
// record raises the argument-null exception for "_ludex_self" and changes nothing; the small calls
// answer what scripts rely on; what the capture handlers raise is dropped; contents convert into a
// ring of four; the default skin is reported missing; the clip texture is transparent on its frame only;
// the GUI materials come from the GUI shaders of their names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIResources.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingClasses.h"

namespace IMGUIBindingsScripts
{
    // Stands in for a capture handler that raises.
    struct CaptureRaiser : System::Object
    {
        // Shows that the handler really ran, since its exception leaves no other trace.
        static inline int s_Calls = 0;
        static void Raise()
        {
            // Counted before the throw, because nothing after it would run.
            ++s_Calls;
            ostrel::ThrowNew("System", "InvalidOperationException", "the capture handler failed");
        }
    };
}

OSTREL_NAMESPACE(IMGUIBindingsScripts, "IMGUIBindingsTests.dll")
OSTREL_CLASS(IMGUIBindingsScripts::CaptureRaiser, System::Object)
{
    // Registers the method so that the test can look it up by name.
    OSTREL_METHODS(Raise)
}

namespace
{
    // Looks an internal call up by its full name and casts it to the given function type. The cast
    // checks nothing, so the caller must spell out the exact parameters and return type.
    template<typename Fn>
    Fn GUIICall(const char* name)
    {
        return reinterpret_cast<Fn>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
    }

    // "ClassName: message" of what the action raised, or "(none)".
    std::string GUIRaised(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const ostrel::ManagedException& exception)
        {
            // Only managed exceptions are caught here; other C++ exceptions pass through. Each
            // UTF-16 unit of the message is cut to one char, which is enough for ASCII text. A
            // null message leaves just the class name and the colon.
            auto* raised = static_cast<System::Exception*>(exception.Get());
            std::string text = raised->klass->name;
            text += ": ";
            for (int32_t i = 0; raised->_message && i < raised->_message->length; ++i)
                text += char(raised->_message->chars[i]);
            return text;
        }
        return "(none)";
    }

    class IMGUIBindingsTest : public IMGUITests::ManagedGUITest
    {
    protected:
        // With the module's assembly loaded its classes (GUIContent's fields) are known.
        void SetUp() override
        {
            // The test's own assembly is loaded too, so that CaptureRaiser can be found in it.
            m_Mono = IMGUITests::MakeScriptingManager({"LudexEngine.dll", "LudexEngine.CoreModule.dll",
                "LudexEngine.IMGUIModule.dll", "IMGUIBindingsTests.dll"});
        }
        void TearDown() override { Object::DestroyObject(m_Mono); }
    };
}

TEST_F(IMGUIBindingsTest, AMissingNativeRecordRaisesForTheSelfArgument)
{
    // Each entry passes null as the native record, with the signature that call expects. The
    // entries cover plain getters and setters as well as calls that return through an out pointer.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"Event::get_rawType", [] { GUIICall<int32_t (*)(void*)>("LudexEngine.Event::get_rawType")(nullptr); }},
        {"Event::Internal_Use", [] { GUIICall<void (*)(void*)>("LudexEngine.Event::Internal_Use")(nullptr); }},
        {"GUIStyle::get_name", [] { GUIICall<void* (*)(void*)>("LudexEngine.GUIStyle::get_name")(nullptr); }},
        {"GUIStyle::set_fontSize",
            [] { GUIICall<void (*)(void*, int32_t)>("LudexEngine.GUIStyle::set_fontSize")(nullptr, 3); }},
        {"GUIStyle::Internal_CalcSize_Injected",
            [] {
                // The output is a real address. The content argument is null as well, so the error
                // must name the record and not the content.
                Vector2f size;
                GUIICall<void (*)(void*, void*, Vector2f*)>(
                    "LudexEngine.GUIStyle::Internal_CalcSize_Injected")(nullptr, nullptr, &size);
            }},
        {"GUIStyleState::get_textColor_Injected",
            [] {
                ColorRGBAf color;
                GUIICall<void (*)(void*, ColorRGBAf*)>(
                    "LudexEngine.GUIStyleState::get_textColor_Injected")(nullptr, &color);
            }},
    };
    for (const auto& [name, call] : calls)
    {
        const std::string raised = GUIRaised(call);
        // A position of 0 means the text begins with the exception's class name.
        EXPECT_EQ(0u, raised.find("ArgumentNullException")) << name << ": " << raised;
        EXPECT_NE(std::string::npos, raised.find("_ludex_self")) << name << ": " << raised;
    }

    // A managed style whose record was released raises the same.
    auto* style = ostrel::New<LudexEngine::GUIStyle>();
    // Releases the native record while the managed object lives on, so the setter below has no
    // record to pass.
    style->Finalize();
    const std::string raised = GUIRaised([&] { style->set_fontSize(12); });
    EXPECT_NE(std::string::npos, raised.find("_ludex_self")) << raised;
}

TEST_F(IMGUIBindingsTest, TheSmallCallsAnswerWhatScriptsRelyOn)
{
    EXPECT_EQ(2.0f, GUIICall<float (*)()>("LudexEngine.GUISettings::Internal_GetCursorFlashSpeed")());

    auto setKeyboard = GUIICall<void (*)(int32_t)>("LudexEngine.GUIUtility::Internal_SetKeyboardControl");
    auto getKeyboard = GUIICall<int32_t (*)()>("LudexEngine.GUIUtility::Internal_GetKeyboardControl");
    setKeyboard(5);
    EXPECT_EQ(5, getKeyboard());
    // A negative keyboard control is read back as 0, meaning none.
    setKeyboard(-1);
    EXPECT_EQ(0, getKeyboard());

    auto grab = GUIICall<void (*)(int32_t)>("LudexEngine.GUI::GrabMouseControl");
    auto has = GUIICall<uint8_t (*)(int32_t)>("LudexEngine.GUI::HasMouseControl");
    auto hot = GUIICall<int32_t (*)()>("LudexEngine.GUIUtility::Internal_GetHotControl");
    // Hot control 7 is taken, and then given up in two ways: by grabbing 0 and by the release
    // call.
    grab(7);
    EXPECT_EQ(1, has(7));
    grab(0);
    EXPECT_EQ(0, hot()) << "grabbing 0 releases";
    grab(7);
    GUIICall<void (*)()>("LudexEngine.GUI::ReleaseMouseControl")();
    EXPECT_EQ(0, hot());

    void* event = GUIICall<void* (*)(int32_t)>("LudexEngine.Event::Internal_Create")(2);
    EXPECT_EQ(11, GUIICall<int32_t (*)(void*)>("LudexEngine.Event::get_rawType")(event)) << "a new event is Ignore";
    // Using the event changes its type from 11, Ignore, to 12, Used.
    GUIICall<void (*)(void*)>("LudexEngine.Event::Internal_Use")(event);
    EXPECT_EQ(12, GUIICall<int32_t (*)(void*)>("LudexEngine.Event::get_rawType")(event));
    auto* command = reinterpret_cast<System::String*>(
        GUIICall<void* (*)(void*)>("LudexEngine.Event::get_commandName")(event));
    // An event without a command answers an empty string and not null, so scripts can read its
    // length without a check.
    ASSERT_NE(nullptr, command);
    EXPECT_EQ(0, command->length);
    // The event was created through the internal call, so it must be destroyed through its
    // counterpart. The style record below follows the same rule.
    GUIICall<void (*)(void*)>("LudexEngine.Event::Internal_Destroy")(event);

    auto* record = static_cast<GUIStyle*>(GUIICall<void* (*)(void*)>("LudexEngine.GUIStyle::Internal_Create")(nullptr));
    EXPECT_TRUE(record->richText);
    EXPECT_TRUE(record->stretchWidth);
    EXPECT_FALSE(record->stretchHeight);
    auto statePtr = GUIICall<void* (*)(void*, int32_t)>("LudexEngine.GUIStyle::GetStyleStatePtr");
    auto offsetPtr = GUIICall<void* (*)(void*, int32_t)>("LudexEngine.GUIStyle::GetRectOffsetPtr");
    // Scripts pass plain indices, so these must agree with the native layout: state 6 is the
    // on-active state, offset 2 the padding and offset 3 the overflow.
    EXPECT_EQ(&record->states[GUIStyle::kOnActive], statePtr(record, 6));
    EXPECT_EQ(&record->padding, offsetPtr(record, 2));
    EXPECT_EQ(&record->overflow, offsetPtr(record, 3));
    EXPECT_EQ(nullptr, statePtr(record, 8)) << "no address outside the record";
    // An index below the range answers null just as one above it does.
    EXPECT_EQ(nullptr, offsetPtr(record, -1));
    GUIICall<void (*)(void*)>("LudexEngine.GUIStyle::Internal_Destroy")(record);
}

TEST_F(IMGUIBindingsTest, AnExceptionFromTakingOrRemovingTheCaptureIsDropped)
{
    // The capture handlers are swapped in the shared class record, which is why the const is cast
    // away. The real methods are saved first and put back at the end, or later tests would call
    // the raising handler.
    IMGUIScriptingClasses& record = const_cast<IMGUIScriptingClasses&>(GetIMGUIScriptingClasses());
    ScriptingMethodPtr raise = Scripting::FindMethodInAssembly("IMGUIBindingsTests.dll", "IMGUIBindingsScripts",
        "CaptureRaiser", "Raise");
    ASSERT_NE(nullptr, raise);
    const ScriptingMethodPtr take = record.gUIUtility_TakeCapture;
    const ScriptingMethodPtr remove = record.gUIUtility_RemoveCapture;
    record.gUIUtility_TakeCapture = raise;
    record.gUIUtility_RemoveCapture = raise;
    // The counter is static, so it starts from 0 here whatever ran before.
    IMGUIBindingsScripts::CaptureRaiser::s_Calls = 0;

    auto grab = GUIICall<void (*)(int32_t)>("LudexEngine.GUI::GrabMouseControl");
    auto hot = GUIICall<int32_t (*)()>("LudexEngine.GUIUtility::Internal_GetHotControl");
    LogCapture log;
    EXPECT_EQ("(none)", GUIRaised([&] { grab(7); }));
    // The hot control changes even though the handler raised.
    EXPECT_EQ(7, hot());
    EXPECT_EQ("(none)", GUIRaised([&] { grab(0); }));
    EXPECT_EQ(0, hot());
    // Takes the mouse again so that the release call has something to release.
    grab(3);
    EXPECT_EQ("(none)", GUIRaised([] { GUIICall<void (*)()>("LudexEngine.GUI::ReleaseMouseControl")(); }));
    EXPECT_EQ(0, hot());
    // One call each for grab(7), grab(0), grab(3) and the release.
    EXPECT_EQ(4, IMGUIBindingsScripts::CaptureRaiser::s_Calls);
    // The exceptions are dropped silently, without a log entry.
    EXPECT_EQ(0u, log.Count());

    record.gUIUtility_TakeCapture = take;
    record.gUIUtility_RemoveCapture = remove;
}

TEST_F(IMGUIBindingsTest, ContentsConvertIntoARingOfFourAndANullOneIsWarnedAbout)
{
    auto* managed = ostrel::New<LudexEngine::GUIContent>(ostrel::NewString("Play"));
    std::vector<GUIContent*> slots;
    // Conversions 0 to 3 fill the four slots and conversion 4 wraps round to slot 0. A returned
    // reference therefore holds its content only until the fourth conversion after it.
    for (int i = 0; i < 5; ++i)
        slots.push_back(&GetTemporaryGUIContent(reinterpret_cast<ScriptingObjectPtr>(managed)));
    EXPECT_EQ(slots[0], slots[4]) << "the fifth conversion reuses the first slot";
    EXPECT_NE(slots[0], slots[1]);
    EXPECT_EQ("Play", GUITextToUtf8(slots[4]->text.data(), int32_t(slots[4]->text.size())));

    LogCapture log;
    // Null still yields a usable, empty content, along with the warning.
    const GUIContent& none = GetTemporaryGUIContent(nullptr);
    EXPECT_TRUE(none.text.empty());
    EXPECT_TRUE(log.Contains("GUIContent is null. Use GUIContent.none."));
}

// A four-byte character is a surrogate pair, and a cut or overlong sequence one replacement character
// that leaves what follows it alone.
TEST(GUIContentTextTest, TextDecodesEveryUTF8FormAndMalformedInput)
{
    struct Case
    {
        const char* utf8;
        std::vector<uint16_t> units;
    };
    // Expected values are UTF-16 units. For the pair, 0x1F600 less 0x10000 is 0xF600: its upper
    // ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00. The literal before "b" is
    // split because b is a hex digit and would otherwise be read as part of the escape. The last
    // case is an overlong two-byte form, which gives one replacement and not two.
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", {0x61, 0xE9, 0x20AC}},
        {"\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, 0x21}},
        {"\xE2\x82", {0xFFFD}},
        {"\xE2"
         "b",
            {0xFFFD, 0x62}},
        {"\xC0\xAF", {0xFFFD}},
    };
    for (const Case& c : cases)
    {
        GUIContent content;
        content.SetText(c.utf8);
        EXPECT_EQ(c.units, std::vector<uint16_t>(content.text.begin(), content.text.end())) << c.utf8;
    }
}

TEST_F(IMGUIBindingsTest, WithoutTheSkinResourceTheDefaultSkinIsReportedMissing)
{
    LogCapture log;
    // No skin is loaded in this fixture, so the lookup answers null and logs the failure.
    EXPECT_EQ(nullptr, GetGUIDefaultSkin());
    EXPECT_TRUE(log.Contains("Failed to find default skin in editor resources!"));
}

TEST_F(IMGUIBindingsTest, TheClipTextureIsTransparentOnItsFrameOnly)
{
    Texture2D* texture = GetGUIClipTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(16, texture->GetDataWidth());
    EXPECT_EQ(16, texture->GetDataHeight());
    const SharedTextureData* data = texture->GetSharedTextureData();
    ASSERT_NE(nullptr, data);
    // Stops the test before the loop could read past the data: 16 by 16 pixels at one byte each
    // need 256 bytes, and the last index is 15 * 16 + 15 = 255.
    ASSERT_GE(data->m_Data.size(), 256u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // The frame is the outermost ring of pixels, one pixel wide. It must be 0 and the
            // inside 255.
            const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
            EXPECT_EQ(frame ? 0 : 255, int(data->m_Data[size_t(y * 16 + x)])) << x << ", " << y;
        }
    // A second call returns the same texture.
    EXPECT_EQ(texture, GetGUIClipTexture()) << "made once";
}

// Each GUI material comes from its own shader, found by name; a missing one gives a material of no
// shader rather than another shader of the engine.
TEST_F(IMGUIBindingsTest, TheGUIMaterialsAreMadeFromTheGUIShadersOfTheirNames)
{
    // Drops materials that earlier calls may have made, so the getters below look for the shaders
    // created here.
    CleanupGUIResources();
    // Loaded although no material is compared with it: the blend material must pick the clip
    // shader even when this one is present.
    Shader* texture = MakeBuiltinShader(kBuiltinShaderGUITexture).CreateShader();
    Shader* clip = MakeBuiltinShader(kBuiltinShaderGUITextureClip).CreateShader();
    Shader* clipText = MakeBuiltinShader(kBuiltinShaderGUITextureClipText).CreateShader();
    Shader* rounded = MakeBuiltinShader(kBuiltinShaderGUIRoundedRect).CreateShader();
    ASSERT_NE(nullptr, GetGUIBlendMaterial());
    EXPECT_EQ(clip, GetGUIBlendMaterial()->GetShader());
    EXPECT_EQ(clipText, GetGUIClipTextMaterial()->GetShader());
    EXPECT_EQ(rounded, GetGUIRoundedRectMaterial()->GetShader());
    // The material itself must exist, since it is dereferenced here, and only its shader is null.
    EXPECT_EQ(nullptr, GetGUIBlitMaterial()->GetShader()) << "no blit shader is loaded";
    static FastPropertyName s_ManualTex2SRGB("_ManualTex2SRGB");
    EXPECT_EQ(0.0f, GetGUIBlendMaterial()->GetFloat(s_ManualTex2SRGB.index)) << "gamma colour space";
    // The materials go before the shaders they were made from are destroyed.
    CleanupGUIResources();
    for (Shader* shader : {texture, clip, clipText, rounded})
        Object::DestroyObject(shader);
}
