// The sample behaviour of docs/managed-code.md, compiled and run as the engine
// would run it: fields, Start and Update invoked by name, a coroutine that waits, and a virtual
// override. The guide shows the block between the sample markers verbatim.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Managed/Corlib/Corlib.h"

using ostrel::Ref;

// Stand-ins for the engine's scripting API, which is not written yet.
namespace SampleEngine
{
    // It only carries the delay: nothing here counts time. The test stands in for the engine's
    // clock by calling MoveNext itself when the wait should be over.
    struct WaitForSeconds : System::Object
    {
        float seconds;
        void _ctor(float s) { seconds = s; }
    };

    // It remembers one coroutine, so starting a second one replaces the reference to the first.
    struct MonoBehaviour : System::Object
    {
        Ref<System::Collections::IEnumerator> routine;  // the coroutine started last
        // Runs the coroutine up to its first co_yield before returning, so its Current is already
        // set when the caller goes on. The reference is stored first, so the behaviour holds the
        // coroutine while its body runs.
        void StartCoroutine(System::Collections::IEnumerator* started)
        {
            routine = started;
            started->MoveNext();
        }
    };
}

OSTREL_NAMESPACE(SampleEngine, "SampleEngine.dll")

OSTREL_CLASS(SampleEngine::WaitForSeconds, System::Object, Sealed)
{
    OSTREL_FIELDS(seconds)
    OSTREL_CTOR()
}

OSTREL_CLASS(SampleEngine::MonoBehaviour, System::Object)
{
    OSTREL_FIELD(routine, Private)
    OSTREL_METHODS(StartCoroutine)
}

using SampleEngine::MonoBehaviour;
using SampleEngine::WaitForSeconds;

// ---- sample begins
namespace SampleGame
{
    struct Enemy : MonoBehaviour
    {
        float health;
        OSTREL_DISPATCH(TakeHit) void TakeHitImpl(float damage) { health -= damage; }
    };

    struct Turret : Enemy
    {
        float range;
        int32_t shots;
        Ref<Enemy> target;

        void Start()
        {
            shots = 6;
            StartCoroutine(Reload());
        }
        void Update()
        {
            if (target && shots > 0)
            {
                target->TakeHit(10);
                --shots;
            }
        }
        ostrel::Coroutine Reload()
        {
            while (true)
            {
                co_yield ostrel::New<WaitForSeconds>(2.0f);
                shots = 6;
            }
        }
        void TakeHitImpl(float damage) { Enemy::TakeHitImpl(damage / 2); }  // armoured
    };
}

OSTREL_NAMESPACE(SampleGame, "SampleGame.dll")

OSTREL_CLASS(SampleGame::Enemy, MonoBehaviour)
{
    OSTREL_FIELDS(health)
    OSTREL_VIRTUAL(TakeHit)
}

OSTREL_CLASS(SampleGame::Turret, SampleGame::Enemy)
{
    OSTREL_FIELDS(range, shots, target)
    OSTREL_METHODS(Start, Update, Reload)
    OSTREL_OVERRIDE(TakeHit)
}
// ---- sample ends

using namespace ostrel;

namespace
{
    // Searches the class itself and then its parents, so the nearest declaration wins. Only the
    // name is compared, not the parameters; null means that no class up the chain has it.
    Method* FindMethod(Class* klass, const char* name)
    {
        for (Class* c = klass; c != nullptr; c = c->parent)
        {
            // The iterator belongs to one class, so it starts from null again for each parent.
            void* it = nullptr;
            while (Method* m = ostrel_api_class_next_method(c, &it))
                if (std::string(m->name) == name)
                    return m;
        }
        return nullptr;
    }

    // Calls a method without arguments on the object's own runtime class. A managed exception
    // comes back through the pointer and fails the test, but the test goes on.
    void Send(Object* behaviour, const char* message)
    {
        OstrelException* exception = nullptr;
        ostrel_api_invoke(FindMethod(behaviour->klass, message), behaviour, nullptr, &exception);
        EXPECT_EQ(nullptr, exception) << message;
    }

