// A user's own content folder (ludex-content-builder --content DIR): a folder of one 2D scene builds and plays, a
// scene of every 3D kind builds, and damaged content stops the builder with the file, the line and the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"
#include "Tools/ContentBuilder/Fuzz/WorldSceneSample.h"

namespace
{
    namespace fs = std::filesystem;

    // Gives each test its own scratch folder under the system's temporary directory. A test writes
    // its content there with WriteFolder, passes the folder to Build and then reads the logs,
    // pictures or sound that the programs leave beside the content. TearDown removes the whole
    // tree, so nothing a test wants to keep may stay in it.
    class UserContentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The process id keeps test programs that run at the same time out of each other's
            // folders. Tests within one process share the name, which works because SetUp and
            // TearDown empty it around each of them.
            m_Root = fs::temp_directory_path() / ("ludex-user-content-" + std::to_string(getpid()));
            // A killed run leaves its folder behind and the system may hand out the same process
            // id again, so old files go before the folder is made.
            fs::remove_all(m_Root);
            fs::create_directories(m_Root);
        }
        void TearDown() override { fs::remove_all(m_Root); }

        // A content folder of the scene list and one scene, "Scenes/Main.content".
        fs::path WriteFolder(const std::string& name, const std::string& list, const std::string& scene)
        {
            fs::path folder = m_Root / name;
            fs::create_directories(folder / "Scenes");
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete on disk before the builder starts.
            std::ofstream(folder / "Scenes.content", std::ios::binary) << list;
            // An empty scene text writes no Main.content, which leaves a list without the file it
            // names.
            if (!scene.empty())
                std::ofstream(folder / "Scenes" / "Main.content", std::ios::binary) << scene;
            return folder;
        }

        // Runs the builder on the folder and returns the result of the run, 0 for success. Bundle
        // and builder log go into the same folder, so two builds of one folder would share both;
        // the damage test therefore makes a folder for each case.
        int Build(const fs::path& folder, std::string& log)
        {
            return RunProgramToFile(
                {LUDEX_CONTENT_BUILDER_PATH, "--out", (folder / "bundle").string(), "--content", folder.string()},
                (folder / "builder.log").string(), &log);
        }

        fs::path m_Root;
    };

    TEST_F(UserContentTest, AFolderOfOneSceneWithACameraAndASpriteBuildsAndPlays)
    {
        const fs::path folder = WriteFolder("sprite", "scene Main\n",
            "camera sky=204060 size=5\n"
            "node Block scale=4\n"
            "  sprite sprite=white color=ff0000\n");
        std::string log;
        ASSERT_EQ(0, Build(folder, log)) << log;
        // The player fills in the frame number: with two frames and a picture every second one,
        // the file read below is f0002.png.
        const std::string frames = (folder / "f%04d.png").string();
        ASSERT_EQ(0,
            RunProgramToFile(
                {LUDEX_PLAYER_PATH, "--bundle", (folder / "bundle").string(), "--data-dir", folder.string(), "--frames",
                    "2", "--screen", "64x64", "--screenshot", frames, "--screenshot-every", "2"},
                (folder / "player.log").string(), &log))
            << log;
        // The player has to end with 0 even where no device was made, since that is asserted
        // first. Without the device line in its log there is no picture to judge, so the test is
        // skipped, not failed.
        if (log.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
            GTEST_SKIP() << "no OpenGL ES device on this machine: " << log;
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ReadPngRgba((folder / "f0002.png").string(), width, height, pixels)) << log;
        ASSERT_EQ(64, width);
        // The sprite covers the middle in its colour; the camera clears the rest to the sky.
        const uint8_t* middle = &pixels[(size_t(32) * 64 + 32) * 4];
        // Four bytes a pixel, row after row: the middle is (32 * 64 + 32) * 4 = byte 8320 and the
        // corner is byte 0. Only red, green and blue are compared, so alpha may be anything.
        const uint8_t* corner = &pixels[0];
        EXPECT_EQ(std::vector<int>({255, 0, 0}), std::vector<int>({middle[0], middle[1], middle[2]}));
        EXPECT_EQ(std::vector<int>({0x20, 0x40, 0x60}), std::vector<int>({corner[0], corner[1], corner[2]}));
    }

    // The sample frames in a WAV file's data chunk (float stereo), or -1.
    int64_t WavFrames(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The chunks start after the 12 bytes of the RIFF header, and each has a four-byte name
        // and a four-byte size before its data. A missing or very short file does not enter the
        // loop and gives -1.
        for (size_t at = 12; at + 8 <= bytes.size();)
        {
            uint32_t size = 0;
            // Copied, not read through a cast pointer, because a chunk's size need not be aligned
            // in the byte buffer.
            std::memcpy(&size, &bytes[at + 4], 4);
            // A stereo frame is two floats of 4 bytes, hence the division by 8: a data chunk of
            // 768000 bytes holds 96000 frames.
            if (std::memcmp(&bytes[at], "data", 4) == 0)
                return int64_t(size / 8);
            // RIFF pads a chunk of odd size with one byte that its size does not count: a chunk of
            // 5 bytes moves on by 8 + 5 + 1 = 14.
            at += 8 + size + (size & 1);
        }
        return -1;
    }

    // A game of one's own runs at the engine's 30 frames a second: its sound lasts as long as its time.
    TEST_F(UserContentTest, AGameAtThirtyFramesASecondSoundsAsLongAsItPlays)
    {
        const fs::path folder = WriteFolder("sound", "scene Main\n", "camera sky=204060 size=5\n");
        std::string log;
        ASSERT_EQ(0, Build(folder, log)) << log;
        const fs::path wav = folder / "sound.wav";
        ASSERT_EQ(0,
            RunProgramToFile({LUDEX_PLAYER_PATH, "--bundle", (folder / "bundle").string(), "--data-dir",
                                 folder.string(), "--frames", "60", "--api", "none", "--audio-out", wav.string()},
                (folder / "player.log").string(), &log))
            << log;
        // 60 frames at 30 a second are 2 seconds, and at 48000 samples a second that makes 96000
        // frames. The comparison is exact, so a single lost or extra sample frame fails it.
        EXPECT_EQ(2 * 48000, WavFrames(wav)) << log;
    }

    // Every 3D kind, each line of it correct.
    const char* const kWorldScene = kWorldSceneSample;

    TEST_F(UserContentTest, DamagedContentStopsTheBuilderNamingTheFileAndLine)
    {
        // One edit of correct content and the message it must bring: the first occurrence of
        // 'from' becomes 'to', in the scene list if inList is set and in the scene otherwise.
        struct Damage
        {
            const char* from;
            const char* to;
            const char* error;
            bool inList = false;
        };
        const Damage kDamages[] = {
            {"", "", ""},
            {"scene Main", "", "Scenes.content: the scene list names no scene", true},
            {"scene Main", "scene Main\nlevel Two", "Scenes.content:2: no entry of a scene list is a level", true},
            {"scene Main", "scene Main\nassembly Nope.dll", "Scenes.content:2: the player has no assembly Nope.dll",
                true},
            {"scene Main", "scene Other", "Scenes.content:1: scene Other has no file Scenes/Other.content", true},
            {"material Grey color=c8ccd4", "material Grey", "Main.content:2: a material needs 'color'"},
            {"mesh=plane", "mesh=cone",
                "Main.content:8: 'mesh' is cube, sphere, plane, capsule or the @id of a mesh made above: cone"},
            {"material=@grey castShadows", "material=gray castShadows",
                "Main.content:11: 'material' names the @id of a material made above: gray"},
            {"mesh=@wedge material", "mesh=@wdge material",
                "Main.content:15: 'mesh' is cube, sphere, plane, capsule or the @id of a mesh made above: @wdge"},
            {"triangles 0 1 2", "triangles 0 1 3", "Main.content:3: a triangle's index 3 is past the 3 vertices"},
            {"type=directional", "type=sun", "Main.content:19: 'type' is not spot, directional, point: sun"},
            {"shadows=soft", "shadows=soft colour=ffffff", "Main.content:19: 'colour' means nothing to light"},
            {"size=1,0.1,1", "size=1,0.1", "Main.content:9: 'size' is not a number or x,y,z: 1,0.1"},
            {"rotation=0,45,0", "rotation=45", "Main.content:10: 'rotation' is not x,y,z: 45"},
            {"mass=2", "mass=-2", "Main.content:13: a body's 'mass' is above 0: -2"},
            {"fov=50", "fov=200", "Main.content:6: a camera's 'fov' is between 0 and 180 (degrees): 200"},
            {"fov=50", "fov=50 path=sideways", "Main.content:6: 'path' is not forward, deferred: sideways"},
            {"node Sun rotation=50,30,0\n  light", "light",
                "Main.content:18: a light sits on the object it is indented under"},
            {"material Grey", "lighting ambient=000000\nmaterial Grey", "Main.content:2: a scene has one lighting"},
            {"convex=true trigger", "convex=false trigger",
                "Main.content:17: a mesh collider is a trigger only when it is convex"},
        };
        int index = 0;
        for (const Damage& damage : kDamages)
        {
            std::string list = "scene Main\n", scene = kWorldScene;
            std::string& damaged = damage.inList ? list : scene;
            const size_t at = damaged.find(damage.from);
            // Guards the table against a changed sample: a 'from' that no longer occurs would
            // damage nothing, and replace would throw on npos.
            ASSERT_NE(std::string::npos, at) << damage.from;
            damaged.replace(at, std::strlen(damage.from), damage.to);
            const fs::path folder = WriteFolder("case-" + std::to_string(index++), list, scene);
            std::string log;
            // A case with no error text must build with 0; the others must end with exactly 1, so
            // a crash with another status fails too. EXPECT, unlike ASSERT, lets the remaining
            // cases run.
            EXPECT_EQ(*damage.error == '\0' ? 0 : 1, Build(folder, log)) << damage.error << "\n" << log;
            EXPECT_NE(std::string::npos, log.find(damage.error)) << log;
        }
    }
}
