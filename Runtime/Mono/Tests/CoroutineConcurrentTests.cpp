// Script coroutines run by a frame loop (threaded: the runtime's finaliser thread frees the records
// of collected Coroutine handles): what each yielded value waits for, nesting and waiting
// between coroutines, asynchronous operations, stopping, collections while suspended; and calls of
// script methods by message and by name with their argument conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace CoroutineScripts
{
    // "<what>@<frame>.<pass>" for every step the scripts log.
    std::vector<std::string> g_CoroutineLog;
    // "outside" holds whenever no delayed-call pass is running. A step that runs inside a start or
    // stop call is therefore told apart from one resumed by the frame loop.
    std::string g_CoroutinePass = "outside";
    int32_t g_CoroutineFrame = 0;
    // Read by YieldOnce when it reaches its yield, which happens inside the start call. A test
    // must set it before starting and may clear it right after. The Ref keeps the object alive in
    // between.
    ostrel::Ref<System::Object> g_Yielded;

    void Note(const char* what)
    {
        std::string entry(what);
        entry.append("@").append(std::to_string(g_CoroutineFrame)).append(".").append(g_CoroutinePass);
        g_CoroutineLog.push_back(entry);
    }

    // No native string lives across a suspension: an abandoned coroutine frame runs no destructors.
    void NoteTagged(System::String* tag, const char* suffix)
    {
        std::string text(ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(tag)).c_str());
        Note(text.append(suffix).c_str());
    }

    // The cast is unchecked: self must be the managed side of a native MonoBehaviour that still
    // exists.
    MonoBehaviour* NativeBehaviour(System::Object* self)
    {
        return static_cast<MonoBehaviour*>(static_cast<LudexEngine::Object*>(self)->m_CachedPtr.value);
    }

    // A compiled iterator written out by hand: two null steps, then done.
    struct CountingIterator : System::Object
    {
        int32_t state;

        bool MoveNext()
        {
            Note(state == 0 ? "iterator 0" : state == 1 ? "iterator 1" : "iterator 2");
            // Counts the call before comparing: states 0 and 1 answer true, state 2 answers false.
            // A full run logs three lines for two yielded values.
            return ++state <= 2;
        }
        // Null makes the waiter go on in the next frame, so the iterator advances one step per
        // frame.
        System::Object* get_Current() { return nullptr; }
        void Reset() { state = 0; }
    };

    // Stops every coroutine of its behaviour when its value is read at step stopAt, then yields a
    // plain object.
    MonoBehaviour* g_StoppedBehaviour = nullptr;
    struct StoppingIterator : System::Object
    {
        int32_t state;
        // The zero-based step whose value, when read, stops the behaviour's coroutines. It must be
        // set before the iterator is started.
        int32_t stopAt;

        bool MoveNext()
        {
            Note(state == 0 ? "stopping 0" : "stopping 1");
            return ++state <= 2;
        }
        System::Object* get_Current()
        {
            // MoveNext has already counted this step, so state - 1 is its index. With stopAt 1 the
            // first read gives null, and the second stops everything and then still returns a
            // string to the caller that was just stopped.
            if (state - 1 == stopAt)
                g_StoppedBehaviour->StopAllCoroutines();
            return state - 1 < stopAt ? nullptr : reinterpret_cast<System::Object*>(ostrel::NewString("value"));
        }
        void Reset() { state = 0; }
    };

    struct Runner : LudexEngine::MonoBehaviour
    {
        // Runs the first step of the enumerator before returning. The result is null if the
        // coroutine already ended in that step.
        LudexEngine::Coroutine* StartHere(System::Object* enumerator)
        {
            return reinterpret_cast<LudexEngine::Coroutine*>(
                NativeBehaviour(this)->StartCoroutineFromEnumerator(reinterpret_cast<ScriptingObjectPtr>(enumerator)));
        }

        ostrel::Coroutine Immediate()
        {
            Note("immediate");
            // Without a yield in the body, this statement is what makes the function a coroutine.
            co_return;
        }
        ostrel::Coroutine NullTwice()
        {
            Note("a");
            co_yield nullptr;
            Note("b");
            co_yield nullptr;
            Note("c");
        }
        // Yields whatever the test put in g_Yielded.
        ostrel::Coroutine YieldOnce(System::String* tag)
        {
            NoteTagged(tag, " before");
            co_yield g_Yielded.Get();
            NoteTagged(tag, " after");
        }
        ostrel::Coroutine Inner()
        {
            Note("inner");
            co_yield nullptr;
            Note("inner end");
        }
        ostrel::Coroutine OuterYieldsEnumerator()
        {
            Note("outer");
            // Yields the bare enumerator, which the engine then starts as a nested coroutine; no
            // handle is made in the script.
            co_yield Inner();
            Note("outer resumed");
        }
        ostrel::Coroutine OuterYieldsHandle()
        {
            Note("outer");
            // Inner runs up to its first yield inside this call, so "inner" is logged before the
            // outer coroutine suspends. That is why both outer variants give the same log.
            ostrel::Ref<LudexEngine::Coroutine> handle = StartHere(Inner());
            co_yield handle.Get();
            Note("outer resumed");
        }
        ostrel::Coroutine Throwing()
        {
            Note("throwing");
            ostrel::ThrowNew("System", "InvalidOperationException", "step failed");
            // Not reached; it makes the body a coroutine, so the exception is raised when the
            // first step runs and not when the method is called.
            co_return;
        }
        ostrel::Coroutine OuterOfThrowing()
        {
            co_yield Throwing();
            // Must not show up in a log: the exception of the nested coroutine ends this one at
            // its yield.
            Note("never");
        }
        ostrel::Coroutine Iterate()
        {
            co_yield ostrel::New<CountingIterator>();
            Note("after iterator");
        }
        // Keeps a managed string only in its frame across a collection.
        ostrel::Coroutine Keeper()
        {
            ostrel::Ref<System::String> kept = ostrel::NewString("still here");
            co_yield nullptr;
            Note(ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(kept.Get())).c_str());
        }
        ostrel::Coroutine Forever()
        {
            // Does not end by itself, so the tests that start it can see the effect of stopping
            // alone.
            for (;;)
                co_yield nullptr;
        }
    };

    // Methods called by name and by message.
    struct Receiver : LudexEngine::MonoBehaviour
    {
        void TakeInt(int32_t value) { Note(("int " + std::to_string(value)).c_str()); }
        // std::to_string prints six decimals, hence expected texts such as "float 3.000000".
        void TakeFloat(float value) { Note(("float " + std::to_string(value)).c_str()); }
        void TakeDouble(double value) { Note(("double " + std::to_string(value)).c_str()); }
        void TakeBool(bool value) { Note(value ? "bool true" : "bool false"); }
        void TakeString(System::String* value)
        {
            Note(("string " +
                std::string(ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(value)).c_str()))
                     .c_str());
        }
        void TakeObject(System::Object* value) { Note(value != nullptr ? "object" : "object null"); }
        void TakeBehaviour(LudexEngine::MonoBehaviour* value)
        {
            Note(value != nullptr ? "behaviour" : "behaviour null");
        }
        void TwoArgs(int32_t, int32_t) { Note("two"); }
        void NoArgs() { Note("none"); }
        ostrel::Coroutine Routine(int32_t steps)
        {
            // With steps 1 it suspends once and logs in the next update pass. With 0 it would log
            // and end inside the start call.
            for (int32_t i = 0; i < steps; ++i)
                co_yield nullptr;
            Note("routine done");
        }
        // The two messages differ in who receives them: this one also reaches a disabled
        // behaviour, OnPreCull does not.
        void OnApplicationPause(bool paused) { Note(paused ? "pause true" : "pause false"); }
        void OnPreCull() { Note("precull"); }
    };

    // Gives the test a delegate class of its own to wrap OnOperationCompleted in; the behaviour
    // comes from the base.
    struct CompletedHandler : System::MulticastDelegate
    {
    };
    void OnOperationCompleted(LudexEngine::AsyncOperation*)
    {
        Note("completed event");
    }

    // An operation the test finishes by hand.
    struct ManualOperation : AsyncOperation
    {
        // The counter belongs to the test and must outlive the operation. It proves that the last
        // Release destroyed the operation exactly once.
        explicit ManualOperation(int* destroyed) : AsyncOperation(kMemTest), m_Destroyed(destroyed) {}
        ~ManualOperation() override { ++*m_Destroyed; }
        bool IsDone() override { return done; }
        float GetProgress() override { return done ? 1.0f : 0.0f; }
        int32_t GetPriority() override { return 0; }
        void SetPriority(int32_t) override {}
        bool GetAllowSceneActivation() override { return true; }
        void SetAllowSceneActivation(bool) override {}
        // Setting this does not resume a waiter. The test must also call InvokeCompletion, which
        // lets it check the two steps separately.
        bool done = false;
        int* m_Destroyed;
    };
}

