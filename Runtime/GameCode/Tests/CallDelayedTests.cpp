/*
 * Checks when delayed calls run, in what order, and how they end. The callbacks write names to one
 * shared log, and most tests compare that log with an expected sequence. A fixture installs fresh
 * time and delayed-call managers in the context for each test, and a small frame driver sets the
 * clocks and then runs passes with chosen masks. Some tests skip the driver and call the manager's
 * update directly, which leaves no pass markers in the log. Call records live in the tests and are
 * passed as raw user data, so they have to outlive the manager's use of them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Testing/LogCapture.h"

namespace CallDelayedTests
{
    using ObjectModelTests::TestShape;

    // Collects callback names, cleanups and pass markers in the order they happen. SetUp empties
    // it, and tests clear it again between steps.
    std::vector<std::string> g_Log;
    // These two are globals because the lambdas that read them become plain function pointers,
    // which cannot capture.
    int32_t g_CancelTarget = 0;
    void* g_CancelData = nullptr;

    // The user data of one delayed call. The manager keeps only its address, so the object must
    // stay alive until its record is gone.
    struct Call
    {
        std::string name;
        // What Record returns. For a one-shot call, true asks for the cleanup after the run and
        // false ends the record without it.
        bool answer = false;
        // Optional work to do inside the callback; being a function pointer, it accepts only
        // lambdas without captures.
        void (*action)(Call&) = nullptr;
        Object* target = nullptr;
    };

    // Logs the name before running the action, so anything the action causes, such as another
    // record's cleanup, appears after it.
    bool Record(Object* object, void* userData)
    {
        Call& call = *static_cast<Call*>(userData);
        g_Log.push_back(call.name);
        if (call.action)
        {
            call.target = object;
            call.action(call);
        }
        return call.answer;
    }
    // Exists for its distinct address: tests use it to show that records are matched by callback
    // as well as by target.
    bool OtherCallback(Object*, void*)
    {
        return false;
    }
    void Cleanup(void* userData)
    {
        g_Log.push_back("cleanup " + static_cast<Call*>(userData)->name);
    }

    // The frame order of the player loop, with the pass masks of its delayed-call entries. Frame n
    // starts at n * 0.1 seconds and runs one fixed step of 0.1 seconds.
    class Frames
    {
    public:
        explicit Frames(TimeManager& time) : m_Time(time) {}

        // Both clock values are set before the first pass, so calls made or run in that pass
        // already see the new frame.
        void BeginFrame()
        {
            ++m_Frame;
            m_Time.SetFrameCount(m_Frame);
            m_Time.SetFrameTime(m_Frame * 0.1);
            Pass("startup", 4);
        }
        // The time-active flag is raised only around the pass. Calling this twice in a frame
        // repeats the same fixed time, because the time is worked out from the frame number.
        void Fixed()
        {
            m_Time.SetTimeActive(true);
            m_Time.SetFixedTime(m_Frame * 0.1);
            Pass("fixed", 1);
            m_Time.SetTimeActive(false);
        }
        // This pass and the post-late one use the same mask, so a mode-2 record made during the
        // first can still run in the second.
        void Update() { Pass("update", 2); }
        void PostLate() { Pass("postlate", 2); }
        void EndOfFrame() { Pass("endofframe", 32); }
        void Frame()
        {
            BeginFrame();
            Fixed();
            Update();
            PostLate();
            EndOfFrame();
        }
        void Pass(const char* name, int mask)
        {
            // The marker goes in before the update, so the names that follow it belong to this
            // pass.
            g_Log.push_back(std::string("[") + name + "]");
            GetDelayedCallManager().Update(mask);
        }
        int32_t FrameCount() const { return m_Frame; }

    private:
        TimeManager& m_Time;
        int32_t m_Frame = 0;
    };

    // The log without pass markers that ran nothing after them.
    std::vector<std::string> Compact()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < g_Log.size(); ++i)
        {
            const bool marker = g_Log[i][0] == '[';
            // The bounds test comes first, so the last entry has no neighbour read. The log
            // "[startup]", "[fixed]", "[update]", "mode2" shrinks to "[update]", "mode2".
            if (marker && (i + 1 == g_Log.size() || g_Log[i + 1][0] == '['))
                continue;
            out.push_back(g_Log[i]);
        }
        return out;
    }

    class CallDelayedTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override
        {
            g_Log.clear();
            m_Time = NewObject<TimeManager>();
            m_Manager = NewObject<DelayedCallManager>();
            // The callbacks and the frame driver reach the managers through the context, so both
            // must be installed before anything is scheduled.
            SetManagerInContext(kTimeManager, m_Time);
            SetManagerInContext(kDelayedCallManager, m_Manager);
            m_Target = NewObject<TestShape>();
            m_Frames = new Frames(*m_Time);
        }
        void TearDown() override
        {
            delete m_Frames;
            Object::DestroyObject(m_Manager);
            Object::DestroyObject(m_Time);
            // Several tests destroy the target themselves, so it is looked up by ID first; the
            // pointer may already be dangling.
            if (Object::IsObjectAvailable(m_TargetID()))
                Object::DestroyObject(m_Target);
        }
        int32_t m_TargetID() const { return m_TargetInstanceID; }

        template<class T>
        T* NewObject()
        {
            T* object = static_cast<T*>(
                Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
            // Remembers the newest shape only. A test that makes a second shape therefore
            // redirects the check in TearDown to that one.
            if (std::is_same_v<T, TestShape>)
                m_TargetInstanceID = object->GetInstanceID();
            return object;
        }

        // Schedules on the fixture's target with the recording callback. The delay is relative to
        // the current clock, so a negative one is overdue at once.
        void CallLater(Call& call, int32_t mode, float delay, float repeat = 0, bool withCleanup = true)
        {
            m_Manager->CallDelayed(&Record, m_Target->GetInstanceID(), &call, withCleanup ? &Cleanup : nullptr, mode,
                delay, repeat);
        }

        TimeManager* m_Time = nullptr;
        DelayedCallManager* m_Manager = nullptr;
        TestShape* m_Target = nullptr;
        int32_t m_TargetInstanceID = 0;
        Frames* m_Frames = nullptr;
    };
}

using namespace CallDelayedTests;

TEST_F(CallDelayedTest, PassMasksAndFrameConditionsChooseThePass)
{
    // Runs one empty frame, which makes the next one frame 2.
    m_Frames->Frame();

    // Made during the update pass of frame 2: mode 3 runs in that frame's post-late pass, mode 10 in
    // frame 3's first dynamic-rate pass; a record never runs in the pass that made it.
    static Call s_Made[] = {{"mode3"}, {"mode10"}, {"mode1"}, {"mode32"}, {"mode7"}};
    Call maker{"maker"};
    // The lambda can name s_Made without a capture because the array is static; the new records
    // also outlive the call that makes them.
    maker.action = [](Call& self) {
        const int32_t modes[] = {3, 10, 1, 32, 7};
        for (int i = 0; i < 5; ++i)
            GetDelayedCallManager().CallDelayed(&Record, self.target->GetInstanceID(), &s_Made[i], nullptr, modes[i],
                modes[i] == 7 ? -10.0f : 0.0f, 0);
    };
    CallLater(maker, 2, 0);
    // Drops the markers of frame 1, so the expected log starts with frame 2.
    g_Log.clear();
    m_Frames->Frame();
    m_Frames->Frame();
    // Mode 7 comes before mode 3 although it was made later, because its delay of -10 gives it an
    // earlier due time. Mode 1 misses frame 2, whose fixed pass was over when the record was made.
    EXPECT_EQ(
        (std::vector<std::string>{"[startup]", "[fixed]", "[update]", "maker", "[postlate]", "mode7", "mode3",
            "[endofframe]", "mode32", "[startup]", "[fixed]", "mode1", "[update]", "mode10", "[postlate]",
            "[endofframe]"}),
        g_Log);

    Call dynamicOnly{"mode2"};
    // A mode-2 record is never run by the fixed pass, however late.
    g_Log.clear();
    // Being 100 seconds overdue rules out time as the reason for waiting; only the mask keeps it
    // from the fixed passes.
    CallLater(dynamicOnly, 2, -100);
    m_Frames->BeginFrame();
    m_Frames->Fixed();
    m_Frames->Fixed();
    EXPECT_EQ((std::vector<std::string>{}), Compact());
    m_Frames->Update();
    EXPECT_EQ((std::vector<std::string>{"[update]", "mode2"}), Compact());
}

TEST_F(CallDelayedTest, RepeatingRecordRunsOncePerPassAndMovesOn)
{
    // The clock stays at 10 for the whole test, so only the record's own due time moves.
    m_Time->SetFrameTime(10.0);
    Call repeat{"tick"};
    CallLater(repeat, 2, -0.35f, 0.1f);
    // Six passes give four runs: a pass runs the record at most once, and the next due time is the
    // old one plus 0.1, not the clock plus 0.1.
    for (int i = 0; i < 6; ++i)
        m_Manager->Update(2);
    // Due at 9.65, 9.75, 9.85, 9.95; then 10.05 is in the future.
    EXPECT_EQ((std::vector<std::string>{"tick", "tick", "tick", "tick"}), g_Log);
    // The record is kept even though the callback answers false; a repeating call is not ended by
    // its answer.
    EXPECT_EQ(1u, m_Manager->GetRecordCount());

    // Cancelling a repeating record ends it with its cleanup.
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), &Record, nullptr, nullptr);
    EXPECT_EQ("cleanup tick", g_Log.back());
    EXPECT_EQ(0u, m_Manager->GetRecordCount());
}

TEST_F(CallDelayedTest, EachPassLendsCallbacksTemporaryMemory)
{
    static void* s_Block = nullptr;
    Call take{"take"};
    take.action = [](Call&) { s_Block = ManagedTempMemScope::Allocate(32, 16); };
    CallLater(take, 2, -1);
    m_Manager->Update(2);
    EXPECT_NE(nullptr, s_Block);
    // The temporary memory belongs to the pass, so no scope remains current after Update returns.
    EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());
}

TEST_F(CallDelayedTest, CancellingTheNextRecordDuringAPassIsSafe)
{
    Call a{"a"}, b{"b"}, c{"c"};
    // Runs inside the pass and removes a record the pass has not reached yet. The matcher compares
    // user data addresses, so only b fits although all three share target and callback.
    a.action = [](Call&) {
        DelayedCallManager& m = GetDelayedCallManager();
        // Removes b, the record the pass would visit next, by its user data.
        m.CancelCallDelayed(
            g_CancelTarget, &Record, [](void* userData, void* data) { return userData == data; }, g_CancelData);
    };
    g_CancelTarget = m_Target->GetInstanceID();
    g_CancelData = &b;
    CallLater(a, 2, 0);
    CallLater(b, 2, 0);
    CallLater(c, 2, 0);
    EXPECT_TRUE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), &Record, nullptr, nullptr));
    EXPECT_FALSE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), &OtherCallback, nullptr, nullptr));
    m_Manager->Update(2);
    // The cleanup of b appears between a and c, so it runs at the moment of the cancel, and the
    // pass still goes on to c.
    EXPECT_EQ((std::vector<std::string>{"a", "cleanup b", "c"}), g_Log);
    EXPECT_EQ(0u, m_Manager->GetRecordCount());
}

TEST_F(CallDelayedTest, CleanupRunsExactlyOnceForEveryEndingButAFalseOneShot)
{
    Call yes{"yes", true}, no{"no", false}, cancelled{"cancelled"}, other{"other"}, cleared{"cleared"};
    CallLater(yes, 2, 0);
    CallLater(no, 2, 0);
    // Due in 5 seconds while the clock stands still, so the pass below leaves it for the cancel.
    CallLater(cancelled, 2, 5);
    m_Manager->CallDelayed(&OtherCallback, m_Target->GetInstanceID(), &other, &Cleanup, 2, 5, 0);
    m_Manager->Update(2);
    // Both one-shots ran, but only the one that answered true got its cleanup.
    EXPECT_EQ((std::vector<std::string>{"yes", "cleanup yes", "no"}), g_Log);

    g_Log.clear();
    m_Manager->CancelAllCallDelayed(m_Target->GetInstanceID(), &Record, &OtherCallback);
    EXPECT_EQ((std::vector<std::string>{"cleanup cancelled", "cleanup other"}), g_Log);

    // Clearing calls only the records of mode bit 64, then every cleanup.
    g_Log.clear();
    CallLater(cleared, 2, 100);
    Call atClear{"atClear"};
    // Mode 66 is 64 + 2: the 64 makes the clear call it, although it is not due for 100 seconds.
    CallLater(atClear, 66, 100);
    m_Manager->ClearAll();
    // The cleanup of atClear runs although its callback answers false, so the rule for one-shots
    // in a pass does not hold for a clear.
    EXPECT_EQ((std::vector<std::string>{"cleanup cleared", "atClear", "cleanup atClear"}), g_Log);
}

TEST_F(CallDelayedTest, ANaNTimeWaitsForeverWithoutHoldingBackLaterRecords)
{
    Call never{"never"}, repeatNaN{"repeatNaN"}, later{"later", true};
    // Comparisons with NaN are false, so a due time of NaN is never reached.
    CallLater(never, 2, std::numeric_limits<float>::quiet_NaN());
    // Due at once, so it runs a single time; adding the NaN interval then makes its next due time
    // NaN as well.
    CallLater(repeatNaN, 2, 0, std::numeric_limits<float>::quiet_NaN());
    CallLater(later, 2, 1);
    m_Manager->Update(2);
    m_Time->SetFrameTime(5.0);
    m_Manager->Update(2);
    m_Manager->Update(2);
    // The later record, due at 1, runs at time 5 although two records that never come due are
    // still held.
    EXPECT_EQ((std::vector<std::string>{"repeatNaN", "later", "cleanup later"}), g_Log);

    // The waiting records end with their cleanups when the manager is cleared.
    g_Log.clear();
    m_Manager->ClearAll();
    EXPECT_EQ((std::vector<std::string>{"cleanup never", "cleanup repeatNaN"}), g_Log);
}

TEST_F(CallDelayedTest, DeadTargetsAreDroppedWithTheirCleanup)
{
    Call call{"call"};
    CallLater(call, 2, 1);
    // Dies while its call is still pending; nothing is dropped until the record comes due.
    Object::DestroyObject(m_Target);
    m_Time->SetFrameTime(0.5);
    m_Manager->Update(2);
    EXPECT_EQ(1u, m_Manager->GetRecordCount());  // not due yet: left alone
    m_Time->SetFrameTime(1.0);
    m_Manager->Update(2);
    // Only the cleanup is logged: the callback is not called for a target that no longer exists.
    EXPECT_EQ((std::vector<std::string>{"cleanup call"}), g_Log);
    EXPECT_EQ(0u, m_Manager->GetRecordCount());
}

TEST_F(CallDelayedTest, DestroyObjectDelayedWaitsForTheEarlierClockOrTheClear)
{
    m_Time->SetFrameTime(3.0);
    m_Time->SetFixedTime(2.0);
    DestroyObjectDelayed(m_Target, 5);  // due at 7: the fixed clock is the earlier one
    // Taken while the object is alive, since the pointer cannot be used for the later checks.
    const int32_t id = m_Target->GetInstanceID();
    // Just short of the due time 2 + 5 = 7. Counting from the frame clock would give 8, and the
    // object would then survive the check at 7.0.
    m_Time->SetFrameTime(6.9);
    m_Manager->Update(2);
    EXPECT_TRUE(Object::IsObjectAvailable(id));
    m_Time->SetFrameTime(7.0);
    m_Manager->Update(2);
    EXPECT_FALSE(Object::IsObjectAvailable(id));

    TestShape* second = NewObject<TestShape>();
    const int32_t secondID = second->GetInstanceID();
    DestroyObjectDelayed(second, 5);
    DestroyObjectDelayed(nullptr, 0);
    // The second object goes now, with no wait for its 5 seconds: pending destroys are carried out
    // by the clear.
    m_Manager->ClearAll();
    EXPECT_FALSE(Object::IsObjectAvailable(secondID));
    EXPECT_EQ(0u, m_Manager->GetRecordCount());
}

TEST_F(CallDelayedTest, DestroyWithoutAManagerIsRefusedWithAnError)
{
    // Empties the context slot only; the manager object lives on and is put back before the checks
    // and TearDown.
    SetManagerInContext(kDelayedCallManager, nullptr);
    LogCapture log;
    DestroyObjectDelayed(m_Target, 0);
    SetManagerInContext(kDelayedCallManager, m_Manager);
    EXPECT_TRUE(log.Contains("Destroy was called with no delayed call manager; the object is not destroyed."));
    EXPECT_TRUE(Object::IsObjectAvailable(m_TargetID()));
}

// The loop's word stays true while any manager holds a record: after a pass ran the last one, a
// cancel, a clear, and a manager destroyed with records.
TEST_F(CallDelayedTest, AnyRecordsWordFollowsEveryManager)
{
    // A reference to the word itself, so each check below reads its current value and not a copy.
    const bool& any = *DelayedCallManager::GetAnyRecordsWord();
    EXPECT_FALSE(any);
    Call once{"once", true}, later{"later"};
    CallLater(once, 2, 0);
    EXPECT_TRUE(any);
    m_Manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"once", "cleanup once"}), g_Log);
    EXPECT_FALSE(any);
    CallLater(later, 2, 5);
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), &Record, nullptr, nullptr);
    EXPECT_FALSE(any);

    DelayedCallManager* other = NewObject<DelayedCallManager>();
    // Scheduled on the second manager directly, since the context still names the fixture's one.
    other->CallDelayed(&Record, m_Target->GetInstanceID(), &later, nullptr, 2, 5, 0);
    CallLater(later, 2, 5, 0, false);
    m_Manager->ClearAll();
    EXPECT_TRUE(any);  // the other manager still holds one
    Object::DestroyObject(other);
    // Destroying a manager that still holds a record must lower the word too, not just passes,
    // cancels and clears.
    EXPECT_FALSE(any);
}
