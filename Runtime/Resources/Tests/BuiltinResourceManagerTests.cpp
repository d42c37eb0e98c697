/*
 * Checks the built-in resource registry and the cached data folder without a resource file. The
 * fixture gives each registry test its own persistent manager, and Place creates objects in memory
 * under the IDs the registry assigned, so GetResource finds them without loading. Errors are
 * observed through a log capture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Testing/LogCapture.h"

using namespace ObjectModelTests;

namespace
{
    class BuiltinResourceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureObjectModelStarted();
            // The manager in use is set aside before a new one is made, and TearDown puts it back,
            // so other tests keep the one they had.
            m_Previous = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
            InitPersistentManager();
        }
        void TearDown() override
        {
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
        }
        // The object for the registered entry, made in memory as if loaded from the resource file.
        template<class T>
        T* Place(const BuiltinResourceManager& m, const char* name)
        {
            // An EXPECT is used because the fatal ASSERT macros cannot appear in a function that
            // returns a value.
            const int32_t id = m.FindResourceInstanceID(TypeOf<T>(), name);
            EXPECT_NE(0, id);
            return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), id, kMemBaseObject, kCreateObjectDefault));
        }
        PersistentManager* m_Previous = nullptr;
    };

    const char kArialError[] = "The resource Arial.ttf could not be loaded from the resource file!";

    TEST_F(BuiltinResourceTest, OneNameServesSeveralClassesAndABaseClassDoesNotMatch)
    {
        BuiltinResourceManager m;
        {
            LogCapture log;
            EXPECT_EQ(nullptr, m.GetResource(TypeOf<TestCircle>(), "Arial.ttf"));  // not filled: silent
            EXPECT_EQ(0u, log.Count());
        }
        m.RegisterPlayerResources();
        EXPECT_EQ(std::string("Library/ludex default resources"), m.GetResourceFilePath().c_str());
        // Adds three classes under a name the player table already uses, with local identifiers
        // that table does not contain. AddResource just appends, so the sort that follows is
        // needed before any lookup.
        m.AddResource(20001, "Arial.ttf", TypeOf<TestCircle>());
        m.AddResource(20002, "Arial.ttf", TypeOf<TestSquare>());
        m.AddResource(20003, "Arial.ttf", TypeOf<TestCube>());
        m.SortResources();
        const std::vector<BuiltinResourceEntry>& entries = m.GetEntries();
        // Equal neighbours are allowed, since names such as "Arial.ttf" occur under several
        // classes.
        for (size_t i = 1; i < entries.size(); ++i)
            EXPECT_LE(std::strcmp(entries[i - 1].name, entries[i].name), 0);

        TestCircle* circle = Place<TestCircle>(m, "Arial.ttf");
        TestSquare* square = Place<TestSquare>(m, "Arial.ttf");
        TestCube* cube = Place<TestCube>(m, "Arial.ttf");
        EXPECT_EQ(circle, m.GetResource(TypeOf<TestCircle>(), "Arial.ttf"));
        EXPECT_EQ(square, m.GetResource(TypeOf<TestSquare>(), "Arial.ttf"));
        EXPECT_EQ(cube, m.GetResource(TypeOf<TestCube>(), "Arial.ttf"));
        LogCapture log;
        // Find compares the exact persistent type ID, so the entries of derived classes do not
        // answer a request for their base class.
        EXPECT_EQ(nullptr, m.GetResource(TypeOf<TestShape>(), "Arial.ttf"));  // base of all three
        EXPECT_TRUE(log.Contains(kArialError));

        // The splash image is registered twice; destroying one leaves the other.
        Sprite* sprite = Place<Sprite>(m, "LudexSplash-cube.png");
        EXPECT_EQ(sprite, m.GetResource(TypeOf<Sprite>(), "LudexSplash-cube.png"));
        m.DestroyResource(TypeOf<TestSquare>(), "Arial.ttf");
        // The entry survives the destruction of its object, which is why its ID can still be
        // looked up here.
        EXPECT_EQ(nullptr,
            Object::FindInstanceIDInMemory(m.FindResourceInstanceID(TypeOf<TestSquare>(), "Arial.ttf"), true));
        EXPECT_EQ(circle, m.GetResource(TypeOf<TestCircle>(), "Arial.ttf"));
        // No entry matches, so this call has to return without doing anything.
        m.DestroyResource(TypeOf<TestSquare>(), "No such name");

        // The ID is saved first because the circle pointer dangles once the objects are destroyed.
        const int32_t circleID = circle->GetInstanceID();
        m.DestroyLoadedResources();
        EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(circleID, true));
        EXPECT_TRUE(m.GetEntries().empty());
        EXPECT_EQ(0, m.FindResourceInstanceID(TypeOf<TestCircle>(), "Arial.ttf"));
        log.Clear();
        // Unlike the first request in this test, this one logs: the registry is empty again, but
        // it still serves every name.
        EXPECT_EQ(nullptr, m.GetResource(TypeOf<TestCircle>(), "Arial.ttf"));
        EXPECT_TRUE(log.Contains(kArialError));
    }

    TEST(PlayerPathsTest, DataFolderIsCachedUntilCleanup)
    {
        const core::string first = PlayerPaths::GetDataFolder();
        EXPECT_EQ(first, PlayerPaths::GetDataFolder());
        PlayerPaths::Cleanup();
        // The path is computed anew after Cleanup and has to come out the same.
        EXPECT_EQ(first, PlayerPaths::GetDataFolder());
        const size_t n = first.size();
        // Stops the test before n - 4 could wrap around below zero in the unsigned arithmetic.
        ASSERT_GE(n, 4u);
        EXPECT_EQ(std::string("Data"), first.c_str() + (n - 4));
        EXPECT_EQ(std::string::npos, std::string(first.c_str()).find("//"));
    }
}