using namespace CoroutineScripts;

namespace
{
    typedef std::vector<std::string> Steps;

    // The template argument fixes the managed type of the box, and with it the conversion being
    // tested: Boxed<int32_t>(3) and Boxed<float>(3) are different arguments.
    template<typename T>
    ScriptingObjectPtr Boxed(T value)
    {
        return reinterpret_cast<ScriptingObjectPtr>(ostrel::Box<T>(value));
    }

    class CoroutineTest : public MonoTests::ScriptBehaviourTest
    {
    protected:
        void SetUp() override
        {
            ScriptBehaviourTest::SetUp();
            // The fixture puts its own TimeManager into the context so that Frame sets the time by
            // hand, and waits in seconds do not depend on real time.
            m_Time = BridgeTests::NewNative<TimeManager>();
            SetManagerInContext(kTimeManager, m_Time);
            g_CoroutineLog.clear();
            g_CoroutineFrame = 0;
            g_CoroutinePass = "outside";
            // The log, clock and yielded object are globals shared by the whole test program, so
            // what an earlier test left must be cleared.
            g_Yielded = nullptr;
        }
        void TearDown() override
        {
            // Gives up the last yielded object before the base fixture is torn down, so the global
            // does not hold it any longer than the test.
            g_Yielded = nullptr;
            ScriptBehaviourTest::TearDown();
            // Emptied before the manager is destroyed, so the context never points at a dead
            // object.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(m_Time);
        }

        MonoBehaviour* AddBehaviour(const char* objectName, const char* className)
        {
            GameObject* go = NewGameObject(objectName);
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClass(MonoTests::kScriptAssembly, "CoroutineScripts", className));
            m_Objects.push_back(script->GetInstanceID());
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
            return behaviour;
        }

