// The kit's callbacks and the module's start-up and shutdown, with the scripted kit where a
// creation has to fail.
#include "Modules/Physics/Tests/PhysicsTestSupport.h"

#include <string>

#include "Modules/Physics/PhysicsModuleImpl.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{
    // The error bit is tested first, so an entry that carries both bits reads as "error"; one with
    // neither reads as "other".
    std::string ModeOf(const CapturedLogEntry& entry)
    {
        return (entry.mode & kLogModeError) ? "error" : ((entry.mode & kLogModeLog) ? "log" : "other");
    }

    size_t CountRegistrations(CallbackArray& list, void* function)
    {
        size_t count = 0;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            if (list.GetEntry(i).function == function)
                ++count;
        return count;
    }

    class PhysicsStartupTest : public PhysicsTest
    {
    };
}

TEST_F(PhysicsStartupTest, KitReportsBecomeLogEntriesByCode)
{
    ErrorStream& stream = GetPhysicsKitObjects().errorStream;
    LogCapture log;
    stream.reportError(physx::PxErrorCode::eDEBUG_WARNING, "quiet", "kit.cpp", 3);
    stream.reportError(physx::PxErrorCode::ePERF_WARNING, "quiet", "kit.cpp", 3);
    EXPECT_EQ(0u, log.Count());
    stream.reportError(physx::PxErrorCode::eINVALID_PARAMETER, "bad value", "kit.cpp", 7);
    stream.reportError(physx::PxErrorCode::eDEBUG_INFO, "note", "kit.cpp", 9);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // Two warnings are dropped and two reports remain, yet three entries arrive: the invalid
    // parameter gives one error, while the debug info gives a log entry and then an error with the
    // same text.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("[Physics.PhysX] bad value", entries[0].message);
    EXPECT_EQ("error", ModeOf(entries[0]));
    EXPECT_EQ("kit.cpp", entries[0].file);
    EXPECT_EQ(7, entries[0].line);
    EXPECT_EQ("[Physics.PhysX] note", entries[1].message);
    EXPECT_EQ("log", ModeOf(entries[1]));
    // The log half of a debug info names the manager's source path instead of the "kit.cpp" passed
    // in.
    EXPECT_EQ("Modules/Physics/PhysicsManager", entries[1].file);
    EXPECT_EQ(entries[1].message, entries[2].message);
    EXPECT_EQ("error", ModeOf(entries[2]));

    // A long report is cut so that the text, prefix included, has 10,239 characters.
    log.Clear();
    // The prefix with its trailing space takes 16 characters, so 10,223 of the 20,000 x's are left
    // after the cut.
    stream.reportError(physx::PxErrorCode::eINTERNAL_ERROR, std::string(20000, 'x').c_str(), "kit.cpp", 1);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(10239u, log.Messages()[0].size());

    // With the manager's switch off after start-up nothing is logged.
    Manager().SetReportKitErrors(false);
    log.Clear();
    stream.reportError(physx::PxErrorCode::eINVALID_OPERATION, "dropped", "kit.cpp", 1);
    EXPECT_EQ(0u, log.Count());
    // The switch only silences reports once the registry is marked initialised. Clearing the flag
    // imitates start-up, and the same error code that was just dropped is logged again. The
    // registry is shared with the other tests, so the flag is set back before the check.
    GetPhysicsSceneRegistry().initialised = false;
    stream.reportError(physx::PxErrorCode::eINVALID_OPERATION, "during start-up", "kit.cpp", 1);
    GetPhysicsSceneRegistry().initialised = true;
    EXPECT_EQ(1u, log.Count());
    Manager().SetReportKitErrors(true);
}

TEST_F(PhysicsStartupTest, TheClothCallbacksLogWithTheirOwnPrefixWhateverTheSwitch)
{
    ClothKitCallbacks& cloth = GetClothKitCallbacks();
    Manager().SetReportKitErrors(false);
    LogCapture log;
    cloth.errorStream.reportError(physx::PxErrorCode::eINVALID_PARAMETER, "cloth", "cloth.cpp", 4);
    bool ignore = false;
    cloth.assertHandler("x > 0", "cloth.cpp", 5, ignore);
    // Restored before the first ASSERT, because a failing ASSERT returns from the test body and
    // would skip it.
    Manager().SetReportKitErrors(true);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // The error report gives one entry and the failed assertion two, a log entry followed by an
    // error, all with the physics switch off.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("[Cloth.NvCloth] cloth", entries[0].message);
    EXPECT_EQ("[Cloth.NvCloth] x > 0", entries[1].message);
    EXPECT_EQ("log", ModeOf(entries[1]));
    EXPECT_EQ("Modules/Cloth/ClothManager", entries[1].file);
    EXPECT_EQ("error", ModeOf(entries[2]));
    void* block = cloth.allocator.allocate(64, "t", "f", 1);
    ASSERT_NE(nullptr, block);
    // PhysX-style allocators have to hand out 16-byte aligned blocks, because the kit keeps SIMD
    // data in them.
    EXPECT_EQ(0u, uintptr_t(block) % 16);
    cloth.allocator.deallocate(block);
}

TEST_F(PhysicsStartupTest, TheClothCallbacksLiveInAPhysicsStaticMadeOnFirstUse)
{
    RuntimeStaticBase& holder = GetClothKitCallbacksHolder();
    EXPECT_EQ(kMemPhysics.identifier, holder.GetLabel().identifier);
    EXPECT_EQ(16u, holder.GetAlignment());
    EXPECT_STREQ("Physics", holder.GetAreaName());
    ClothKitCallbacks& cloth = GetClothKitCallbacks();
    // Compared only after GetClothKitCallbacks has run, since the holder may have no instance
    // before the first use.
    EXPECT_EQ(static_cast<void*>(&cloth), holder.GetInstance());
    EXPECT_EQ(0u, uintptr_t(&cloth) % 16);
}

