// Coroutines written as C++20 coroutines: the runtime sees an iterator (MoveNext, Current,
// Dispose), yielded values, nesting, exceptions, disposal, and a frame the collector scans.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Managed/Corlib/Corlib.h"

using ostrel::Ref;

namespace OstrelTests
{
    // Counts finished Witness objects across the whole process, so a test has to zero it before
    // the part it measures.
    int g_LocalsDestroyed = 0;
    // Holds the source line of the throw in Fail, so the expected stack trace follows the code
    // when lines move.
    int g_FailLine = 0;

    // A local with a destructor, to see when a frame's locals end.
    struct Witness
    {
        ~Witness() { ++g_LocalsDestroyed; }
    };

    struct FrameNode;

    struct Blinker : System::Object
    {
        // Shows how far a body has run: the tests read it after each step.
        int32_t blinks;

        // Counts before it yields, so after step n blinks is n. With times = 3, steps 1 to 3 stop
        // at the yield and step 4 only leaves the loop and ends the coroutine.
        ostrel::Coroutine Blink(int32_t times)
        {
            for (int32_t i = 0; i < times; ++i)
            {
                ++blinks;
                co_yield nullptr;
            }
        }
        // Yields one of each kind of value: another coroutine, an object and a plain float that
        // has to be boxed. Blink(2) is only handed out here; whoever steps this sequence must step
        // it too.
        ostrel::Coroutine Sequence()
        {
            co_yield Blink(2);
            co_yield ostrel::NewString("done");
            co_yield 2.5f;
        }
        static ostrel::Coroutine Count(int32_t to)
        {
            for (int32_t i = 1; i <= to; ++i)
                co_yield i;
        }
        // The first step stops at the yield, so the exception comes out of the second step and not
        // out of the call that creates the coroutine.
        ostrel::Coroutine Fail()
        {
            co_yield nullptr;
            // Must stay directly above the throw: __LINE__ + 1 is the number of the next line, and
            // a line put between them would break the trace comparison.
            g_FailLine = __LINE__ + 1;
            ostrel::ThrowNew("System", "InvalidOperationException", "broken");
        }
        // The witness lives across both yields. It is destroyed either when the third step runs
        // off the end or when a waiting frame is disposed.
        ostrel::Coroutine Guarded()
        {
            Witness witness;
            ++blinks;
            co_yield nullptr;
            ++blinks;
            co_yield nullptr;
        }
        // The string and the node are only in the frame while it waits.
        ostrel::Coroutine Keep(uint32_t* weakString, uint32_t* weakNode);
    };

    struct FrameNode : System::Object
    {
        Ref<FrameNode> next;
    };

    // The handles are weak, so they report whether the objects live without keeping them alive.
    // They are written during the first step; until then the caller's variables are untouched.
    ostrel::Coroutine Blinker::Keep(uint32_t* weakString, uint32_t* weakNode)
    {
        System::String* kept = ostrel::NewString("kept in the frame");
        FrameNode* node = ostrel::New<FrameNode>();
        *weakString = ostrel_api_gchandle_new_weak(kept, false);
        *weakNode = ostrel_api_gchandle_new_weak(node, false);
        // Both locals are read after this point, so their pointers have to survive the wait inside
        // the frame.
        co_yield nullptr;
        // The text has 17 characters and a new node has no next, so an intact frame gives 17 + 0 =
        // 17. A node whose next is no longer null would give 1017.
        blinks = kept->length + (node->next.Get() == nullptr ? 0 : 1000);
    }
}

OSTREL_NAMESPACE(OstrelTests, "OstrelTests.dll")

OSTREL_CLASS(OstrelTests::FrameNode, System::Object)
{
    OSTREL_FIELDS(next)
}

// Guarded and Keep are left out of the method list; the tests call them directly in C++ and never
// look them up by name.
OSTREL_CLASS(OstrelTests::Blinker, System::Object)
{
    OSTREL_FIELDS(blinks)
    OSTREL_METHODS(Blink, Sequence, Count, Fail)
}

using namespace OstrelTests;
using namespace ostrel;

namespace
{
    class OstrelCoroutines : public ::testing::Test
    {
    protected:
        // Runs before each test, so start-up is requested again in a process that has already
        // started and must still report success. A failed ASSERT here keeps the test body from
        // running.
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain")); }