        // Starts the named coroutine method as a script would, by name; answers the managed handle.
        ScriptingObjectPtr Start(MonoBehaviour& behaviour, const char* method, ScriptingObjectPtr argument = nullptr)
        {
            // The first step runs inside this call, which is why the logs show it as "outside".
            // Null means the coroutine already ended there or could not be started.
            return behaviour.StartCoroutineManaged(method, argument);
        }

        void Pass(const char* name, int32_t mask)
        {
            // Set before the update so that the steps it resumes are logged under this pass.
            g_CoroutinePass = name;
            m_Delayed->Update(mask);
        }
        // The player loop's order of delayed-call passes; frame n starts at n / 10 seconds.
        void Frame()
        {
            ++g_CoroutineFrame;
            m_Time->SetFrameCount(g_CoroutineFrame);
            // Frame 3 has time 0.3, so a wait of 0.25 seconds is over there but not yet in frame
            // 2.
            m_Time->SetFrameTime(g_CoroutineFrame * 0.1);
            Pass("startup", DelayedCallManager::kRunStartupFrame);
            m_Time->SetTimeActive(true);
            m_Time->SetFixedTime(g_CoroutineFrame * 0.1);
            // Comes before the update pass, so a coroutine waiting for the fixed update resumes
            // earlier in a frame than one that yielded null.
            Pass("fixed", DelayedCallManager::kRunFixedFrameRate);
            m_Time->SetTimeActive(false);
            Pass("update", DelayedCallManager::kRunDynamicFrameRate);
            // Uses the same mask as the pass before. A step that yields null in "update" must
            // still wait for the next frame, and a step resumed too early would show up here as
            // "postlate".
            Pass("postlate", DelayedCallManager::kRunDynamicFrameRate);
            Pass("endofframe", DelayedCallManager::kEndOfFrame);
            g_CoroutinePass = "outside";
        }
        // Back to frame 0 at time 0, for the next case.
        void ResetClock()
        {
            g_CoroutineFrame = 0;
            m_Time->SetFrameCount(0);
            m_Time->SetFrameTime(0.0);
            // The fixed time is set with time active, as in Frame, and the flag is switched off
            // again afterwards.
            m_Time->SetTimeActive(true);
            m_Time->SetFixedTime(0.0);
            m_Time->SetTimeActive(false);
        }
        // Finds a part of a message, for texts whose surroundings the test does not want to fix,
        // such as that of a raised exception.
        bool LogHas(const char* part) const
        {
            for (const std::string& message : m_Log.Messages())
                if (message.find(part) != std::string::npos)
                    return true;
            return false;
        }
        void Frames(int count)
        {
            for (int i = 0; i < count; ++i)
                Frame();
        }
        // Empties the log as it reads it, so an expectation covers just the steps since the
        // previous call.
        Steps TakeSteps()
        {
            Steps steps = g_CoroutineLog;
            g_CoroutineLog.clear();
            return steps;
        }
        static ScriptingObjectPtr NewYieldObject(ScriptingClassPtr klass) { return ScriptingApi::NewObject(klass); }
        static ScriptingStringPtr Text(const char* text) { return ScriptingApi::NewString(text); }