TEST_F(PhysicsStartupTest, TheKitReportsBadInputThroughTheErrorStream)
{
    LogCapture log;
    physx::PxPhysics& physics = *GetPhysicsKit();
    EXPECT_EQ(nullptr, physics.createShape(physx::PxSphereGeometry(-1.0f), *PhysicsManager::GetKitDefaultMaterial()));
    EXPECT_EQ(nullptr, physics.createRigidDynamic(physx::PxTransform(physx::PxVec3(NAN, 0, 0))));
    // A negative radius and a NaN position each give a null object and exactly one report.
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ(0u, log.Messages()[0].find("[Physics.PhysX] "));
}

TEST_F(PhysicsStartupTest, TheDispatcherCountsTheMainThreadAndRunsTasksWithoutAJobSystem)
{
    // A worker count of zero or less is taken as zero, so the dispatcher reports 1 without workers
    // and 5 with four.
    EXPECT_EQ(physx::PxU32(GetJobQueueWorkerThreadCount() > 0 ? GetJobQueueWorkerThreadCount() : 0) + 1,
        GetPhysicsKitObjects().dispatcher.getWorkerCount());
    CompletionTask task;
    task.Prepare(*Scene().GetKitScene());
    EXPECT_EQ(1, task.getReference());
    EXPECT_STREQ("Completion Task", task.getName());
    // Prepare leaves one reference, and the task is handed to the dispatcher when the count
    // reaches zero. The release therefore has to come before the wait, which would otherwise wait
    // for a task that was never submitted.
    task.removeReference();
    task.WaitForCompletion();
    EXPECT_TRUE(task.IsDone());
}

// Runs without the PhysicsTest fixture, whose SetUp asserts that a kit exists. Each pass makes one
// creation fail: the foundation, then the physics object, then the extensions.
TEST(PhysicsStartup, AFailedKitLeavesPhysicsUnavailableAndAWorkingOneComesBack)
{
    EnsureEngineStarted();
    physx::PxKitScript script;
    for (int failure = 0; failure < 3; ++failure)
    {
        script.failFoundation = failure == 0;
        script.failPhysics = failure == 1;
        script.failExtensions = failure == 2;
        LogCapture log;
        // The capture above has to be alive before the restart, because the expected message is
        // logged while the kit starts.
        RestartKit(&script);
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(1u, messages.size()) << failure;
        EXPECT_EQ(failure == 2 ? "PxInitExtensions failed!" : "Couldn't load physics", messages[0]);
        EXPECT_EQ(failure == 2, GetPhysicsKit() != nullptr);
        // Failing extensions still leave a kit and its default scene, handle 0; the two earlier
        // failures leave no scene, handle -1.
        EXPECT_EQ(failure == 2 ? 0 : -1, GetPhysicsSceneRegistry().defaultSceneHandle);
        EXPECT_TRUE(GetPhysicsSceneRegistry().initialised);
        // Without the kit the step, the settings and the scenes do nothing.
        PhysicsManager* manager = Produce<PhysicsManager>();
        manager->Reset();
        {
            // The fast cooker needs only the foundation.
            LogCapture awake;
            manager->AwakeFromLoad(0);
            EXPECT_EQ(failure == 0, awake.Contains("Could not initialize FastCooker because PxFoundation is null."));
        }
        // In the first two passes handle 0 names no scene, so this call has to return without
        // reaching for one.
        manager->Simulate(0, 0.02f);
        Object::DestroyObject(manager);
        if (failure == 1)
        {
            // The foundation made before the physics object failed goes at shutdown too.
            ASSERT_NE(nullptr, GetPhysicsKitObjects().foundation);
            // The next pass cleans up again inside RestartKit, so CleanupClass also has to cope
            // with a kit that is already down.
            PhysicsManager::CleanupClass();
            EXPECT_EQ(nullptr, GetPhysicsKitObjects().foundation);
        }
    }
    PhysicsManager::CleanupClass();
    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    EXPECT_EQ(nullptr, kit.foundation);
    EXPECT_EQ(nullptr, kit.physics);
    EXPECT_EQ(nullptr, kit.cooking);
    EXPECT_EQ(nullptr, kit.visualDebugger);
    EXPECT_EQ(-1, GetPhysicsSceneRegistry().defaultSceneHandle);
    // The script is taken out while the kit is down, so the start below makes the ordinary kit and
    // no pointer to this local script stays installed after the test.
    physx::PxSetKitScript(nullptr);
    PhysicsManager::InitializeClass();
    ASSERT_NE(nullptr, GetPhysicsKit());
    EXPECT_EQ(0, GetPhysicsSceneRegistry().defaultSceneHandle);
}

TEST(PhysicsStartup, CallbacksAndTheModuleAreRegisteredOnce)
{
    EnsureEngineStarted();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Compared before and after instead of with a fixed number, so callbacks that others put in
    // the same list don't matter.
    const size_t unload = callbacks.sceneUnloaded.GetCount();
    PhysicsManager::InitializeClass();
    EXPECT_EQ(unload, callbacks.sceneUnloaded.GetCount());
    (void)CountRegistrations;
    PhysicsModule* module = GetPhysicsModuleImpl();
    ASSERT_NE(nullptr, module);
    // A second creation has to keep the existing module; a new object would change the address
    // taken above.
    CreatePhysicsModule();
    EXPECT_EQ(module, GetPhysicsModuleImpl());
    EXPECT_EQ(&GetPhysicsModule(), module);
    EXPECT_EQ(0, GetPhysicsModule().GetDefaultPhysicsSceneHandle());
}
