// Gradient script fields of the core module's class to JSON and back through JsonUtility. The
// class has a finaliser, so its objects start the runtime's finaliser thread.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.CoreModule/Gradient.h"
#include "Managed/LudexEngine.JSONSerializeModule/JsonUtility.h"
#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"

namespace JsonGradientTests
{
    using ostrel::Array;
    using ostrel::Ref;

    // A single gradient, an array of them and a plain integer behind both, which shows that the
    // fields after a gradient are still written and read correctly.
    struct Tinted : System::Object
    {
        Ref<LudexEngine::Gradient> gradient;
        Ref<Array<Ref<LudexEngine::Gradient>>> gradients;
        int32_t after;
    };
}

using namespace JsonGradientTests;

namespace
{
    // Must match the assembly name registered at the end of the file, because Tinted is looked up
    // by it.
    constexpr const char* kGradientAssembly = "JsonGradientTests.dll";

    class JsonGradientConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            RegisterJSONTransferBackends();
            m_Manager = static_cast<MonoManager*>(
                Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            dynamic_array<core::string> names(kMemTempAlloc);
            dynamic_array<int32_t> types(kMemTempAlloc);
            for (const char* name : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", kGradientAssembly})
            {
                names.push_back(core::string(name));
                // The name has already been added, so a size of 2 means the second entry: the core
                // module gets type 2 and the others 0.
                types.push_back(names.size() == 2 ? 2 : 0);
            }
            m_Manager->SetAssemblyList(names, types);
            // The list has to be set first, as the classes the tests look up come from these
            // assemblies.
            m_Manager->AwakeFromLoad(0);
        }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        static ScriptingClassPtr ClassIn(const char* assembly, const char* namespaze, const char* name)
        {
            return ScriptingApi::FindClassInImage(ScriptingApi::FindAssemblyImage(GetScriptingDomain(), assembly),
                namespaze, name);
        }
        static LudexEngine::Gradient* NewGradient()
        {
            // The constructor has to run, because Native() below depends on the address in m_Ptr.
            return reinterpret_cast<LudexEngine::Gradient*>(Scripting::NewObjectConstructedLogged(
                ClassIn("LudexEngine.CoreModule.dll", "LudexEngine", "Gradient")));
        }
        // Expects a non-null wrapper, so the tests check or assign a field before passing it here.
        static Gradient* Native(LudexEngine::Gradient* g) { return static_cast<Gradient*>(g->m_Ptr.value); }
        static System::String* Str(const char* text) { return ostrel::NewString(text); }
        static std::string Utf8(System::String* s)
        {
            const core::string text = ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(s));
            return std::string(text.c_str(), text.size());
        }

        MonoManager* m_Manager = nullptr;
    };
}

TEST_F(JsonGradientConcurrent, GradientFieldsOfTheCoreModuleClassRoundTrip)
{
    using LudexEngine::JsonUtility;

    // A null field is written as the default gradient and stays null.
    Tinted* t = reinterpret_cast<Tinted*>(
        ScriptingApi::NewObject(ClassIn(kGradientAssembly, "JsonGradientTests", "Tinted")));
    t->after = 5;
    std::string text = Utf8(JsonUtility::ToJson(t));
    // Finding the text at position 0 means that the JSON starts with it.
    EXPECT_EQ(0u, text.find("{\"gradient\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":1.0,\"g\":1.0,")) << text;
    EXPECT_NE(std::string::npos,
        text.find("\"m_Mode\":0,\"m_NumColorKeys\":2,\"m_NumAlphaKeys\":2},"
                  "\"gradients\":[],\"after\":5}"))
        << text;
    // The default gradient was made for the output alone and not stored in the field.
    EXPECT_EQ(nullptr, t->gradient.Get());

    t->gradient = NewGradient();
    Gradient* g = Native(t->gradient.Get());
    // The channels are exact binary fractions, so they print with few digits and can be compared
    // as text.
    g->GetKey(1) = ColorRGBAf(0.5f, 0.25f, 0.0f, 0.75f);
    g->SetColorTime(1, 32768);
    g->SetMode(Gradient::kModeFixed);
    // Element 0 stays null, to see what a null inside an array turns into.
    t->gradients = Array<Ref<LudexEngine::Gradient>>::New(2);
    (*t->gradients)[1] = NewGradient();
    Native((*t->gradients)[1].Get())->SetNumColorKeys(3);
    text = Utf8(JsonUtility::ToJson(t));
    EXPECT_NE(std::string::npos, text.find("\"key1\":{\"r\":0.5,\"g\":0.25,\"b\":0.0,\"a\":0.75}")) << text;
    EXPECT_NE(std::string::npos, text.find("\"ctime1\":32768")) << text;

    Tinted* back = JsonUtility::FromJson<Tinted>(Str(text.c_str()));
    ASSERT_NE(nullptr, back);
    ASSERT_NE(nullptr, back->gradient.Get());
    // Compared twice, once as native values and once through the script class's own Equals. The
    // line after that makes sure Equals can also say no.
    EXPECT_TRUE(*Native(back->gradient.Get()) == *g);
    EXPECT_TRUE(back->gradient->Equals(t->gradient.Get()));
    EXPECT_FALSE(back->gradient->Equals(NewGradient()));
    ostrel::Array<LudexEngine::GradientColorKey>* keys = back->gradient->get_colorKeys();
    ASSERT_EQ(2, keys->Length());
    EXPECT_EQ(0.25f, (*keys)[1].color.g);
    // Key times are stored as 0 to 65535 and handed to scripts as 0 to 1, so 32768 becomes roughly
    // 0.50001.
    EXPECT_EQ(32768 / 65535.0f, (*keys)[1].time);
    ASSERT_EQ(2, back->gradients->Length());
    EXPECT_TRUE(*Native((*back->gradients)[0].Get()) == Gradient()) << "a null element reads back as the default";
    EXPECT_EQ(3, Native((*back->gradients)[1].Get())->GetNumColorKeys());

    // A present member rebuilds the whole gradient from the default, in the same object.
    LudexEngine::Gradient* same = back->gradient.Get();
    // The text names just the mode, although the object still has the key at 32768 with green 0.25
    // from the round trip. Those return to the defaults 65535 and 1.0, so nothing old is mixed
    // into the new value.
    JsonUtility::FromJsonOverwrite(Str("{\"gradient\":{\"serializedVersion\":\"2\",\"m_Mode\":1}}"), back);
    EXPECT_EQ(same, back->gradient.Get());
    EXPECT_EQ(Gradient::kModeFixed, Native(same)->GetMode());
    EXPECT_EQ(65535, Native(same)->GetColorTime(1));
    EXPECT_EQ(1.0f, Native(same)->GetKey(1).g);
}

// clang-format off
OSTREL_NAMESPACE(JsonGradientTests, "JsonGradientTests.dll")

OSTREL_CLASS(JsonGradientTests::Tinted, System::Object, Serializable)
{
    // Listed in the struct's order, which is also the order of the members in the JSON checked
    // above.
    OSTREL_FIELDS(gradient, gradients, after)
}
// clang-format on
