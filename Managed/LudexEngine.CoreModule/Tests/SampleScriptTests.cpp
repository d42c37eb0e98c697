// The script of docs/managed-code.md's section on engine objects, compiled against the core module and run
// over the fake engine: fields, Start and Update invoked by name, and a coroutine stepped as the
// engine steps one. The guide shows the block between the sample markers verbatim.
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace LudexEngine;
using ostrel::Ref;

// clang-format off
// ---- sample begins
namespace SampleScripts
{
    // Keeps one copy of a prefab in the scene and clears it a few frames after asked.
    struct Respawner : MonoBehaviour
    {
        Ref<GameObject> prefab;
        Ref<GameObject> current;
        int32_t spawned;

        void Start() { Spawn(); }
        void Update()
        {
            if (!current)  // destroyed, or never made
                Spawn();
        }
        void Spawn()
        {
            current = Instantiate(prefab);
            current->SetActive(true);
            ++spawned;
        }
        ostrel::Coroutine ClearAfter(int32_t frames)
        {
            while (frames-- > 0)
                co_yield nullptr;
            Destroy(current);
        }
    };
}

OSTREL_NAMESPACE(SampleScripts, "SampleScripts.dll")

OSTREL_CLASS(SampleScripts::Respawner, MonoBehaviour)
{
    OSTREL_FIELDS(prefab, current, spawned)
    OSTREL_METHODS(Start, Update, Spawn, ClearAfter)
}
// ---- sample ends

using namespace CoreModuleTests;

namespace
{
    class SampleScriptTest : public CoreModuleTest
    {
    protected:
        static void Send(System::Object* behaviour, const char* message, void** args = nullptr)
        {
            OstrelException* exception = nullptr;
            ostrel_api_invoke(FindMethod(behaviour->klass, message), behaviour, args, &exception);
            EXPECT_EQ(nullptr, exception) << message << ": " << (exception ? Describe(exception) : "");
        }
        static ostrel::Method* FindMethod(ostrel::Class* klass, const char* name)
        {
            void* it = nullptr;
            while (ostrel::Method* m = ostrel_api_class_next_method(klass, &it))
                if (std::string(m->name) == name)
                    return m;
            return nullptr;
        }
        static std::string ReadFile(const std::string& path)
        {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
        // The source tree holds the build folders (build/<preset>/<test program>).
        static std::string SourceRoot()
        {
            char exe[4096] = {};
            ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
            std::string path(exe, n > 0 ? size_t(n) : 0);
            for (int up = 0; up < 3 && !path.empty(); ++up)
                path = path.substr(0, path.rfind('/'));
            return path;
        }
    };
}

TEST_F(SampleScriptTest, RunsAsTheEngineWouldRunIt)
{
    auto* script = NewBound<SampleScripts::Respawner>();
    script->prefab = NewBound<GameObject>();
    Engine().cloneMakesObjects = true;

    Send(script, "Start");
    GameObject* first = script->current;
    ASSERT_TRUE(Object::op_Implicit(first));
    Send(script, "Update");
    EXPECT_EQ(first, script->current.Get());
    EXPECT_EQ(1, script->spawned);

    int32_t frames = 2;
    void* args[] = {&frames};
    OstrelException* exception = nullptr;
    auto* routine = static_cast<System::Collections::IEnumerator*>(
        ostrel_api_invoke(FindMethod(script->klass, "ClearAfter"), script, args, &exception));
    ASSERT_NE(nullptr, routine);
    EXPECT_TRUE(routine->MoveNext());
    EXPECT_TRUE(routine->MoveNext());
    EXPECT_FALSE(routine->MoveNext());
    // The engine carries out the destruction later; then the script sees null and spawns again.
    EXPECT_EQ("Destroy(GameObject,0)", Engine().calls.back());
    FakeEngine::DestroyNative(first);
    Send(script, "Update");
    EXPECT_EQ(2, script->spawned);
    EXPECT_NE(first, script->current.Get());
    EXPECT_TRUE(Object::op_Implicit(script->current));
}

TEST_F(SampleScriptTest, TheManagedCodeGuideShowsThisSample)
{
    std::string root = SourceRoot();
    std::string source =
        ReadFile(std::string(root).append("/Managed/LudexEngine.CoreModule/Tests/SampleScriptTests.cpp"));
    std::string guide = ReadFile(std::string(root).append("/docs/managed-code.md"));
    size_t begin = source.find("// ---- sample begins\n");
    size_t end = source.find("// ---- sample ends");
    ASSERT_NE(std::string::npos, begin) << root;
    ASSERT_NE(std::string::npos, end);
    begin += std::string("// ---- sample begins\n").size();
    std::string sample = source.substr(begin, end - begin);
    EXPECT_NE(std::string::npos, guide.find(std::string("```cpp\n").append(sample).append("```\n")))
        << "docs/managed-code.md should show:\n"
        << sample;
}