    // A file that cannot be opened gives an empty string, which the marker checks in the last test
    // then catch.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The source tree holds the build folders (build/<preset>/<test program>).
    std::string SourceRoot()
    {
        // readlink writes no terminator, so the path is built from the returned length; a failure
        // returns -1 and gives an empty path.
        char exe[4096] = {};
        ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        std::string path(exe, n > 0 ? size_t(n) : 0);
        // Each round cuts one component: /w/build/debug/tests becomes /w/build/debug, then
        // /w/build, then /w.
        for (int up = 0; up < 3 && !path.empty(); ++up)
            path = path.substr(0, path.rfind('/'));
        return path;
    }
}

TEST(OstrelSampleBehaviour, RunsAsTheEngineWouldRunIt)
{
    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    Class* turretClass = ostrel_api_find_class(ostrel_api_assembly_image(ostrel_api_find_assembly("SampleGame")),
        "SampleGame", "Turret");
    ASSERT_EQ(ClassOf<SampleGame::Turret>(), turretClass);
    auto* turret = static_cast<SampleGame::Turret*>(ostrel_api_new_object(turretClass));
    auto* enemy = ostrel::New<SampleGame::Enemy>();
    enemy->health = 100;
    turret->target = enemy;
    // The handles keep both objects alive while the test holds them only in plain pointers; they
    // are freed at the end.
    uint32_t keep[] = {ostrel_api_gchandle_new(turret, false), ostrel_api_gchandle_new(enemy, false)};

    Send(turret, "Start");
    EXPECT_EQ(6, turret->shots);
    auto* routine = static_cast<System::Collections::IEnumerator*>(turret->routine.Get());
    ASSERT_NE(nullptr, routine);
    auto* wait = As<WaitForSeconds>(routine->get_Current());
    ASSERT_NE(nullptr, wait);
    EXPECT_EQ(2.0f, wait->seconds);

    // Eight frames but six shots: 100 - 6 * 10 leaves 40 health, and the last two updates find no
    // shots left and do nothing.
    for (int frame = 0; frame < 8; ++frame)
        Send(turret, "Update");
    EXPECT_EQ(0, turret->shots);
    EXPECT_EQ(40.0f, enemy->health);

    ASSERT_TRUE(routine->MoveNext());  // the wait is over: reloaded, waiting again
    EXPECT_EQ(6, turret->shots);
    EXPECT_NE(wait, routine->get_Current());

    // The override runs for a turret reached as an enemy, through C++ and through the runtime.
    static_cast<SampleGame::Enemy*>(turret)->health = 50;
    // The turret halves the damage, so 50 - 20 / 2 gives 40.
    static_cast<SampleGame::Enemy*>(turret)->TakeHit(20);
    EXPECT_EQ(40.0f, turret->health);
    // Starts from the method as Enemy declares it and resolves it against the object's class,
    // which must lead to the turret's override: 40 - 10 gives 30.
    Method* takeHit = ostrel_api_object_virtual_method(turret, FindMethod(ClassOf<SampleGame::Enemy>(), "TakeHit"));
    float damage = 20;
    // Each entry points at the argument's value.
    void* args[] = {&damage};
    OstrelException* exception = nullptr;
    ostrel_api_invoke(takeHit, turret, args, &exception);
    EXPECT_EQ(30.0f, turret->health);
    for (uint32_t handle : keep)
        ostrel_api_gchandle_free(handle);
}

TEST(OstrelSampleBehaviour, TheManagedCodeGuideShowsThisSample)
{
    std::string root = SourceRoot();
    std::string source = ReadFile(root + "/Platform/Ostrel/Tests/OstrelSampleBehaviourTests.cpp");
    std::string guide = ReadFile(root + "/docs/managed-code.md");
    size_t begin = source.find("// ---- sample begins\n");
    size_t end = source.find("// ---- sample ends");
    ASSERT_NE(std::string::npos, begin) << root;
    ASSERT_NE(std::string::npos, end);
    // Moves past the marker line itself, so that only the text between the markers is compared.
    begin += std::string("// ---- sample begins\n").size();
    std::string sample = source.substr(begin, end - begin);
    // The comparison is exact, fences included: any edit between the markers, even a comment or a
    // space, has to be made in the guide too.
    EXPECT_NE(std::string::npos, guide.find("```cpp\n" + sample + "```\n"))
        << "docs/managed-code.md should show:\n"
        << sample;
}