        TimeManager* m_Time = nullptr;
    };

    TEST_F(CoroutineTest, ACoroutineThatEndsInItsFirstStepLeavesNoRecord)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        EXPECT_EQ(nullptr, Start(*behaviour, "Immediate"));
        EXPECT_EQ(nullptr, behaviour->GetFirstCoroutine());
        // Made directly: the starter gets no record and none is left alive.
        ScriptingObjectPtr self = behaviour->GetInstance();
        ScriptingExceptionPtr exception = nullptr;
        ScriptingArguments none;
        // Calling the method only makes the enumerator and runs no step. The log at the end proves
        // it: "immediate" appears twice, once from Start and once from Create.
        ScriptingObjectPtr enumerator = ScriptingApi::InvokeMethod(
            ScriptingApi::ClassFindMethod(behaviour->GetClass(), "Immediate"), self, none, &exception);
        const int32_t live = Coroutine::GetLiveCount();
        // A value that is not null, so the check below proves that Create wrote to the pointer.
        Coroutine* record = reinterpret_cast<Coroutine*>(1);
        // True although there is no record: the start succeeded and the coroutine is already over.
        // False is kept for an enumerator that could not be used.
        EXPECT_TRUE(Coroutine::Create(*behaviour, enumerator, nullptr, &record));
        EXPECT_EQ(nullptr, record);
        EXPECT_EQ(live, Coroutine::GetLiveCount());
        EXPECT_EQ((Steps{"immediate@0.outside", "immediate@0.outside"}), TakeSteps());
    }

    TEST_F(CoroutineTest, EachYieldedValueChoosesWhenTheNextStepRuns)
    {
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        struct Case
        {
            const char* name;
            // Null stands for yielding null itself; otherwise an object of this class is made and
            // yielded.
            ScriptingClassPtr klass;
            float seconds;
            const char* resumed;
        };
        const Case cases[] = {
            {"null", nullptr, 0, "null after@1.update"},
            {"anything", GetCommonScriptingClasses().object, 0, "anything after@1.update"},
            {"fixed", core.waitForFixedUpdate, 0, "fixed after@1.fixed"},
            {"endofframe", core.waitForEndOfFrame, 0, "endofframe after@1.endofframe"},
            // Due at 0.25 s: frame 3 starts at 0.3 s.
            {"seconds", core.waitForSeconds, 0.25f, "seconds after@3.update"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The expected frame numbers count from 0, but the case before has moved the clock to
            // frame 3.
            ResetClock();
            MonoBehaviour* behaviour = AddBehaviour(c.name, "Runner");
            ScriptingObjectPtr value = c.klass != nullptr ? NewYieldObject(c.klass) : nullptr;
            // The field exists in WaitForSeconds alone, so the cast must not be made for the other
            // classes.
            if (c.klass == core.waitForSeconds)
                reinterpret_cast<LudexEngine::WaitForSeconds*>(value)->seconds = c.seconds;
            g_Yielded = reinterpret_cast<System::Object*>(value);
            EXPECT_NE(nullptr, Start(*behaviour, "YieldOnce", Text(c.name)));
            g_Yielded = nullptr;
            Frames(3);
            Steps steps = TakeSteps();
            // An assertion that ends the test, because the lines below index both entries.
            ASSERT_EQ(2u, steps.size());
            EXPECT_EQ(std::string(c.name) + " before@0.outside", steps[0]);
            EXPECT_EQ(c.resumed, steps[1]);
            EXPECT_EQ(nullptr, behaviour->GetFirstCoroutine());
        }
    }

    TEST_F(CoroutineTest, NullYieldedTwiceRunsTheThirdStepTwoFramesLater)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        // Starts the coroutine in frame 1 instead of 0, which shows that the waits count from the
        // start: "b" in frame 2 and "c" in frame 3.
        Frame();
        EXPECT_NE(nullptr, Start(*behaviour, "NullTwice"));
        Frames(3);
        EXPECT_EQ((Steps{"a@1.outside", "b@2.update", "c@3.update"}), TakeSteps());
    }

    TEST_F(CoroutineTest, ANaNWaitLogsAndNeverResumes)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        ScriptingObjectPtr wait = NewYieldObject(GetCoreScriptingClasses().waitForSeconds);
        reinterpret_cast<LudexEngine::WaitForSeconds*>(wait)->seconds = std::numeric_limits<float>::quiet_NaN();
        g_Yielded = reinterpret_cast<System::Object*>(wait);
        Start(*behaviour, "YieldOnce", Text("nan"));
        EXPECT_TRUE(m_Log.Contains(
            "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."));
        Frames(5);
        EXPECT_EQ((Steps{"nan before@0.outside"}), TakeSteps());
        // The coroutine has not ended: its record stays in the behaviour's list, waiting.
        EXPECT_NE(nullptr, behaviour->GetFirstCoroutine());
    }

    TEST_F(CoroutineTest, ANestedCoroutineResumesItsParentInTheSameFrame)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        for (const char* method : {"OuterYieldsEnumerator", "OuterYieldsHandle"})
        {
            SCOPED_TRACE(method);
            EXPECT_NE(nullptr, Start(*behaviour, method));
            Frames(2);
            // The end of the inner coroutine resumes the outer one directly, within the same
            // update pass. If it were queued like a null, "outer resumed" would come in frame 2.
            EXPECT_EQ((Steps{"outer@0.outside", "inner@0.outside", "inner end@1.update", "outer resumed@1.update"}),
                TakeSteps());
            EXPECT_EQ(nullptr, behaviour->GetFirstCoroutine());
            ResetClock();
        }

        // A hand-written iterator is run the same way.
        Start(*behaviour, "Iterate");
        // The iterator says it is finished in frame 2, where the parent goes on at once. The third
        // frame shows that nothing more runs, and leaves the clock at 3 for the case below.
        Frames(3);
        EXPECT_EQ(
            (Steps{"iterator 0@0.outside", "iterator 1@1.update", "iterator 2@2.update", "after iterator@2.update"}),
            TakeSteps());

        // A nested coroutine whose first step raises ends its parent.
        EXPECT_EQ(nullptr, Start(*behaviour, "OuterOfThrowing"));
        // The exception is logged and does not come out of Start, which just answers null.
        EXPECT_TRUE(LogHas("step failed"));
        Frames(2);
        EXPECT_EQ((Steps{"throwing@3.outside"}), TakeSteps());
        EXPECT_EQ(nullptr, behaviour->GetFirstCoroutine());
    }

    TEST_F(CoroutineTest, ACoroutineStoppedWhileItsValueIsReadEnds)
    {
        // With 0 the stop happens inside the start call, during the first read. With 1 it happens
        // in the update pass of frame 1, when the coroutine has been resumed.
        for (int32_t stopAt : {0, 1})
        {
            SCOPED_TRACE(stopAt);
            MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
            g_StoppedBehaviour = behaviour;
            StoppingIterator* iterator = ostrel::New<StoppingIterator>();
            iterator->stopAt = stopAt;
            // Taken anew in each round, before the start, so records from the round before do not
            // count.
            const int32_t live = Coroutine::GetLiveCount();
            ScriptingObjectPtr handle = behaviour->StartCoroutineFromEnumerator(
                reinterpret_cast<ScriptingObjectPtr>(iterator));
            Frames(3);
            // With stopAt 0 just "stopping 0" is logged, with 1 also "stopping 1". One more entry
            // would mean that the stopped coroutine was stepped again.
            EXPECT_EQ(stopAt + 1, int32_t(TakeSteps().size()));
            EXPECT_EQ(nullptr, behaviour->GetFirstCoroutine());
            // A record handed to the script ends now and is freed with its handle.
            if (handle != nullptr)
                EXPECT_EQ(0, static_cast<Coroutine*>(ScriptingObjectGetNativePtr(handle))->refCount);
            else
                EXPECT_EQ(live, Coroutine::GetLiveCount());
            EXPECT_FALSE(LogHas("Coroutine continue failure"));
        }
        // A plain pointer to a behaviour of this test, which must not be left behind for later
        // ones.
        g_StoppedBehaviour = nullptr;
    }

    TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        ScriptingObjectPtr inner = Start(*behaviour, "NullTwice");
        ASSERT_NE(nullptr, inner);
        g_Yielded = reinterpret_cast<System::Object*>(inner);
        Start(*behaviour, "YieldOnce", Text("first"));
        // This waiter is refused. It logs no "after" below, so it does not fall back to resuming
        // in the next frame as it does with an asynchronous operation.
        Start(*behaviour, "YieldOnce", Text("second"));
        EXPECT_TRUE(m_Log.Contains(
            "Another coroutine is already waiting for this coroutine!\nCurrently only one "
            "coroutine can wait for another coroutine!"));
        Frames(3);
        // "first after" comes in the same pass as "c", the last step of the coroutine it waits
        // for.
        EXPECT_EQ((Steps{"a@0.outside", "first before@0.outside", "second before@0.outside", "b@1.update", "c@2.update",
                      "first after@2.update"}),
            TakeSteps());

        // Waiting for a coroutine that already ended resumes at once.
        Start(*behaviour, "YieldOnce", Text("late"));
        EXPECT_EQ((Steps{"late before@3.outside", "late after@3.outside"}), TakeSteps());
    }

    TEST_F(CoroutineTest, AsynchronousOperationsResumeTheirWaiterOnce)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        int destroyed = 0;
        ManualOperation* operation = LUDEX_NEW(ManualOperation, kMemTest)(&destroyed);
        ScriptingObjectPtr managed = NewYieldObject(GetCoreScriptingClasses().asyncOperation);
        // Links the managed object to the operation, so that yielding the object leads the engine
        // to the native operation.
        ScriptingObjectSetNativePtr(managed, operation);
        auto* handle = reinterpret_cast<LudexEngine::AsyncOperation*>(managed);
        handle->add_completed(ostrel::NewDelegate<CompletedHandler, &OnOperationCompleted>());
        operation->SetManagedObject(managed);
        g_Yielded = reinterpret_cast<System::Object*>(managed);

        Start(*behaviour, "YieldOnce", Text("first"));
        EXPECT_TRUE(operation->HasCoroutineCallback());
        // The operation remembers which behaviour waits, by instance ID and not by pointer.
        EXPECT_EQ(behaviour->GetInstanceID(), operation->GetCoroutineOwnerInstanceID());
        // A second waiter is refused and goes on next frame.
        Start(*behaviour, "YieldOnce", Text("second"));
        EXPECT_TRUE(m_Log.Contains(
            "This asynchronous operation is already being yielded from another coroutine. An "
            "asynchronous operation can only be yielded once."));
        Frame();
        operation->done = true;
        operation->InvokeCompletion();
        // The second call is deliberate: it must do nothing, so both "first after" and "completed
        // event" may appear only once in the log.
        operation->InvokeCompletion();
        EXPECT_FALSE(operation->HasCoroutineCallback());
        // Completion also lets go of the managed object, which was set above.
        EXPECT_EQ(nullptr, operation->GetManagedObject());
        // The waiter is resumed before the event is raised. Both are marked "outside" because they
        // run inside InvokeCompletion and not in a pass of the loop.
        EXPECT_EQ((Steps{"first before@0.outside", "second before@0.outside", "second after@1.update",
                      "first after@1.outside", "completed event@1.outside"}),
            TakeSteps());

        // An operation already done resumes its waiter next frame.
        Start(*behaviour, "YieldOnce", Text("done"));
        // Unlike waiting for a coroutine that has ended, which goes on at once, a finished
        // operation still costs one frame.
        Frame();
        EXPECT_EQ((Steps{"done before@1.outside", "done after@2.update"}), TakeSteps());
        g_Yielded = nullptr;
        // The managed object holds no reference here: its finalizer must not find the operation.
        ScriptingObjectSetNativePtr(managed, nullptr);
        // The test's own reference is the last one, so this destroys the operation.
        operation->Release();
        EXPECT_EQ(1, destroyed);
    }

    TEST_F(CoroutineTest, StoppingAWaiterClearsTheOperationsCallback)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        int destroyed = 0;
        ManualOperation* operation = LUDEX_NEW(ManualOperation, kMemTest)(&destroyed);
        ScriptingObjectPtr managed = NewYieldObject(GetCoreScriptingClasses().asyncOperation);
        ScriptingObjectSetNativePtr(managed, operation);
        g_Yielded = reinterpret_cast<System::Object*>(managed);
        Start(*behaviour, "YieldOnce", Text("waiter"));
        // One reference belongs to the test and one to the waiting coroutine.
        EXPECT_EQ(2, operation->GetRefCount());
        behaviour->StopAllCoroutines();
        // The record ended at once: it gave its reference on the operation back.
        EXPECT_FALSE(operation->HasCoroutineCallback());
        EXPECT_EQ(1, operation->GetRefCount());
        EXPECT_EQ(nullptr, behaviour->GetFirstCoroutine());
        operation->done = true;
        // Completing after the stop must not bring the waiter back: the log keeps its "before"
        // step alone.
        operation->InvokeCompletion();
        EXPECT_EQ((Steps{"waiter before@0.outside"}), TakeSteps());
        g_Yielded = nullptr;
        // The managed object holds no reference here: its finalizer must not find the operation.
        ScriptingObjectSetNativePtr(managed, nullptr);
        operation->Release();
        EXPECT_EQ(1, destroyed);
    }

    TEST_F(CoroutineTest, StoppingByNameEnumeratorRecordOrAll)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        // Counts the records in the behaviour's list, nested coroutines included.
        auto count = [behaviour] {
            int n = 0;
            for (Coroutine* c = behaviour->GetFirstCoroutine(); c != nullptr; c = c->next)
                ++n;
            return n;
        };

        // By name: the pending steps of every coroutine of that name are cancelled, but only the
        // newest record leaves the list; the older one stays until its last reference goes.
        Start(*behaviour, "Forever");
        Start(*behaviour, "Forever");
        Start(*behaviour, "NullTwice");
        EXPECT_EQ(3, count());
        behaviour->StopCoroutineByName("Forever");
        // The one left is NullTwice; its steps below show that stopping another name did not
        // disturb it.
        EXPECT_EQ(1, count());
        Frames(3);
        EXPECT_EQ((Steps{"a@0.outside", "b@1.update", "c@2.update"}), TakeSteps());
        EXPECT_EQ(0, count());

        // By enumerator and by record.
        ScriptingObjectPtr first = Start(*behaviour, "Forever");
        ScriptingObjectPtr second = Start(*behaviour, "Forever");
        Coroutine* firstRecord = static_cast<Coroutine*>(ScriptingObjectGetNativePtr(first));
        Coroutine* secondRecord = static_cast<Coroutine*>(ScriptingObjectGetNativePtr(second));
        // Every start makes an enumerator of its own, so this picks out the first coroutine
        // although both run the same method.
        behaviour->StopCoroutineByEnumerator(firstRecord->GetEnumerator());
        EXPECT_EQ(1, count());
        EXPECT_EQ(secondRecord, behaviour->GetFirstCoroutine());
        behaviour->StopCoroutine(secondRecord);
        EXPECT_EQ(0, count());
        // Kept for its handle until the handle is collected.
        EXPECT_TRUE(secondRecord->done);
        EXPECT_EQ(secondRecord, ScriptingObjectGetNativePtr(second));

        // Stopping a parent also ends the nested coroutine it waits for.
        Start(*behaviour, "OuterYieldsEnumerator");
        TakeSteps();
        // One record for the outer coroutine and one for the nested one it waits for.
        EXPECT_EQ(2, count());
        behaviour->StopAllCoroutines();
        EXPECT_EQ(0, count());
        Frames(2);
        EXPECT_EQ(Steps{}, TakeSteps());

        // Deactivating the game object stops everything.
        Start(*behaviour, "Forever");
        // Reactivating the object afterwards does not bring the coroutines back; a script has to
        // start them again.
        behaviour->GetGameObject().Deactivate(0);
        EXPECT_EQ(0, count());
        behaviour->GetGameObject().Activate();
    }

    TEST_F(CoroutineTest, TheInternalCallsStartAndStopThroughTheManagedReceiver)
    {
        RegisterAllInternalCalls();
        // The lookup goes by the full managed signature. The cast to a function type is unchecked,
        // so the parameter lists below must match the registered functions.
        auto resolve = [](const char* name) { return const_cast<void*>(ostrel_aot_resolve_icall(name)); };
        auto start = reinterpret_cast<ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(
            resolve("LudexEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)"));
        auto stop = reinterpret_cast<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(
            resolve("LudexEngine.MonoBehaviour::StopCoroutineManaged(LudexEngine.Coroutine)"));
        auto stopAll = reinterpret_cast<void (*)(ScriptingObjectPtr)>(
            resolve("LudexEngine.MonoBehaviour::StopAllCoroutines()"));
        auto isBehaviour = reinterpret_cast<bool (*)(ScriptingObjectPtr)>(
            resolve("LudexEngine.MonoBehaviour::IsObjectMonoBehaviour(LudexEngine.Object)"));
        // Ends the test if a name did not resolve, because calling a null function pointer would
        // crash.
        ASSERT_TRUE(start && stop && stopAll && isBehaviour);

        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        ScriptingObjectPtr self = behaviour->GetInstance();
        ScriptingExceptionPtr exception = nullptr;
        ScriptingArguments none;
        ScriptingObjectPtr enumerator = ScriptingApi::InvokeMethod(
            ScriptingApi::ClassFindMethod(behaviour->GetClass(), "Forever"), self, none, &exception);
        ScriptingObjectPtr handle = start(self, enumerator);
        ASSERT_NE(nullptr, handle);
        EXPECT_NE(nullptr, behaviour->GetFirstCoroutine());
        stop(self, handle);
        EXPECT_EQ(nullptr, behaviour->GetFirstCoroutine());
        EXPECT_TRUE(isBehaviour(self));
        // The wrapper of a game object is a valid engine object but not a behaviour, so this
        // checks the type and not merely that something was passed.
        EXPECT_FALSE(isBehaviour(Scripting::GetManagedWrapper(&behaviour->GetGameObject())));

        // A missing receiver raises instead of reaching the engine.
        bool raised = false;
        try
        {
            stopAll(nullptr);
        }
        catch (const ostrel::ManagedException& e)
        {
            // The managed exception arrives as a C++ exception that carries the object, so its
            // kind has to be read from the managed class.
            raised = std::string(ScriptingApi::ClassName(ScriptingApi::ObjectClass(
                         reinterpret_cast<ScriptingObjectPtr>(e.Get())))) == "NullReferenceException";
        }
        EXPECT_TRUE(raised);
    }

    TEST_F(CoroutineTest, StartingOnAnInactiveObjectOrAnUnknownMethodIsRefused)
    {
        MonoBehaviour* behaviour = AddBehaviour("sleeper", "Runner");
        EXPECT_EQ(nullptr, Start(*behaviour, "NoSuchMethod"));
        EXPECT_TRUE(m_Log.Contains("Coroutine 'NoSuchMethod' couldn't be started!"));
        behaviour->GetGameObject().Deactivate(0);
        EXPECT_EQ(nullptr, Start(*behaviour, "Forever"));
        EXPECT_TRUE(m_Log.Contains(
            "Coroutine 'Forever' couldn't be started because the the game object 'sleeper' is "
            "inactive!"));
        // On an inactive object the inactive message is the one logged, even for a null
        // enumerator. It has no method name because none was given.
        EXPECT_EQ(nullptr, behaviour->StartCoroutineFromEnumerator(nullptr));
        EXPECT_TRUE(m_Log.Contains("Coroutine couldn't be started because the the game object 'sleeper' is inactive!"));
        behaviour->GetGameObject().Activate();
        // Not an enumerator: nothing to step.
        Coroutine* none = nullptr;
        // A string is a managed object but no enumerator: Create answers false, unlike for a
        // coroutine that ended in its first step.
        EXPECT_FALSE(Coroutine::Create(*behaviour, Text("text"), nullptr, &none));
        EXPECT_TRUE(m_Log.Contains("Coroutine couldn't be started!"));
    }

    TEST_F(CoroutineTest, SuspendedCoroutinesSurviveACollection)
    {
        MonoBehaviour* behaviour = AddBehaviour("runner", "Runner");
        ScriptingObjectPtr handle = Start(*behaviour, "Keeper");
        ASSERT_NE(nullptr, handle);
        Coroutine* record = static_cast<Coroutine*>(ScriptingObjectGetNativePtr(handle));
        // Kept as a number for comparing after the collection, so that it is not one more typed
        // reference to the object.
        const uintptr_t enumeratorAddress = reinterpret_cast<uintptr_t>(record->GetEnumerator());
        // Dropped so that this variable does not keep the handle alive; the record's own reference
        // has to do it.
        handle = nullptr;
        ScriptingApi::GCCollect();
        ScriptingApi::GCCollect();
        // The record still holds its handle object and the iterator, whose frame holds the string.
        EXPECT_EQ(record, ScriptingObjectGetNativePtr(record->managedCoroutine.Resolve()));
        EXPECT_EQ(enumeratorAddress, reinterpret_cast<uintptr_t>(record->GetEnumerator()));
        Frame();
        EXPECT_EQ((Steps{"still here@1.update"}), TakeSteps());
    }

    TEST_F(CoroutineTest, CallsByNameConvertTheirArgument)
    {
        MonoBehaviour* behaviour = AddBehaviour("receiver", "Receiver");
        ScriptingClassPtr klass = behaviour->GetClass();
        ScriptingObjectPtr self = behaviour->GetInstance();
        struct Case
        {
            const char* method;
            ScriptingObjectPtr argument;
            const char* called;
        };
        // Fractions are cut towards zero, so 2.75 becomes 2 and -2.75 becomes -2. The double 1e10
        // does not fit an int and is expected to give the lowest value, -2147483648.
        const Case cases[] = {
            {"TakeFloat", Boxed<int32_t>(3), "float 3.000000"},
            {"TakeInt", Boxed<float>(2.75f), "int 2"},
            {"TakeInt", Boxed<double>(-2.75), "int -2"},
            {"TakeInt", Boxed<double>(1e10), "int -2147483648"},
            {"TakeInt", Boxed<int32_t>(7), "int 7"},
            {"TakeDouble", Boxed<float>(1.5f), "double 1.500000"},
            {"TakeDouble", Boxed<int32_t>(-4), "double -4.000000"},
            {"TakeFloat", Boxed<double>(0.5), "float 0.500000"},
            {"TakeBool", Boxed<bool>(true), "bool true"},
            {"TakeString", Text("hello"), "string hello"},
            {"TakeObject", Text("anything"), "object"},
            {"TakeBehaviour", self, "behaviour"},
            // No argument is ignored by a method without parameters.
            {"NoArgs", Boxed<int32_t>(1), "none"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.method);
            // Fresh for each case, so an exception from one call cannot be taken for one from the
            // next.
            ScriptingExceptionPtr exception = nullptr;
            behaviour->InvokeWithArgument(ScriptingApi::ClassFindMethod(klass, c.method), c.argument, &exception);
            EXPECT_EQ(nullptr, exception);
            EXPECT_EQ((Steps{std::string(c.called) + "@0.outside"}), TakeSteps());
        }

        // Without a conversion, the managed call by name decides: a string for an int is refused.
        ScriptingExceptionPtr exception = nullptr;
        // A string has no conversion to int, so the exception comes back through the out parameter
        // and the method is not run.
        behaviour->InvokeWithArgument(ScriptingApi::ClassFindMethod(klass, "TakeInt"), Text("x"), &exception);
        ASSERT_NE(nullptr, exception);
        EXPECT_STREQ("ArgumentException", ScriptingApi::ClassName(ScriptingApi::ObjectClass(exception)));
        behaviour->InvokeWithArgument(ScriptingApi::ClassFindMethod(klass, "TakeBehaviour"), Text("x"), &exception);
        ASSERT_NE(nullptr, exception);
        EXPECT_EQ(Steps{}, TakeSteps());

        // Wrong argument counts call nothing.
        behaviour->InvokeWithArgument(ScriptingApi::ClassFindMethod(klass, "TwoArgs"), Boxed<int32_t>(1), &exception);
        EXPECT_TRUE(m_Log.Contains(
            "Failed to call function TwoArgs of class Receiver\nCalling function TwoArgs with 1 "
            "parameter but the function requires 2."));
        // A null argument counts as no argument at all: the message says "no parameters" and the
        // method is not called with null.
        behaviour->InvokeWithArgument(ScriptingApi::ClassFindMethod(klass, "TakeInt"), nullptr, &exception);
        EXPECT_TRUE(m_Log.Contains(
            "Failed to call function TakeInt of class Receiver\nCalling function TakeInt with no "
            "parameters but the function requires 1."));
        EXPECT_EQ(Steps{}, TakeSteps());

        // A coroutine method called by name becomes a coroutine.
        Coroutine* routine = behaviour->CallMethodOrStartCoroutine(ScriptingApi::ClassFindMethod(klass, "Routine"),
            Boxed<int32_t>(1));
        ASSERT_NE(nullptr, routine);
        Frame();
        EXPECT_EQ((Steps{"routine done@1.update"}), TakeSteps());
    }

    TEST_F(CoroutineTest, MessagesReachScriptsUnlessTheyAreForEnabledBehavioursOnly)
    {
        MonoBehaviour* behaviour = AddBehaviour("receiver", "Receiver");
        GameObject& go = behaviour->GetGameObject();
        // The enabled round logs both messages, the disabled one just the pause, which makes three
        // steps in all.
        for (bool enabled : {true, false})
        {
            behaviour->SetEnabled(enabled);
            // The argument carries its type along with the value; the script method takes a bool.
            MessageArgument paused(true, TypeOf<bool>());
            go.SendMessageAny(kOnApplicationPause, paused);
            MessageArgument none;
            go.SendMessageAny(kOnPreCull, none);
        }
        EXPECT_EQ((Steps{"pause true@0.outside", "precull@0.outside", "pause true@0.outside"}), TakeSteps());
    }
}

