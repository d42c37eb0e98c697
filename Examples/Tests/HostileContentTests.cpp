// Content folders a user may get wrong in ways the builder must survive: every pair of component kinds on one
// node, files that are not regular files, and values at the edges of what a number can be. The builder either
// writes the bundle or stops with the file, the line and the reason; it never crashes, waits or grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"

namespace
{
    namespace fs = std::filesystem;

    class HostileContentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = fs::temp_directory_path() / ("ludex-hostile-content-" + std::to_string(getpid()));
            fs::remove_all(m_Root);
            fs::create_directories(m_Root);
        }
        void TearDown() override { fs::remove_all(m_Root); }

        // A folder of the scene list (with the lit cube's assembly) and "Scenes/Main.content".
        fs::path WriteFolder(const std::string& name, const std::string& scene)
        {
            fs::path folder = m_Root / name;
            fs::create_directories(folder / "Scenes");
            std::ofstream(folder / "Scenes.content", std::ios::binary) << "assembly LitCube.dll\nscene Main\n";
            std::ofstream(folder / "Scenes" / "Main.content", std::ios::binary) << scene;
            return folder;
        }

        static int Build(const fs::path& folder, std::string& log)
        {
            return RunProgramToFile(
                {LUDEX_CONTENT_BUILDER_PATH, "--out", (folder / "bundle").string(), "--content", folder.string()},
                (folder / "builder.log").string(), &log);
        }

        // The processor time of the children that ended so far, which the machine's other work leaves about the same.
        static double ChildSeconds()
        {
            rusage usage = {};
            getrusage(RUSAGE_CHILDREN, &usage);
            return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        }

        // The builder's processor time for the scene.
        double BuildSeconds(const std::string& name, const std::string& scene)
        {
            const fs::path folder = WriteFolder(name, scene);
            std::string log;
            const double start = ChildSeconds();
            EXPECT_EQ(0, Build(folder, log)) << log;
            return ChildSeconds() - start;
        }

        // The player's processor time for 5 frames of a folder built above, without a graphics device.
        double PlaySeconds(const std::string& name)
        {
            const fs::path folder = m_Root / name;
            std::string log;
            const double start = ChildSeconds();
            EXPECT_EQ(0,
                RunProgramToFile({LUDEX_PLAYER_PATH, "--bundle", (folder / "bundle").string(), "--data-dir",
                                     folder.string(), "--frames", "5", "--api", "none"},
                    (folder / "player.log").string(), &log))
                << log;
            return ChildSeconds() - start;
        }

        fs::path m_Root;
    };

    // One line of each component kind, each valid on a node of its own.
    const char* const kComponents[] = {
        "renderer mesh=cube material=@grey",
        "light type=point",
        "boxcollider",
        "spherecollider",
        "capsulecollider",
        "meshcollider mesh=cube convex=true",
        "body mass=1",
        "sprite sprite=white color=ffffff",
        "collider w=1 h=1",
        "circlecollider radius=0.5",
        "rigidbody",
        "audiosource",
        "wheeljoint wheel=wheel",
        "script CameraDolly speed=1 distance=5 height=2 target=0,0,0",
    };
    constexpr int kKinds = int(sizeof(kComponents) / sizeof(kComponents[0]));

    // A pair the engine refuses stops the build at the second line (line 7) with the engine's reason; any other
    // pair builds. Kinds the engine allows once per node refuse a second of their kind.
    TEST_F(HostileContentTest, EveryPairOfComponentKindsOnOneNodeBuildsOrStopsWithTheLineAndReason)
    {
        struct Result
        {
            int status = -1;
            std::string log;
        };
        std::vector<std::pair<int, int>> pairs;
        for (int first = 0; first < kKinds; ++first)
            for (int second = first; second < kKinds; ++second)
                pairs.emplace_back(first, second);
        std::vector<Result> results(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            const std::string scene =
                std::string(
                    "material Grey color=c8ccd4 @grey\n"
                    "camera sky=000000 fov=60\n"
                    "node Wheel\n"
                    "  rigidbody @wheel\n"
                    "node Both\n  ") +
                kComponents[pairs[i].first] + "\n  " + kComponents[pairs[i].second] + "\n";
            results[i].status = Build(WriteFolder("pair-" + std::to_string(i), scene), results[i].log);
        }
        int refused = 0;
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            const std::string what = std::string(kComponents[pairs[i].first]) + " + " + kComponents[pairs[i].second] +
                "\n";
            const Result& result = results[i];
            ASSERT_TRUE(result.status == 0 || result.status == 1) << what << result.log;
            if (result.status == 1)
            {
                ++refused;
                EXPECT_NE(std::string::npos, result.log.find("Main.content:7: the ")) << what << result.log;
                EXPECT_NE(std::string::npos, result.log.find(" cannot go on Both: ")) << what << result.log;
            }
        }
        for (int once : {0, 1, 6, 7, 10})
        {
            const size_t i = size_t(std::find(pairs.begin(), pairs.end(), std::make_pair(once, once)) - pairs.begin());
            EXPECT_EQ(1, results[i].status) << kComponents[once] << " twice\n" << results[i].log;
        }
        EXPECT_GE(refused, 5);
    }

    // The builder's time grows with the number of entries, not its square (each camera joining a render manager that
    // walked every camera listed before it took 50 s for 50,000).
    TEST_F(HostileContentTest, ManyCamerasBuildWithoutTimeGrowingWithTheirSquare)
    {
#if defined(LUDEX_SANITIZED)
        // The sanitizers' costs do not scale with the builder's work: the release build holds the measure.
        GTEST_SKIP() << "timed in the release build";
#endif
        auto seconds = [&](int cameras) {
            std::string scene;
            for (int i = 0; i < cameras; ++i)
                scene += i % 2 == 0 ? "camera sky=000000 fov=60\n" : "camera sky=000000 size=5\n";
            return BuildSeconds("cameras-" + std::to_string(cameras), scene);
        };
        // 25,000 cameras cost a few times the builder's start (a scene of one camera), not fifty times as they did
        // when each camera joining walked the list of every camera before it.
        const double one = seconds(1), many = seconds(25000);
        EXPECT_LT(many, 20 * one) << "seconds for 1 and 25,000 cameras: " << one << ", " << many;
    }

    // Bounds the engine sets on colliders, which a pile of that many builds and one more stops at its line: a scene's
    // 2D physics world takes 10,000 collider shapes (past them Box2D's step would overflow the buffer of the pairs it
    // finds), and a node 10,000 3D colliders without a body (each a static shape at the node's place, which the 3D
    // physics engine pairs with every other).
    TEST_F(HostileContentTest, CollidersPastTheirBoundStopTheBuildAtTheirLine)
    {
        struct Bound
        {
            const char* name;
            const char* head;
            const char* first;
            const char* rest;
            const char* error;
        };
        const Bound bounds[] = {
            {"2d", "camera sky=000000 size=5\nnode Pile\n  rigidbody\n", "  collider w=1 h=1\n",
                "  circlecollider radius=0.5\n",
                "a scene's 2D physics world takes at most 10000 collider shapes (collider and circlecollider entries): "
                "this one would be one more"},
            {"3d", "camera sky=000000 fov=60\nnode Wall\n", "  boxcollider\n", "  spherecollider\n",
                "a node takes at most 10000 3D colliders without a body on it or above it (each is a static shape at "
                "the node's place, and the physics engine meets every pair of them): this one would be one more"},
        };
        const int bound = 10000;
        for (const Bound& b : bounds)
            for (const int colliders : {bound, bound + 1})
            {
                SCOPED_TRACE(std::string(b.name) + " " + std::to_string(colliders));
                std::string scene = b.head;
                const int headLines = int(std::count(scene.begin(), scene.end(), '\n'));
                for (int i = 0; i < colliders; ++i)
                    scene += i == 0 ? b.first : b.rest;
                std::string log;
                const int status = Build(
                    WriteFolder(std::string("pile-") + b.name + "-" + std::to_string(colliders), scene), log);
                if (colliders == bound)
                {
                    EXPECT_EQ(0, status) << log;
                    continue;
                }
                EXPECT_EQ(1, status) << log;
                EXPECT_NE(std::string::npos,
                    log.find("Main.content:" + std::to_string(headLines + colliders) + ": " + b.error))
                    << log;
            }
    }

    // 50,000 box colliders on one node with a body build in a few times the builder's start, as one does: each
    // collider added walked every component of the node before it, and entered a physics scene where colliders at one
    // spot make one long chain (50,000 took 78 s). The player loads and plays them in a few times a scene of one:
    // attaching each to the body rebuilt its compound of all before it (2,000 took 45 s).
    TEST_F(HostileContentTest, ManyCollidersOnOneBodyBuildAndPlayWithoutTimeGrowingWithTheirSquare)
    {
#if defined(LUDEX_SANITIZED)
        GTEST_SKIP() << "timed in the release build";
#endif
        const std::string node =
            "camera sky=000000 fov=60\nnode Floor y=-2\n  boxcollider size=20,1,20\nnode Many\n"
            "  body mass=1\n";
        std::string many = node;
        for (int i = 0; i < 50000; ++i)
            many += "  boxcollider\n";
        const double one = BuildSeconds("collider-1", node + "  boxcollider\n");
        const double all = BuildSeconds("colliders-50000", many);
        EXPECT_LT(all, 20 * one) << "seconds for 1 and 50,000 box colliders on one node: " << one << ", " << all;
        const double playOne = PlaySeconds("collider-1"), playAll = PlaySeconds("colliders-50000");
        EXPECT_LT(playAll, 30 * playOne)
            << "seconds playing 1 and 50,000 box colliders on one body: " << playOne << ", " << playAll;
    }

    // Mistakes a new user makes, each named with the file, the line and a plain reason; a scene with nothing to
    // show it through builds with a warning.
    TEST_F(HostileContentTest, ANewUsersMistakesAreNamedPlainly)
    {
        struct Mistake
        {
            const char* scene;
            int status;
            const char* message;
        };
        const Mistake kMistakes[] = {
            {"camera sky=000000 fov=60\nnode Lamp\n  ligth type=point\n", 1,
                "Main.content:3: no entry is a ligth (did you mean light?)"},
            {"camera sky=000000 fov=60\nnod Lamp\n", 1, "Main.content:2: no entry is a nod (did you mean node?)"},
            {"camera sky=000000 fov=60\nnode Flat scale=1,0,1\n", 1, "Main.content:2: a node's 'scale' has no 0 in it"},
            {"camera sky=000000 fov=60\nnode Tiny scale=1e-38\n  body mass=1e-45\n", 0, "wrote the bundle"},
            {"camera sky=000000 fov=60\nnode Caf\xe9\n", 1,
                "Main.content:2: a byte that is not UTF-8 (0xe9 at column 9)"},
            {"camera sky=000000 fov=60\nnode A\n  script Mover\n", 1,
                "Main.content:3: no script class is called Mover: a game's scripts are compiled into the player and "
                "the builder only from a folder under Examples/"},
            {"camera sky=000000 fov=60\nnode Big Lamp\n", 1,
                "Main.content:2: a node has one name (a name with spaces is quoted: \"Big Lamp\")"},
            {"camera sky=000000 fov=60\nnode A\n  renderer mesh=cube\n", 1,
                "Main.content:3: a renderer needs 'material' (the @id of a material made above)"},
            {"camera sky=000000 fov=60\nmaterial M color=ffffff @m\nnode A\n  renderer material=@m\n", 1,
                "Main.content:4: a renderer needs 'mesh' (cube, sphere, plane, capsule or the @id of a mesh made "
                "above)"},
            {"\xEF\xBB\xBF"
             "camera sky=000000 fov=60\n",
                1, "Main.content:1: the file starts with a byte order mark; content files are UTF-8 without one"},
            {"camera sky=000000 fov=1e39\n", 1, "Main.content:1: 'fov' is too large (floats end near 3.4e38): 1e39"},
            {"node Floor\n", 0, "Main.content: the scene has no camera, so the player draws nothing of it"},
            {"# nothing yet\n", 0, "Main.content: the scene has no camera"},
        };
        int index = 0;
        for (const Mistake& mistake : kMistakes)
        {
            std::string log;
            EXPECT_EQ(mistake.status, Build(WriteFolder("mistake-" + std::to_string(index++), mistake.scene), log))
                << mistake.scene << "\n"
                << log;
            EXPECT_NE(std::string::npos, log.find(mistake.message)) << mistake.scene << "\n" << log;
            // The builder's line alone: no engine message without a file and line beside it.
            EXPECT_EQ(std::string::npos, log.find("(Filename:")) << mistake.scene << "\n" << log;
        }
        // Scripts of an assembly the player has not (a folder outside Examples/).
        const fs::path folder = WriteFolder("outside", "camera sky=000000 fov=60\n");
        std::ofstream(folder / "Scenes.content", std::ios::binary) << "assembly MyGame.dll\nscene Main\n";
        std::string log;
        EXPECT_EQ(1, Build(folder, log));
        EXPECT_NE(std::string::npos,
            log.find("Scenes.content:1: the player has no assembly MyGame.dll: a game's scripts are compiled into the "
                     "player and the builder only from a folder under Examples/ of the engine's checkout"))
            << log;
    }
}