        // The cursor starts as null and each call moves it on. The first method with the name
        // wins, whatever its parameters; null means that none was found.
        static Method* MethodOf(Class* klass, const char* name)
        {
            void* it = nullptr;
            while (Method* m = ostrel_api_class_next_method(klass, &it))
                if (std::string(m->name) == name)
                    return m;
            return nullptr;
        }
        // Gives the interface's own method. Callers pass it to ostrel_api_object_virtual_method to
        // get the implementation for a particular object.
        static Method* EnumeratorMethod(const char* name)
        {
            return MethodOf(ClassOf<System::Collections::IEnumerator>(), name);
        }
        // Turns each character into one char, which is enough for the ASCII texts compared here.
        // Null becomes a visible "<null>", so a missing string fails a comparison and is not
        // dereferenced.
        static std::string Text(Object* string)
        {
            String* s = static_cast<String*>(string);
            return s == nullptr ? std::string("<null>") : std::string(s->chars, s->chars + s->length);
        }
    };
}

// As the engine runs a coroutine: invoke the method, find the enumerator class's MoveNext and
// get_Current, and step it.
TEST_F(OstrelCoroutines, RunsThroughTheRuntimeLikeACompiledIterator)
{
    Blinker* blinker = ostrel::New<Blinker>();
    Method* blink = MethodOf(ClassOf<Blinker>(), "Blink");
    EXPECT_EQ(ClassOf<System::Collections::IEnumerator>(), ostrel_api_method_return_type(blink)->klass);
    int32_t times = 3;
    // Arguments are passed by address, so times must stay in scope until the invoke returns.
    void* args[] = {&times};
    OstrelException* exception = nullptr;
    Object* enumerator = ostrel_api_invoke(blink, blinker, args, &exception);
    ASSERT_NE(nullptr, enumerator);
    EXPECT_EQ(0, blinker->blinks);  // nothing runs before the first step

    Class* iterator = ostrel_api_object_class(enumerator);
    EXPECT_TRUE(ostrel_api_class_is_subclass_of(iterator, ClassOf<System::Collections::IEnumerator>(), true));
    EXPECT_TRUE(ostrel_api_class_is_subclass_of(iterator, ClassOf<System::IDisposable>(), true));
    EXPECT_NE(nullptr, ostrel_api_class_find_field(iterator, "_state"));
    EXPECT_NE(nullptr, ostrel_api_class_find_field(iterator, "_current"));
    Method* moveNext = ostrel_api_object_virtual_method(enumerator, EnumeratorMethod("MoveNext"));
    Method* current = ostrel_api_object_virtual_method(enumerator, EnumeratorMethod("get_Current"));
    ASSERT_NE(nullptr, moveNext);
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(iterator, ostrel_api_method_class(moveNext));

    // With times = 3, steps 1 to 3 return true with blinks at 1, 2 and 3. Step 4 returns false and
    // leaves blinks at 3. Current is null throughout, first because null is yielded and then
    // because the coroutine has ended.
    for (int32_t step = 1; step <= 4; ++step)
    {
        bool more = Unbox<bool>(ostrel_api_invoke(moveNext, enumerator, nullptr, &exception));
        EXPECT_EQ(nullptr, exception);
        EXPECT_EQ(step <= 3, more) << step;
        EXPECT_EQ(std::min(step, 3), blinker->blinks) << step;
        EXPECT_EQ(nullptr, ostrel_api_invoke(current, enumerator, nullptr, &exception));
    }
    // Iterators cannot be restarted: the error arrives through the out parameter, not as a C++
    // exception.
    ostrel_api_invoke(MethodOf(iterator, "Reset"), enumerator, nullptr, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("NotSupportedException", exception->klass->name);
}

TEST_F(OstrelCoroutines, YieldedObjectsValuesAndNestedCoroutinesBecomeCurrent)
{
    Blinker* blinker = ostrel::New<Blinker>();
    System::Collections::IEnumerator* sequence = blinker->Sequence();
    ASSERT_TRUE(sequence->MoveNext());
    auto* nested = As<System::Collections::IEnumerator>(sequence->get_Current());
    ASSERT_NE(nullptr, nested);  // the engine runs a yielded enumerator as a nested coroutine
    EXPECT_EQ(ClassOf<CoroutineIterator>(), nested->klass);
    // The outer sequence does not advance the nested one. Draining it here runs both of its blinks
    // before the sequence takes its next step.
    while (nested->MoveNext())
        ;
    EXPECT_EQ(2, blinker->blinks);
    ASSERT_TRUE(sequence->MoveNext());
    EXPECT_EQ("done", Text(sequence->get_Current()));
    ASSERT_TRUE(sequence->MoveNext());
    EXPECT_EQ(2.5f, Unbox<float>(sequence->get_Current()));
    EXPECT_FALSE(sequence->MoveNext());
    // Ending clears Current, so the boxed 2.5 of the last yield does not linger.
    EXPECT_EQ(nullptr, sequence->get_Current());

    // A static coroutine, stepped through the runtime, yields boxed values.
    int32_t to = 3;
    void* args[] = {&to};
    OstrelException* exception = nullptr;
    // Count is static, so the target object is null.
    Object* count = ostrel_api_invoke(MethodOf(ClassOf<Blinker>(), "Count"), nullptr, args, &exception);
    ASSERT_NE(nullptr, count);
    std::vector<int32_t> seen;
    auto* e = static_cast<System::Collections::IEnumerator*>(count);
    while (e->MoveNext())
        seen.push_back(Unbox<int32_t>(e->get_Current()));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), seen);
}

