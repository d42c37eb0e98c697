// A plain wrapper class releases its native counterpart once: from Dispose on the calling thread,
// or from its finaliser on the runtime's finaliser thread, never both.
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

namespace CoreModuleTests
{
    // Both ends of these calls are in the test. SetUp registers RecordCreate and RecordDestroy
    // under the same names without the parameter list, so a rename has to be made in both places.
    OSTREL_ICALL(s_RecordCreate, "CoreModuleTests.TestRecord::InternalCreate()", void*())
    OSTREL_ICALL(s_RecordDestroy, "CoreModuleTests.TestRecord::InternalDestroy(System.IntPtr)", void(void*))

    // Owns one native record through m_Ptr, as the engine's plain wrapper classes do.
    struct TestRecord : System::Object
    {
        // Non-null exactly while this object owns a native record; Release empties it.
        System::IntPtr m_Ptr;

        void _ctor() { m_Ptr.value = s_RecordCreate(); }
        // On a disposed record SelfOrRaise raises an ArgumentNullException, so the cast pointer is
        // not read when it is null.
        int32_t get_value() { return *static_cast<int32_t*>(LudexEngine::PlainWrapper::SelfOrRaise(m_Ptr)); }
        void Dispose()
        {
            // The record is released before the finaliser is suppressed, so an object whose
            // finaliser will not run has nothing left to free.
            Release();
            System::GC::SuppressFinalize(this);
        }
        void Finalize() { Release(); }
        void Release()
        {
            // Take hands over the pointer and leaves m_Ptr null. A second Dispose, or a finaliser
            // after Dispose, gets null and skips the native call.
            if (void* native = LudexEngine::PlainWrapper::Take(m_Ptr))
                s_RecordDestroy(native);
        }
    };
}

using namespace CoreModuleTests;

namespace
{
    // Written by the test thread and the finaliser thread, so the counters, the set and the name
    // are used under the lock once records exist.
    struct RecordNatives
    {
        std::mutex lock;
        // Records created and not yet released. A pointer missing from the set was released before
        // or never came from RecordCreate.
        std::set<void*> live;
        std::thread::id mainThread;
        int releasedOnMain = 0;
        int releasedOnFinalizer = 0;
        int releasedElsewhere = 0;
        int unknownReleases = 0;
        std::string finalizerThreadName;
    };
    RecordNatives* s_Records = nullptr;

    void* RecordCreate()
    {
        std::lock_guard<std::mutex> guard(s_Records->lock);
        // get_value reads this 7 back through m_Ptr.
        void* record = new int32_t(7);
        s_Records->live.insert(record);
        return record;
    }

    void RecordDestroy(void* record)
    {
        std::lock_guard<std::mutex> guard(s_Records->lock);
        // Erasing comes before deleting, and an unknown pointer returns early. A double release is
        // therefore counted and does not free the memory twice.
        if (s_Records->live.erase(record) == 0)
        {
            ++s_Records->unknownReleases;
            return;
        }
        delete static_cast<int32_t*>(record);
        if (std::this_thread::get_id() == s_Records->mainThread)
            ++s_Records->releasedOnMain;
        else if (ostrel_api_is_finalizer_thread())
        {
            ++s_Records->releasedOnFinalizer;
            // Linux limits a thread name to 16 bytes with its terminator. The expected
            // "Ostrel.Finalize" has 15 characters and just fits.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            s_Records->finalizerThreadName = name;
        }
        else
            ++s_Records->releasedElsewhere;
    }

    // Makes records that nothing references once it returns; every second one disposed.
    __attribute__((noinline)) void MakeUnreachableRecords(int count)
    {
        // With a count of 64, the 32 even indexes are disposed here and the 32 odd ones are left
        // to the finaliser. Keeping the loop out of line keeps its record pointers out of the
        // caller's frame, where they could hold records alive.
        for (int i = 0; i < count; ++i)
        {
            TestRecord* record = ostrel::New<TestRecord>();
            if (i % 2 == 0)
                record->Dispose();
        }
    }

    class PlainWrapperConcurrent : public CoreModuleTest
    {
    protected:
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            s_Records = new RecordNatives();
            // SetUp runs on the thread that later runs the test body, so this id marks the
            // releases made by Dispose.
            s_Records->mainThread = std::this_thread::get_id();
            ostrel_api_add_internal_call("CoreModuleTests.TestRecord::InternalCreate",
                reinterpret_cast<const void*>(&RecordCreate));
            ostrel_api_add_internal_call("CoreModuleTests.TestRecord::InternalDestroy",
                reinterpret_cast<const void*>(&RecordDestroy));
        }
        void TearDown() override
        {
            // Records still reachable keep their finalisers; they release into a fresh table.
            ostrel_api_gc_wait_for_pending_finalizers();
            CoreModuleTest::TearDown();
        }
    };
}

TEST_F(PlainWrapperConcurrent, FinaliserReleasesOnTheFinaliserThreadAndDisposeOnlyOnce)
{
    TestRecord* kept = ostrel::New<TestRecord>();
    EXPECT_EQ(7, kept->get_value());
    kept->Dispose();
    // The repeated call must add nothing to releasedOnMain or unknownReleases, which are checked
    // at the end.
    kept->Dispose();
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: _ludex_self", Raised([&] {
        kept->get_value();
    }));

    constexpr int kCount = 64;
    MakeUnreachableRecords(kCount);
    // One collection need not find every unreachable record, so up to 20 rounds are tried,
    // stopping once 16 have been finalised.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        ostrel_api_gc_collect(0);
        ostrel_api_gc_wait_for_pending_finalizers();
        // The guard ends with each round. Holding it during the next wait would block
        // RecordDestroy on the finaliser thread, and the wait would not finish.
        std::lock_guard<std::mutex> guard(s_Records->lock);
        if (s_Records->releasedOnFinalizer >= kCount / 4)
            break;
    }

    std::lock_guard<std::mutex> guard(s_Records->lock);
    // That is 33: the kept record and the 32 even ones.
    EXPECT_EQ(1 + kCount / 2, s_Records->releasedOnMain);  // the disposed ones, once each
    // Between 16 and 32 are accepted, because a few of the 32 undisposed records may still look
    // reachable to the collector.
    EXPECT_GE(s_Records->releasedOnFinalizer, kCount / 4);
    EXPECT_LE(s_Records->releasedOnFinalizer, kCount / 2);
    EXPECT_EQ(0, s_Records->releasedElsewhere);
    EXPECT_EQ(0, s_Records->unknownReleases);
    EXPECT_EQ("Ostrel.Finalize", s_Records->finalizerThreadName);
    EXPECT_EQ(nullptr, kept->m_Ptr.value);
}

// clang-format off
OSTREL_CLASS(CoreModuleTests::TestRecord, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_value, Dispose)
    OSTREL_FINALIZER(Finalize)
}
