// A script entry's attributes set the script's serialized fields, in the stored form the engine reads back: a
// probe script with a field of every kind content sets, built from content text in a bundle's first scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "Game/Scripts/GameCommon.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/SceneContent.h"

namespace Game
{
    // Only in this test's process.
    struct ContentFieldProbe : LudexEngine::MonoBehaviour
    {
        float speed;
        double weight;
        int32_t count;
        uint8_t level;
        bool flying;
        Ref<System::String> label;
        LudexEngine::Color tint;
        LudexEngine::Color32 badge;
        LudexEngine::Vector3 offset;
        LudexEngine::Vector2Int cell;
        Ref<LudexEngine::GameObject> target;
        Ref<LudexEngine::Transform> pivot;
        Ref<ContentFieldProbe> partner;
        // No attribute in the scene text names this field, so it shows what happens to a field
        // content leaves out.
        float untouched;

        void _ctor() { untouched = 7.5f; }
    };
}

// clang-format off
OSTREL_CLASS(Game::ContentFieldProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(speed, weight, count, level, flying, label, tint, badge, offset, cell, target, pivot, partner,
        untouched)
    OSTREL_CTOR()
}
// clang-format on

namespace
{
    namespace fs = std::filesystem;
    using Game::ContentFieldProbe;

    // A null string gives "", so a label that was never set fails its comparison instead of being
    // dereferenced.
    std::string Utf8(System::String* text)
    {
        return text != nullptr ? ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(text)).c_str() : "";
    }

    // Every kind a field takes; the references name an entry further down, a node and the other probe.
    const char kScene[] =
        "node Mover x=1 @mover\n"
        "  script ContentFieldProbe speed=2.5 weight=1e40 count=-3 level=200 flying=true label=\"a b\" "
        "tint=ff8000/0.5 badge=0,1,0 offset=1,-2,3.5 cell=4,-5 target=@goal pivot=@goal partner=@other @probe\n"
        "node Goal x=4 @goal\n"
        "  script ContentFieldProbe @other\n";

    // The scene is built inside the bundle's callback, and its first probe is written to bytes and
    // read into a second component. One set of expectations then runs over both instances, so a
    // value that is set but lost in storage fails as well.
    TEST(ScriptFieldContentTest, EveryKindOfFieldIsSetFromContentAndReadBackFromItsStoredForm)
    {
        StartObjectModelForContent();
        ASSERT_TRUE(GameScenes::StartScripting());
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        const fs::path root = fs::temp_directory_path() / ("ludex-script-fields-" + std::to_string(getpid()));
        fs::create_directories(root);
        // Declared outside the callback because a failed ASSERT there returns from the callback
        // only. If the text cannot be read, this stays false and the last expectation fails too.
        bool built = false;
        std::string error;
        const bool written = GameBundle::Write(root.string(), PlayerDataPacking::kLooseFiles, error,
            [&](PlayerDataBuilder& b, MonoManager& scripts) {
                GameScenes::AddGameAssemblies(scripts);
                GameScenes::Authoring authoring(b);
                GameScenes::SceneWriter writer(authoring, "level0");
                ContentText::Document document;
                std::string readError;
                // The size less one leaves out the literal's terminating zero, which is not part
                // of the content text.
                ASSERT_TRUE(ContentText::Read(kScene, sizeof(kScene) - 1, "Probe.content", document, readError))
                    << readError;
                GameScenes::SceneContent content(writer, document);
                // Finish runs only when Build succeeded.
                built = content.Build() && content.Finish();
                ASSERT_TRUE(built) << GameScenes::ContentError();
                // Entries are looked up by the name after the "@" in the scene text, here "@probe"
                // on the script's own line.
                auto* probe = content.Script<ContentFieldProbe>("ContentFieldProbe", "probe");
                auto* other = content.Script<ContentFieldProbe>("ContentFieldProbe", "other");
                ASSERT_NE(nullptr, probe);

                // The stored form, read into a fresh instance of the script.
                ::MonoBehaviour& stored = *content.Object("mover")->QueryComponent<::MonoBehaviour>();
                dynamic_array<uint8_t> bytes(kMemTempAlloc);
                WriteObjectToVector(stored, bytes);
                ::MonoBehaviour& copy = writer.Add<::MonoBehaviour>(*content.Object("goal"));
                // The new component gets its script before the bytes are read, since the stored
                // fields are those of this script's class.
                copy.SetScript(stored.GetScript());
                ReadObjectFromVector(&copy, bytes);
                auto* read = reinterpret_cast<ContentFieldProbe*>(copy.GetInstance());
                ASSERT_NE(nullptr, read);
                // Were both the same instance, the second pass of the loop would say nothing about
                // the stored form.
                ASSERT_NE(probe, read);
                for (const ContentFieldProbe* p : {probe, read})
                {
                    EXPECT_EQ(2.5f, p->speed);
                    // 1e40 is beyond the largest float, about 3.4e38, so a detour through float
                    // would end in infinity.
                    EXPECT_EQ(1e40, p->weight);
                    EXPECT_EQ(-3, p->count);
                    // 200 does not fit a signed byte, which would turn it into -56.
                    EXPECT_EQ(200, p->level);
                    EXPECT_TRUE(p->flying);
                    EXPECT_EQ("a b", Utf8(p->label));
                    EXPECT_EQ(1.0f, p->tint.r);
                    // The hex form ff8000 has 0x80 = 128 for green, hence 128/255; the alpha is
                    // the 0.5 after the slash.
                    EXPECT_EQ(128.0f / 255.0f, p->tint.g);
                    EXPECT_EQ(0.5f, p->tint.a);
                    EXPECT_EQ(0, p->badge.r);
                    // The comma form counts from 0 to 1, so the 1 in "0,1,0" becomes 255 in a byte
                    // colour. The alpha it leaves out is full.
                    EXPECT_EQ(255, p->badge.g);
                    EXPECT_EQ(255, p->badge.a);
                    EXPECT_EQ(-2.0f, p->offset.y);
                    EXPECT_EQ(3.5f, p->offset.z);
                    EXPECT_EQ(4, p->cell.m_X);
                    EXPECT_EQ(-5, p->cell.m_Y);
                    // The node's object, its transform, and the script of the other entry.
                    EXPECT_EQ(Scripting::GetManagedWrapper(content.Object("goal")),
                        reinterpret_cast<ScriptingObjectPtr>(p->target.Get()));
                    // Both target and pivot are written "@goal"; the field's type decides whether
                    // it gets the object or its transform.
                    EXPECT_EQ(Scripting::GetManagedWrapper(content.Object("goal")->QueryTransform()),
                        reinterpret_cast<ScriptingObjectPtr>(p->pivot.Get()));
                    EXPECT_EQ(other, p->partner.Get());
                    // What content leaves alone keeps the constructor's value.
                    EXPECT_EQ(7.5f, p->untouched);
                }
                // The second probe has no attributes and its constructor sets only one field, so
                // speed stays zero. The first probe's 2.5 must not reach it.
                EXPECT_EQ(0.0f, other->speed);
                writer.EnableScripts();
            });
        // Removed before the expectations, so the folder goes away even when they fail.
        fs::remove_all(root);
        EXPECT_TRUE(written) << error;
        EXPECT_TRUE(built);
    }
}