TEST_F(OstrelCoroutines, AnExceptionInTheBodyReachesTheStepperAndEndsTheCoroutine)
{
    Blinker* blinker = ostrel::New<Blinker>();
    Object* enumerator = blinker->Fail();
    Method* moveNext = ostrel_api_object_virtual_method(enumerator, EnumeratorMethod("MoveNext"));
    OstrelException* exception = nullptr;
    EXPECT_TRUE(Unbox<bool>(ostrel_api_invoke(moveNext, enumerator, nullptr, &exception)));
    EXPECT_EQ(nullptr, ostrel_api_invoke(moveNext, enumerator, nullptr, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", exception->klass->name);
    // The trace has a single frame, named after the iterator's MoveNext and not after Fail, but
    // with the line of the throw in the body.
    std::string trace = Text(static_cast<Exception*>(exception)->_stackTrace);
    EXPECT_EQ("Ostrel.CoroutineIterator:MoveNext () (at Platform/Ostrel/Tests/OstrelCoroutineConcurrentTests.cpp:" +
            std::to_string(g_FailLine) + ")\n",
        trace);
    // exception still points to the earlier error before this call, so the null check below also
    // shows that a successful invoke resets it.
    EXPECT_FALSE(Unbox<bool>(ostrel_api_invoke(moveNext, enumerator, nullptr, &exception)));
    EXPECT_EQ(nullptr, exception);
}

TEST_F(OstrelCoroutines, DisposeEndsTheCoroutineAndItsLiveLocals)
{
    struct Case
    {
        int steps;      // MoveNext calls before Dispose
        int destroyed;  // locals destroyed by then
        int32_t blinks;
    };
    // With 0 steps the body never started, so there is no witness to destroy. With 1 step Dispose
    // destroys the waiting frame. With 3 steps the body has already finished and destroyed the
    // witness, and Dispose must not do it again.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{3, 1, 2}})
    {
        Blinker* blinker = ostrel::New<Blinker>();
        System::Collections::IEnumerator* guarded = blinker->Guarded();
        // Zeroed for each case, since the counter still holds the result of the case before.
        g_LocalsDestroyed = 0;
        for (int i = 0; i < c.steps; ++i)
            guarded->MoveNext();
        As<System::IDisposable>(guarded)->Dispose();
        EXPECT_EQ(c.destroyed, g_LocalsDestroyed) << c.steps;
        EXPECT_FALSE(guarded->MoveNext()) << c.steps;
        // A second Dispose must change nothing; the counts below would show a local destroyed
        // twice or a body that ran on.
        As<System::IDisposable>(guarded)->Dispose();
        EXPECT_EQ(c.destroyed, g_LocalsDestroyed) << c.steps;
        EXPECT_EQ(c.blinks, blinker->blinks) << c.steps;
    }
}

// 1,000 waiting coroutines, kept only through strong handles on their iterators, hold the only
// references to a string and a node in their frames; collections leave them in place.
TEST_F(OstrelCoroutines, FramesAreScannedByTheCollectorAndSeenByObjectGraphWalks)
{
    constexpr int kCoroutines = 1000;
    std::vector<uint32_t> iterators(kCoroutines), strings(kCoroutines), nodes(kCoroutines);
    uint32_t blinkerHandle = 0xFFFFFFFFu, droppedIterator = 0xFFFFFFFFu;
    // Everything is built on a thread that ends before the first collection, so leftover pointers
    // on its stack cannot keep the objects alive and hide a frame that is not scanned.
    std::thread maker([&] {
        ostrel_api_thread_attach(ostrel_api_domain());
        Blinker* blinker = ostrel::New<Blinker>();
        blinkerHandle = ostrel_api_gchandle_new(blinker, false);
        for (int i = 0; i < kCoroutines; ++i)
        {
            Coroutine keep = blinker->Keep(&strings[size_t(i)], &nodes[size_t(i)]);
            // This step is needed: it creates the string and the node, fills in both weak handles
            // and leaves the coroutine waiting at its yield.
            keep.Get()->MoveNext();
            iterators[size_t(i)] = ostrel_api_gchandle_new(keep, false);
        }
        // This coroutine is never stepped, so nothing is written to these two entries and they
        // hold no handles to free.
        uint32_t unused[2];
        Coroutine dropped = blinker->Keep(&unused[0], &unused[1]);
        droppedIterator = ostrel_api_gchandle_new_weak(dropped, false);
    });
    maker.join();
    // The new strings between collections reuse memory that was freed, so an object freed too
    // early is likely to be overwritten as well.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 20000; ++i)
            NewString("churn");
        ostrel_api_gc_collect(0);
    }
    int lost = 0;
    for (int i = 0; i < kCoroutines; ++i)
        lost += ostrel_api_gchandle_target(strings[size_t(i)]) == nullptr ||
            ostrel_api_gchandle_target(nodes[size_t(i)]) == nullptr;
    EXPECT_EQ(0, lost);

    // An object walk from a waiting coroutine reaches the node its frame holds.
    Object* first = ostrel_api_gchandle_target(iterators[0]);
    std::vector<Object*> reported;
    // The callback may receive the objects in batches, so each batch is appended. The class filter
    // leaves only FrameNode objects, which is why exactly one result is expected.
    OstrelLivenessState* state = ostrel_api_liveness_begin(
        ClassOf<FrameNode>(), 0,
        [](OstrelObject** objects, int count, void* user) {
            static_cast<std::vector<Object*>*>(user)->insert(static_cast<std::vector<Object*>*>(user)->end(), objects,
                objects + count);
        },
        &reported, nullptr, nullptr);
    ostrel_api_liveness_from_root(first, state);
    ostrel_api_liveness_end(state);
    EXPECT_EQ((std::vector<Object*>{ostrel_api_gchandle_target(nodes[0])}), reported);

    // Resumed, each finds its locals intact.
    auto* blinker = static_cast<Blinker*>(ostrel_api_gchandle_target(blinkerHandle));
    int wrong = 0;
    for (int i = 0; i < kCoroutines; ++i)
    {
        // All the coroutines share one blinker. Without this reset, the 17 left by the previous
        // one could hide a coroutine that wrote nothing.
        blinker->blinks = 0;
        auto* iterator = static_cast<CoroutineIterator*>(ostrel_api_gchandle_target(iterators[size_t(i)]));
        // The body ends after its only yield, so this step must return false and have stored 17.
        wrong += iterator->MoveNext() || blinker->blinks != 17;
        for (uint32_t handle : {iterators[size_t(i)], strings[size_t(i)], nodes[size_t(i)]})
            ostrel_api_gchandle_free(handle);
    }
    EXPECT_EQ(0, wrong);

    // A coroutine nobody keeps is collected with its frame.
    for (int i = 0; i < 200 && ostrel_api_gchandle_target(droppedIterator) != nullptr;
         ++i)  // conservative scanning can lag
    {
        // The loop stops at the first null target and after 200 collections at the latest, so a
        // coroutine that stays alive fails the check below and does not hang the test.
        void* scrub[64] = {};
        (void)scrub;
        ostrel_api_gc_collect(0);
    }
    EXPECT_EQ(nullptr, ostrel_api_gchandle_target(droppedIterator));
    ostrel_api_gchandle_free(droppedIterator);
    ostrel_api_gchandle_free(blinkerHandle);
}
