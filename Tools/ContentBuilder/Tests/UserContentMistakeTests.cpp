// Mistakes in a user's content folder, built in this process by the builder's own path: each stops the build
// with the file, the line and a reason naming the value at fault, or plays with a warning; refused content writes
// no bundle and leaves an older one as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/UserGame.h"

namespace
{
    namespace fs = std::filesystem;

    // Runs each test against a content folder of its own. The content folder and the collected
    // errors belong to GameScenes, not to the fixture, so whatever a test sets there has to be put
    // back, or the next test in the process would start from it.
    class UserContentMistakeTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The object model and the script runtime come first, because a build creates engine
            // objects and looks up script classes. The assertion ends the set-up there if
            // scripting does not start.
            StartObjectModelForContent();
            ASSERT_TRUE(GameScenes::StartScripting());
            // The process ID keeps two runs at the same time apart. Tests of one process run one
            // after another and share the name, which is why the folder is emptied next.
            m_Root = fs::temp_directory_path() / ("ludex-content-mistakes-" + std::to_string(getpid()));
            fs::remove_all(m_Root);
            // Build's file streams create files but no folders, so without "Scenes" the scene
            // would silently not be written.
            fs::create_directories(m_Root / "Scenes");
            // Read before it is replaced on the next line, since afterwards the earlier folder
            // could no longer be asked for.
            m_Before = GameScenes::ContentFolder();
            GameScenes::SetContentFolder(m_Root.string());
        }
        void TearDown() override
        {
            // The earlier folder goes back before the test's own is deleted, so the builder is not
            // left pointing at a folder that is gone.
            GameScenes::SetContentFolder(m_Before);
            GameScenes::ClearContentError();
            fs::remove_all(m_Root);
        }

        // Writes the scene list and "Scenes/Main.content", and builds them into the bundle folder; true when the
        // bundle was written. The error and the warnings are the build's.
        bool Build(const std::string& list, const std::string& scene, std::string& error,
            std::vector<std::string>& warnings)
        {
            // The unnamed stream closes at the end of the statement, so the text is on disk before
            // the build reads it. Truncating matters as tests call Build repeatedly: a short scene
            // must not keep the tail of a longer one before it.
            std::ofstream(m_Root / "Scenes.content", std::ios::binary | std::ios::trunc) << list;
            std::ofstream(m_Root / "Scenes" / "Main.content", std::ios::binary | std::ios::trunc) << scene;
            // Reports outlast a build, so those of an earlier one are cleared first; otherwise a
            // row of a table could pass or fail on its predecessor's message.
            GameScenes::ClearContentError();
            error.clear();
            // Loose files let the tests find results by path, such as "Data/level0". AddUserGame
            // is the callback that fills the bundle from the content folder.
            const bool written = GameBundle::Write(Bundle().string(), PlayerDataPacking::kLooseFiles, error,
                &GameScenes::AddUserGame, false);
            // Copied before the clear below, so the caller's list no longer depends on what
            // GameScenes keeps.
            warnings = GameScenes::ContentWarnings();
            GameScenes::ClearContentError();
            return written;
        }
        bool Build(const std::string& scene, std::string& error, std::vector<std::string>& warnings)
        {
            // Script entries are looked up in the listed assemblies alone, so a scene that uses
            // ContentFieldProbe depends on this list. As the list is valid, an error of such a
            // build comes from the scene.
            return Build("assembly Game.dll\nassembly LitCube.dll\nscene Main\n", scene, error, warnings);
        }

        // Lies below the content folder, so TearDown removes it too. SetUp does not create it: its
        // existence shows that a build wrote something.
        fs::path Bundle() const { return m_Root / "bundle"; }
        // Built from the same root that the builder was given, because error texts start with this
        // full path.
        std::string Scene() const { return (m_Root / "Scenes" / "Main.content").string(); }

        // Every file below the bundle folder with its bytes.
        std::map<std::string, std::string> BundleFiles() const
        {
            // Sorted by path, so two maps compare equal whatever order the file system lists the
            // files in.
            std::map<std::string, std::string> files;
            // Throws when the bundle folder does not exist, so call it after a build that
            // succeeded.
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Bundle()))
                if (entry.is_regular_file())
                {
                    std::ifstream in(entry.path(), std::ios::binary);
                    std::stringstream bytes;
                    // An empty file adds nothing to the stream and is still entered, with an empty
                    // string, so its presence counts in a comparison.
                    bytes << in.rdbuf();
                    files[entry.path().lexically_relative(Bundle()).string()] = bytes.str();
                }
            return files;
        }

        fs::path m_Root;
        std::string m_Before;
    };

    const char* const kCamera = "camera sky=000000 fov=60\n";

    // Builds the refused scene twice, first with no bundle there and then over a good one, with a
    // complete snapshot of the good bundle to compare with.
    TEST_F(UserContentMistakeTest, RefusedContentWritesNoBundleAndLeavesAnOlderOneAsItWas)
    {
        // Refused at its last line, once every object before it is made.
        const std::string refused = std::string(kCamera) + "node A\n  boxcollider\nnode B\n" +
            "  light type=point range=-1\n";
        std::string error;
        std::vector<std::string> warnings;
        EXPECT_FALSE(Build(refused, error, warnings));
        EXPECT_EQ(Scene() + ":5: a light's 'range' is above 0: -1", error.substr(0, error.find('\n')));
        EXPECT_FALSE(fs::exists(Bundle()));

        // An assertion, not an expectation: the rest compares against this bundle and reading its
        // files would throw if it was not written.
        ASSERT_TRUE(Build(std::string(kCamera) + "node A y=1\n", error, warnings)) << error;
        const std::map<std::string, std::string> older = BundleFiles();
        // Shows that the snapshot holds real output, since two empty maps would also pass the
        // comparison at the end.
        EXPECT_EQ(1u, older.count("Data/level0"));
        EXPECT_EQ(1u, older.count("Data/boot.config"));
        EXPECT_FALSE(Build(refused, error, warnings));
        // Compares names and bytes together, so a file that was added, removed or rewritten by the
        // refused build shows up.
        EXPECT_EQ(older, BundleFiles());
    }

    // Runs a table of scenes with one mistake each. A new rule for content gets a new row here,
    // with the line counted from the camera.
    TEST_F(UserContentMistakeTest, AMistakeStopsTheBuildNamingTheLineAndTheValueAtFault)
    {
        struct Mistake
        {
            const char* scene;  // after the camera, line 2 on
            const char* error;  // after "Scenes/Main.content:"
        };
        const Mistake kMistakes[] = {
            // Vectors: a part that is no number is never read as the first one for all three.
            {"node A scale=2,x,0\n", "2: 'scale' has a part that is not a number: x in 2,x,0"},
            {"node A scale=1,nan,nan\n", "2: 'scale' has a part that is not a number: nan in 1,nan,nan"},
            {"node A scale=1,1,\n", "2: 'scale' has a part that is not a number: an empty one in 1,1,"},
            {"node A\n  boxcollider size=1,1e39,1\n",
                "3: 'size' has a part that is too large (floats end near 3.4e38): 1e39 in 1,1e39,1"},
            {"node A scale=1e39\n", "2: 'scale' is too large (floats end near 3.4e38): 1e39"},
            {"node A scale=x\n", "2: 'scale' is not a number: x"},
            {"node A rotation=0,1e39,0\n",
                "2: 'rotation' has a part that is too large (floats end near 3.4e38): 1e39 in 0,1e39,0"},
            {"mesh M\n  vertices 0,0,0 0,1e39,0 1,0,0\n  triangles 0 1 2\n",
                "3: a point's part 1e39 is too large (floats end near 3.4e38): 0,1e39,0"},
            // Sizes: a negative one is refused, not played with the engine's default or its absolute value.
            {"node A\n  spherecollider radius=-1\n", "3: a sphere collider's 'radius' is above 0: -1"},
            {"node A\n  capsulecollider radius=0\n", "3: a capsule collider's 'radius' is above 0: 0"},
            {"node A\n  capsulecollider height=-2\n", "3: a capsule collider's 'height' is 0 or more: -2"},
            {"node A\n  boxcollider size=1,-1,1\n", "3: a box collider's 'size' has every part above 0: 1,-1,1"},
            {"node A\n  circlecollider radius=-0.5\n", "3: a circle collider's 'radius' is above 0: -0.5"},
            {"node A\n  collider w=2 h=-1\n", "3: a collider's 'h' is above 0: -1"},
            // Each out-of-range value named by its attribute.
            {"node A\n  light type=spot angle=200\n", "3: a light's 'angle' is between 0 and 180 (degrees): 200"},
            {"node A\n  light type=point intensity=-1\n", "3: a light's 'intensity' is 0 or more: -1"},
            {"node A\n  light type=point shadowStrength=2\n", "3: a light's 'shadowStrength' is from 0 to 1: 2"},
            {"lighting fog=linear fogStart=-1\n", "2: the fog's 'fogStart' is 0 or more: -1"},
            {"lighting fog=linear fogStart=5 fogEnd=3\n", "2: the fog's 'fogEnd' is past its 'fogStart' (5): 3"},
            {"lighting fog=exp fogDensity=-0.1\n", "2: the fog's 'fogDensity' is 0 or more: -0.1"},
            {"node A\n  body drag=-1\n", "3: a body's 'drag' is 0 or more: -1"},
            // Colours name their forms and the part at fault.
            {"node A\n  sprite sprite=white color=2,0,0\n",
                "3: 'color' is not a colour (rrggbb, rrggbb/alpha, r,g,b or r,g,b,a, each part from 0 to 1): 2,0,0 "
                "(its red part 2 is past 1)"},
            {"node A\n  sprite sprite=white color=1,0,0,-1\n", "(its alpha part -1 is below 0)"},
            {"node A\n  sprite sprite=white color=1,0\n", "(r,g,b has three or four parts, not 2)"},
            {"node A\n  sprite sprite=white color=ff00/1\n", "(rrggbb is six hexadecimal digits, not ff00)"},
            {"node A\n  sprite sprite=white color=ff0000/2\n", "(its alpha 2 is not a number from 0 to 1)"},
            // Whole numbers name their range, script fields their type too.
            {"node A\n  sprite sprite=white color=ffffff order=40000\n",
                "3: 'order' is a whole number from -32768 to 32767: 40000"},
            {"node A\n  sprite sprite=white color=ffffff order=99999999999\n",
                "3: 'order' is a whole number from -32768 to 32767: 99999999999"},
            {"node A\n  sprite sprite=white color=ffffff order=1.5\n", "3: 'order' is not a whole number: 1.5"},
            {"node A\n  script ContentFieldProbe count=3000000000\n",
                "3: 'count' of ContentFieldProbe is a whole number from -2147483648 to 2147483647 (int32_t), not "
                "3000000000"},
            {"node A\n  script ContentFieldProbe level=256\n",
                "3: 'level' of ContentFieldProbe is a whole number from 0 to 255 (uint8_t), not 256"},
            {"node A\n  script ContentFieldProbe speed=1e39\n",
                "3: 'speed' of ContentFieldProbe is a number, not 1e39: too large (floats end near 3.4e38)"},
            {"node A\n  script ContentFieldProbe offset=1,x,0\n",
                "3: 'offset' of ContentFieldProbe is three numbers x,y,z, not 1,x,0: its part x is not a number"},
            {"node A\n  script ContentFieldProbe tint=0,0,2\n",
                "3: 'tint' of ContentFieldProbe is a colour (rrggbb, rrggbb/alpha, r,g,b or r,g,b,a, each part from 0 "
                "to 1), not 0,0,2: its blue part 2 is past 1"},
            // An engine class is no script.
            {"node A\n  script Transform\n",
                "3: Transform is a component of the engine, not a script of the game: every node has one, placed by "
                "its x= y= z= rotation= scale="},
            {"node A\n  script Light\n",
                "3: Light is a component of the engine, not a script of the game: a light "
                "entry makes it"},
            {"node A\n  script Mesh\n", "3: Mesh is a class of the engine, not a script of the game"},
            // Two loops at once.
            {"music\nnode A\nmusic\n", "4: a scene has one music: a second would play its loop over the first"},
            // A concave mesh collider cannot move with a body, wherever the body is.
            {"node A\n  meshcollider mesh=sphere\n  body\n",
                "3: a mesh collider without convex=true cannot move with the body of A"},
            {"node A\n  body\n  node B\n    meshcollider mesh=cube convex=false\n",
                "5: a mesh collider without convex=true cannot move with the body of A"},
        };
        // The rows share one content folder; each Build overwrites the scene of the row before.
        for (const Mistake& mistake : kMistakes)
        {
            std::string error;
            std::vector<std::string> warnings;
            // The scene is added to the message because all rows fail at the same source line.
            EXPECT_FALSE(Build(std::string(kCamera) + mistake.scene, error, warnings)) << mistake.scene;
            // A row starting with "(" gives just the detail at the end of a colour's reason, such
            // as "(its alpha part -1 is below 0)", and is looked for without file and line. For
            // the others, "3: ..." becomes the scene's path, a colon and that text.
            const std::string wanted = mistake.error[0] == '('
                ? std::string(mistake.error)
                : Scene() + ":" + mistake.error;
            // A search, not an equality, so the error may have more text around the wanted part.
            EXPECT_NE(std::string::npos, error.find(wanted)) << mistake.scene << "\n" << error;
        }
    }

    // Here the scene is valid and the list is wrong, so the errors name "Scenes.content" and the
    // line within it. Each is compared as a whole.
    TEST_F(UserContentMistakeTest, TheSceneListNamesAMissingDllAndALinkLeadingNowhere)
    {
        const std::string list = (m_Root / "Scenes.content").string();
        std::string error;
        std::vector<std::string> warnings;
        // "LitCube" ends in "Cube", so the check of the ending refuses it before the assembly
        // itself is looked up.
        EXPECT_FALSE(Build("assembly LitCube\nscene Main\n", kCamera, error, warnings));
        EXPECT_EQ(list + ":1: an assembly is named with its .dll: LitCube (assembly LitCube.dll)", error);

        // "Gone.content" is never created. The link exists while its target does not, which is the
        // case the builder tells apart from a missing file.
        fs::create_symlink(m_Root / "Scenes" / "Gone.content", m_Root / "Scenes" / "Linked.content");
        EXPECT_FALSE(Build("scene Main\nscene Linked\n", kCamera, error, warnings));
        EXPECT_EQ(list + ":2: scene Linked's file Scenes/Linked.content is a symbolic link to " +
                (m_Root / "Scenes" / "Gone.content").string() + ", which does not exist",
            error);
        // The same missing file, now named directly: there is no link to read, so the shorter
        // reason is given.
        EXPECT_FALSE(Build("scene Main\nscene Gone\n", kCamera, error, warnings));
        EXPECT_EQ(list + ":2: scene Gone has no file Scenes/Gone.content", error);
    }

    // What plays on, with a word where the user may not get what they meant, and none where they said so.
    TEST_F(UserContentMistakeTest, WhatPlaysOnWarnsWhereTheUserMayNotGetWhatTheyMeant)
    {
        // Stairs: two treads and a riser, each face with vertices of its own; the fold between them goes both ways.
        const std::string stairs =
            "mesh Stairs @stairs\n"
            "  vertices 0,0,0 0,0,1 1,0,1 1,0,0 1,0,0 1,0,1 1,1,1 1,1,0 1,1,0 1,1,1 2,1,1 2,1,0\n"
            "  triangles 0 1 2 0 2 3 4 5 6 4 6 7 8 9 10 8 10 11\n";
        struct Case
        {
            // A std::string, unlike the table of mistakes, because some rows are joined from the
            // stairs and a node at run time.
            std::string scene;
            const char* warning;  // empty: none
        };
        const Case kCases[] = {
            {stairs + "node A\n  meshcollider mesh=@stairs\n",
                ":6: mesh Stairs is not convex, so the mesh collider keeps its triangles: a static surface, never a "
                "trigger nor on a moving body"},
            {stairs + "node A\n  meshcollider mesh=@stairs convex=false\n", ""},
            {stairs + "node A\n  meshcollider mesh=@stairs convex=true\n  body\n", ""},
            {"mesh Wedge @wedge\n  vertices 0,0,0 0,1,0 1,0,0\n  triangles 0 1 2\nnode A\n  meshcollider "
             "mesh=@wedge\n",
                ""},
            {"node A\n  meshcollider mesh=cube\n", ""},
            {"shape Floor w=10 h=1 color=ffffff\n  boxcollider\n",
                ":3: a boxcollider on Floor, a 2D sprite, is a 3D collider: 2D bodies (rigidbody) pass through it, "
                "and it is sized in the sprite's units"},
            {"node Ball\n  sprite sprite=disc color=ffffff\n  spherecollider\n", ":4: a spherecollider on Ball"},
            {"shape Floor w=10 h=1 color=ffffff\n  collider\n", ""},
        };
        for (const Case& c : kCases)
        {
            std::string error;
            std::vector<std::string> warnings;
            // Each row has to build; a warning must not stop it.
            EXPECT_TRUE(Build(std::string(kCamera) + c.scene, error, warnings)) << c.scene << "\n" << error;
            if (*c.warning == '\0')
                EXPECT_TRUE(warnings.empty()) << c.scene << "\n" << testing::PrintToString(warnings);
            else
            {
                // Asserted because the next line reads the first warning. A failure here ends the
                // test, so later rows are not run.
                ASSERT_EQ(1u, warnings.size()) << c.scene;
                // Position 0 means the warning starts with this text, so a row may give just the
                // beginning, as the one for Ball does.
                EXPECT_EQ(0u, warnings[0].find(Scene() + c.warning)) << c.scene << "\n" << warnings[0];
            }
        }
    }
}
