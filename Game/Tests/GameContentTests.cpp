// The content builder reads the game's scenes and prefabs from Game/Content: the bundle it writes from them keeps
// every file's SHA-256 in Game/Tests/Golden/GameBundle.sha256 (as `sha256sum` lists them from inside the bundle
// folder; LUDEX_UPDATE_GOLDEN=1 rewrites it), so any change to the output shows; and damaged content stops the
// builder with the file and line.
#include <gtest/gtest.h>
#include <mbedtls/sha256.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/GoldenImage.h"

#if !defined(LUDEX_CONTENT_BUILDER_PATH) || !defined(LUDEX_GAME_GOLDEN_DIR) || !defined(LUDEX_GAME_CONTENT_DIR)
#error "the content builder, golden and content folders come from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    // Reads the whole file as raw bytes, so hashes and replacements see it unchanged. A file that
    // cannot be opened gives an empty string and no error, which the callers have to notice
    // themselves.
    std::string ContentReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string Sha256Hex(const std::string& bytes)
    {
        // A SHA-256 digest has 32 bytes, which become 64 hex digits. The last argument 0 of the
        // call below selects SHA-256 and not SHA-224.
        unsigned char digest[32];
        mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest, 0);
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char d : digest)
        {
            // High half first and in lower case, as sha256sum prints it: the byte 0xAF becomes
            // "af".
            hex += kDigits[d >> 4];
            hex += kDigits[d & 15];
        }
        return hex;
    }

    // Path in the bundle -> hash, as sha256sum lists them ("HASH  ./PATH").
    std::map<std::string, std::string> ListedHashes(const std::string& text)
    {
        std::map<std::string, std::string> hashes;
        std::istringstream lines(text);
        std::string line;
        // A line is 64 hex digits, two separator characters and then the path, so the path starts
        // at 66. Blank lines and lines without a path are too short and are skipped.
        while (std::getline(lines, line))
            if (line.size() > 66)
            {
                std::string path = line.substr(66);
                // A search from position 0 only, so it tests whether the path starts with "./".
                // The prefix is cut off to match the keys made with fs::relative: "./a/b" is kept
                // as "a/b".
                if (path.rfind("./", 0) == 0)
                    path = path.substr(2);
                hashes[path] = line.substr(0, 64);
            }
        return hashes;
    }

    // A damage to the game's content: the first occurrence of a text in a file replaced, and the error it gives.
    struct Damage
    {
        // Must occur in the file, and its first occurrence must be the one meant, since only that
        // one is replaced.
        const char* from;
        // An empty text deletes what was found. Null removes the whole file, and from is then not
        // used.
        const char* to;
        // A part of the builder's log, so a long message may be cut short here.
        const char* error;
        // Used by the entries that name no file.
        const char* file = "Scenes/Loading.content";
    };

    class GameContentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The process ID keeps test processes that run at the same time out of each other's
            // folders.
            m_Root = fs::temp_directory_path() / ("ludex-game-content-" + std::to_string(getpid()));
            // IDs are reused, so a folder left by an earlier process with the same one is cleared
            // before the test starts.
            fs::remove_all(m_Root);
            fs::create_directories(m_Root);
        }
        void TearDown() override { fs::remove_all(m_Root); }

        // Runs the builder with its output in the test's folder and returns its exit code. The
        // extra arguments come after the fixed ones, and log receives what the builder printed.
        int Build(const std::vector<std::string>& extra, std::string& log)
        {
            std::vector<std::string> arguments = {LUDEX_CONTENT_BUILDER_PATH, "--out", (m_Root / "bundle").string()};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            return RunProgramToFile(arguments, (m_Root / "builder.log").string(), &log);
        }

        // Each damage to a copy of the game's content fails the build with its error.
        template<size_t N>
        void ExpectBuildsFail(const Damage (&damages)[N]);

        fs::path m_Root;
    };

    TEST_F(GameContentTest, TheBundleFromTheContentFilesKeepsEveryFilesHash)
    {
        std::string log;
        // The build comes before the skip below, so a clang build still checks that the builder
        // succeeds on the game's content.
        ASSERT_EQ(0, Build({}, log)) << log;
#if defined(__clang__)
        // The stored hashes are of the gcc build's bundle, the one ./run writes: clang rounds the last bit of
        // a few of the stunt scene's computed floats differently.
        GTEST_SKIP() << "the bundle's hashes are of the gcc build";
#endif
        const fs::path listing = fs::path(LUDEX_GAME_GOLDEN_DIR) / "GameBundle.sha256";
        // Keyed by path relative to the bundle, so the hashes do not depend on the temporary
        // folder. The map's order also gives the listing its order.
        std::map<std::string, std::string> written;
        const fs::path bundle = m_Root / "bundle";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(bundle))
            if (entry.is_regular_file())
                written[fs::relative(entry.path(), bundle).string()] = Sha256Hex(ContentReadFile(entry.path()));
        // In update mode the listing is replaced by what was just built and nothing is compared,
        // so the test says nothing about changes in that run.
        if (GoldenUpdateRequested())
        {
            // As sha256sum lists them, in the byte order of the paths.
            std::ofstream out(listing, std::ios::binary);
            for (const auto& [path, hash] : written)
                out << hash << "  ./" << path << "\n";
            ASSERT_TRUE(out.good()) << "cannot rewrite " << listing;
            return;
        }
        const std::map<std::string, std::string> expected = ListedHashes(ContentReadFile(listing));
        // A missing or empty listing ends the test here with the command that writes it, instead
        // of one failure for every file in the bundle.
        ASSERT_FALSE(expected.empty()) << GoldenRewriteCommand();
        // Two passes are needed: this one finds files that are missing or changed, the one after
        // it finds files the listing does not know.
        for (const auto& [path, hash] : expected)
        {
            // Looked up with find, because operator[] would insert an empty entry for a missing
            // file and the second pass would then report it as written.
            const auto found = written.find(path);
            if (found == written.end())
                ADD_FAILURE() << path << " is not written; " << GoldenRewriteCommand();
            else
                EXPECT_EQ(hash, found->second) << path << " changed; " << GoldenRewriteCommand();
        }
        for (const auto& [path, hash] : written)
            EXPECT_TRUE(expected.count(path)) << path << " is written but not listed; " << GoldenRewriteCommand();
    }

    // A copy of the game's content with the first occurrence of a text in one of its files replaced (the file
    // removed when the replacement is null).
    void WriteDamagedContent(const fs::path& folder, const char* file, const char* from, const char* to)
    {
        // The damage is done to a full copy, so the game's own content stays as it is and the
        // builder still finds every other file.
        fs::copy(LUDEX_GAME_CONTENT_DIR, folder, fs::copy_options::recursive);
        const fs::path damaged = folder / file;
        if (to == nullptr)
        {
            fs::remove(damaged);
            return;
        }
        std::string text = ContentReadFile(damaged);
        const size_t at = text.find(from);
        // Content that has moved on from the damage's text is reported here, with the text that
        // was not found. ASSERT needs a function that returns void, which is why this one gives no
        // result.
        ASSERT_NE(std::string::npos, at) << from;
        text.replace(at, std::strlen(from), to);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the builder reads it.
        std::ofstream(damaged, std::ios::binary) << text;
    }

    // Builds once for each damage and wants both the exit code and the message. The array is taken
    // by reference so that N comes from the table and entries can be added without a count.
    template<size_t N>
    void GameContentTest::ExpectBuildsFail(const Damage (&damages)[N])
    {
        int index = 0;
        for (const Damage& damage : damages)
        {
            // Each damage gets a fresh copy, content-0, content-1 and so on, so that damages do
            // not add up and each error has a single cause.
            const fs::path content = m_Root / ("content-" + std::to_string(index++));
            WriteDamagedContent(content, damage.file, damage.from, damage.to);
            std::string log;
            // Exactly 1 is expected, the builder's own refusal, so a builder that ends with
            // another code does not pass. EXPECT lets the remaining damages run after a failure.
            EXPECT_EQ(1, Build({"--game-content", content.string()}, log)) << damage.error;
            // Found anywhere in the log, so the text may have a folder before the file name or
            // more words after it.
            EXPECT_NE(std::string::npos, log.find(damage.error)) << log;
        }
    }

    TEST_F(GameContentTest, DamagedContentStopsTheBuilderNamingTheFileAndLine)
    {
        // The numbers in the errors are real lines of the content files, so adding or removing
        // lines above a damaged entry means changing them here. In the indent case one more space
        // before "text Loading" turns two spaces into three. The gifts case takes its line break
        // along, so the line disappears and the error names the panel's own line.
        const Damage kDamages[] = {
            {"minimumTime=5", "minimumTime=5 speed=2",
                "Loading.content:7: 'speed' is no field of LoadingScreen: its fields are referenceRectangle, dotsLabel, "
                "minimumTime, startTime, dotCount"},
            {"size=72", "size=big", "Loading.content:8: 'size' is not a whole number: big"},
            {"color=c5cae9", "color=c5cae", "Loading.content:9: 'color' is not a colour"},
            {"  text Loading", "   text Loading", "Loading.content:12: an indent of 3 spaces"},
            {"shape Spinner", "shap Spinner", "Loading.content:10: no entry is a shap"},
            {"text=\"a ragdoll", "text=\"a ragdoll\"\"", "Loading.content:9: no space after a quoted text"},
            {"script PromoFeed", "script NoSuchClass", "Loading.content:15: no script class is called NoSuchClass"},
            {" @dots", "", "Loading.content: no text is @dots"},
            {"minimumTime=5", "", "Loading.content:7: the LoadingScreen needs 'minimumTime'"},
            {"", nullptr, "Loading.content: there is no such file"},
            {"tag=ground layer", "tag=grund layer", "Stunt.content:187: 'tag' is not ground, hazard, vehicle or prop",
                "Scenes/Stunt.content"},
            {"secondColor=true", "secondColor=true sise=3", "Figure.content:14: 'sise' means nothing to limb",
                "Prefabs/Figure.content"},
            {"wheel=wheelFront", "wheel=wheelFrnt",
                "Cart.content:19: a wheel joint's 'wheel' names the @id of a rigidbody", "Prefabs/Cart.content"},
            {"title=\"Crash Course\"", "title=\"Crash \\\"Course\"",
                "Promotions.content:6: a promotion's title and bundle are texts without quotes", "Promotions.content"},
            {"scale=1.08", "scale=big", "Clips.content:6: a clip's key has a time and a scale", "Clips.content"},
            // The parts of the panels the builder's code lays out: one of each known kind, every key read.
            {"      lockedLabel", "      lockedLable", "Shop.content:16: 'lockedLable' is no part of the itempage",
                "Prefabs/Screens/Shop.content"},
            {"      gifts y=-160 w=600 h=50 size=32 color=ffd54f\n", "",
                "TimedReward.content:9: the rewardpanel needs its gifts", "Prefabs/Screens/TimedReward.content"},
            {"vehicleH=60", "vehicleh=60", "Stunt.content:347: 'vehicleh' means nothing to picture",
                "Scenes/Stunt.content"},
            {"pictureSize=96", "pictureSize=0", "Promotions.content:4: a feed's pictures are 1 to 1024 pixels",
                "Promotions.content"},
        };
        ExpectBuildsFail(kDamages);
    }

    // What content says of a script is checked against the script: the methods a button calls, the fields its
    // entry sets and the kind of value each takes.
    TEST_F(GameContentTest, AScriptsMisspeltCallFieldOrValueStopsTheBuilderNamingTheFileAndLine)
    {
        // The Stunt scene is not the default file of a damage, so each entry below has to name it.
        const char* const kStunt = "Scenes/Stunt.content";
        // The end of the controller's entry, with its @id to make it unique. The replacements put
        // a new field before the @id, so one anchor serves for a wrong name, a wrong kind of value
        // and a wrong reference.
        const char* const kController = "meterPeriod=1 @controller";
        // The cases go from the call to the field to its value. StartPowerMetre is an unknown
        // method and gets a suggestion, while int=2 names a real method with an argument it does
        // not take. hintObject=hint lacks the @, @hnt names no entry, and @board exists but has no
        // Image. The field list stops after "meterPeriod," because the check needs only a part of
        // the message.
        const Damage kDamages[] = {
            {"call StartPowerMeter", "call StartPowerMetre",
                "Stunt.content:254: LaunchController has no method StartPowerMetre that a button calls with no "
                "argument (did you mean StartPowerMeter?)",
                kStunt},
            {"call StartPowerMeter target=controller", "call StartPowerMeter target=controller int=2",
                "Stunt.content:254: LaunchController has no method StartPowerMeter that a button calls with a whole "
                "number",
                kStunt},
            {kController, "meterPeriod=1 meterPeriud=2 @controller",
                "Stunt.content:195: 'meterPeriud' is no field of LaunchController: its fields are meterImage, "
                "meterPeriod,",
                kStunt},
            {kController, "meterPeriod=slow @controller",
                "Stunt.content:195: 'meterPeriod' of LaunchController is a number, not slow", kStunt},
            {kController, "meterPeriod=1 restartCount=1.5 @controller",
                "Stunt.content:195: 'restartCount' of LaunchController is a whole number from -2147483648 to 2147483647 "
                "(int32_t), not 1.5",
                kStunt},
            {kController, "meterPeriod=1 vehicleMode=yes @controller",
                "Stunt.content:195: 'vehicleMode' of LaunchController is true or false, not yes", kStunt},
            {kController, "meterPeriod=1 hintObject=hint @controller",
                "Stunt.content:195: 'hintObject' of LaunchController is a reference: give the @id of an entry "
                "(hintObject=@hint), not hint",
                kStunt},
            {kController, "meterPeriod=1 hintObject=@hnt @controller",
                "Stunt.content:195: 'hintObject' of LaunchController names @hnt, which is no entry of the file",
                kStunt},
            {kController, "meterPeriod=1 meterImage=@board @controller",
                "Stunt.content:195: 'meterImage' of LaunchController is a reference to Image, and @board has none",
                kStunt},
            {kController, "meterPeriod=1 levels=1 @controller",
                "Stunt.content:195: 'levels' of LaunchController is a LevelEntry[], which content does not set",
                kStunt},
        };
        ExpectBuildsFail(kDamages);
    }
}