// The classes below are registered under this namespace, the one AddBehaviour passes to the class
// lookup.
OSTREL_NAMESPACE(CoroutineScripts, "MonoScriptTests.dll")

OSTREL_CLASS(CoroutineScripts::CountingIterator, System::Object, Sealed)
{
    // Implementing this interface is what makes the object steppable as a coroutine; an object
    // without it is refused.
    OSTREL_IMPLEMENTS(System::Collections::IEnumerator)
    OSTREL_FIELD(state, Private)
    OSTREL_METHODS(MoveNext, get_Current, Reset)
}

OSTREL_CLASS(CoroutineScripts::StoppingIterator, System::Object, Sealed)
{
    // The same interface lets the test hand the object straight to StartCoroutineFromEnumerator.
    OSTREL_IMPLEMENTS(System::Collections::IEnumerator)
    OSTREL_FIELDS(state, stopAt)
    OSTREL_METHODS(MoveNext, get_Current, Reset)
}

OSTREL_CLASS(CoroutineScripts::Runner, LudexEngine::MonoBehaviour)
{
    // The tests start these methods by name, so a new coroutine in Runner must be added here as
    // well to be found.
    OSTREL_METHODS(StartHere, Immediate, NullTwice, YieldOnce, Inner, OuterYieldsEnumerator, OuterYieldsHandle,
        Throwing, OuterOfThrowing, Iterate, Keeper, Forever)
}

OSTREL_CLASS(CoroutineScripts::Receiver, LudexEngine::MonoBehaviour)
{
    // Holds the message handlers next to the methods called by name, since both are looked up on
    // the class.
    OSTREL_METHODS(TakeInt, TakeFloat, TakeDouble, TakeBool, TakeString, TakeObject, TakeBehaviour, TwoArgs, NoArgs,
        Routine, OnApplicationPause, OnPreCull)
}

OSTREL_CLASS(CoroutineScripts::CompletedHandler, System::MulticastDelegate, Sealed)
{}
