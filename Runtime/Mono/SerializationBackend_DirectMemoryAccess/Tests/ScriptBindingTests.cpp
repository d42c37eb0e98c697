// A script behaviour's script reference and script fields through the converting reader and
// the reference remapper, the errors for classes that cannot be instantiated, and the general
// managed reference's rules over an owner's cached scripting object.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializableManagedRef.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"

using namespace ScriptFieldTests;

namespace ScriptBindingCalls
{
    // Each method leaves its mark in a field, so a test can tell from the instance's memory which
    // methods ran and how often. BasePing sits on the base to show that lookup climbs the
    // hierarchy.
    struct CallerBase : LudexEngine::MonoBehaviour
    {
        int32_t basePings;
        void BasePing() { ++basePings; }
    };
    // The three methods cover the cases a call by name meets: no parameters, a parameter the
    // caller does not supply, and a thrown exception.
    struct Caller : CallerBase
    {
        int32_t pings;
        int32_t taken;
        void Ping() { ++pings; }
        void Take(int32_t value) { taken = value; }
        void Fail() { ostrel::ThrowNew("System", "InvalidOperationException", "call failed"); }
    };
}

namespace
{
    // Every test gets its own manager, and the helpers note what they create so that TearDown can
    // remove it. Objects are kept by instance ID and not by pointer, so one that a test has
    // already destroyed is simply not found again.
    class ScriptBindingTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override { m_Manager = NewScriptFieldMonoManager(); }
        void TearDown() override
        {
            // Going backwards destroys a behaviour before the script it was given, since the
            // script was created first. The manager goes last, after everything that was made
            // under it.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* o = Object::FindInstanceIDInMemory(*it, true))
                    Object::DestroyObject(o);
            Object::DestroyObject(m_Manager);
        }

        // Makes a new script at each call, even for a class that already has one. A test that asks
        // twice for "Rich" holds two separate scripts.
        MonoScript* Script(const char* className)
        {
            MonoScript* script = CreateMonoScriptForClass(TestClass(className));
            m_Objects.push_back(script->GetInstanceID());
            return script;
        }

        // With a null script the behaviour stays without a script and a managed instance, which is
        // the starting state for tests that bind one later.
        MonoBehaviour* Behaviour(MonoScript* script)
        {
            MonoBehaviour* behaviour = BridgeTests::NewNative<MonoBehaviour>();
            m_Objects.push_back(behaviour->GetInstanceID());
            if (script != nullptr)
                behaviour->SetScript(script);
            return behaviour;
        }

        // Reads bytes as the layout in tree describes them, not as the behaviour is laid out now.
        // Stored fields are matched by name, so a test can imitate older data by renaming nodes
        // and leaving the bytes alone.
        static void SafeRead(MonoBehaviour& behaviour, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
        {
            MemoryCacheReader source(bytes);
            SafeBinaryRead read;
            read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
            read.InitRead(source);
            behaviour.VirtualTransfer(read);
        }

        // Views the managed instance as a Rich. This holds only while the behaviour's script class
        // is Rich and it has an instance; fetch the pointer again after the script changes, since
        // the instance is then replaced.
        static Rich* Fields(MonoBehaviour& behaviour) { return reinterpret_cast<Rich*>(behaviour.GetInstance()); }

        // A null string becomes "<null>", so a failed comparison shows it apart from an empty
        // string.
        static std::string Text(const Ref<System::String>& s)
        {
            return s.Get() == nullptr
                ? std::string("<null>")
                : ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(s.Get())).c_str();
        }

        MonoManager* m_Manager = nullptr;
        std::vector<int32_t> m_Objects;
    };

    // Maps one instance ID to another and records every ID it is asked about.
    class ScriptBindingRemapFunctor : public GenerateIDFunctor
    {
    public:
        ScriptBindingRemapFunctor(int32_t from, int32_t to) : m_From(from), m_To(to) {}
        int32_t GenerateInstanceID(int32_t oldInstanceID, uint32_t) override
        {
            // Recorded before the mapping, so the list holds the IDs as they were stored,
            // including those that come back unchanged.
            asked.push_back(oldInstanceID);
            return oldInstanceID == m_From ? m_To : oldInstanceID;
        }
        std::vector<int32_t> asked;

    private:
        int32_t m_From;
        int32_t m_To;
    };
}

// Writes a filled Rich, ages its layout by renaming nodes in the tree, and reads the same bytes
// into a behaviour that has no script yet. The read must therefore bind the script and create the
// instance before it reaches the script's fields.
TEST_F(ScriptBindingTest, ConvertingReadBindsTheScriptAndFillsFieldsWithTheScriptClassRenames)
{
    MonoScript* script = Script("Rich");
    MonoBehaviour* source = Behaviour(script);
    ASSERT_NE(nullptr, source->GetInstance());
    Fields(*source)->i32 = 1234;
    Fields(*source)->baseValue = 5;
    Fields(*source)->text = ostrel::NewString("stored");
    Fields(*source)->ints = ostrel::Array<int32_t>::New(2);
    (*Fields(*source)->ints)[1] = 77;

    TypeTree tree(kMemTypeTree);
    // The tree is generated from the live source, so it holds the script's fields next to the
    // native ones.
    GenerateTypeTree(source, 0, tree);
    // A script field's node records its offset inside the managed instance, with bit 31 set.
    const uint32_t i32Offset = uint32_t(reinterpret_cast<const uint8_t*>(&Fields(*source)->i32) -
        reinterpret_cast<const uint8_t*>(source->GetInstance()));
    // For example, a field 24 bytes into the instance would be recorded as 0x80000018.
    EXPECT_EQ(0x80000000u | i32Offset, uint32_t(FindNodeByPath(tree.Root(), "i32").ByteOffset()));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The bytes are written before any node is renamed, so only the names in the tree differ from
    // the current layout.
    WriteObjectToVector(*source, bytes);
    // An older layout named the field differently; the rename is registered under the script class.
    TypeTreeIterator stored = FindNodeByPath(tree.Root(), "i32");
    ASSERT_FALSE(stored.IsNull());
    stored.SetName("legacyCount");
    // The rename belongs to "Rich" and not to MonoBehaviour. The loaded behaviour learns that
    // class only from the m_Script value earlier in the same read, so the script has to be bound
    // before i32 is looked up.
    AddFieldRenameConversion("Rich", "legacyCount", "i32");
    // The array was stored under the second of its two former keys (FormerlySerializedAs).
    FindNodeByPath(tree.Root(), "ints").SetName("olderInts");

    LogCapture log;
    MonoBehaviour* loaded = Behaviour(nullptr);
    SafeRead(*loaded, tree, bytes);
    EXPECT_EQ(script, loaded->GetScript());
    ASSERT_NE(nullptr, loaded->GetInstance());
    EXPECT_EQ(TestClass("Rich"), ScriptingApi::ObjectClass(loaded->GetInstance()));
    // The new instance must point back to the behaviour being loaded, not to the source whose data
    // it received.
    EXPECT_EQ(loaded, ScriptingObjectGetNativePtr(loaded->GetInstance()));
    EXPECT_EQ(1234, Fields(*loaded)->i32);
    EXPECT_EQ(5, Fields(*loaded)->baseValue);
    EXPECT_EQ("stored", Text(Fields(*loaded)->text));
    ASSERT_NE(nullptr, Fields(*loaded)->ints.Get());
    ASSERT_EQ(2, Fields(*loaded)->ints->Length());
    EXPECT_EQ(77, (*Fields(*loaded)->ints)[1]);
    // Messages()[0] is taken only when something was logged, as the list may be empty.
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");

    // A stored layout without "m_Script" keeps the script and the instance; fields are still read.
    FindNodeByPath(tree.Root(), "m_Script").SetName("m_Unrelated");
    // This behaviour has its script and instance before the read. The earlier renames are still in
    // the tree, so i32 again arrives through "legacyCount".
    MonoBehaviour* bound = Behaviour(script);
    ScriptingObjectPtr before = bound->GetInstance();
    SafeRead(*bound, tree, bytes);
    EXPECT_EQ(script, bound->GetScript());
    // The same pointer shows that the values were read into the existing instance and that no new
    // one was built.
    EXPECT_EQ(before, bound->GetInstance());
    EXPECT_EQ(1234, Fields(*bound)->i32);
}

// Each round starts from a fresh behaviour on Rich, because the write-back round changes the
// script it works on.
TEST_F(ScriptBindingTest, RemappingReplacesTheScriptOnlyWithWriteBack)
{
    MonoScript* rich = Script("Rich");
    MonoScript* base = Script("BaseScript");
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "no write-back");
        MonoBehaviour* behaviour = Behaviour(rich);
        ScriptingObjectPtr before = behaviour->GetInstance();
        // Only Rich's ID is mapped; other references in the behaviour come back as they were.
        ScriptBindingRemapFunctor functor(rich->GetInstanceID(), base->GetInstanceID());
        PPtrRemapTransfer transfer(0, &functor, writeBack);
        behaviour->VirtualTransfer(transfer);

        // The script's ID must be offered to the functor in both rounds. Without write-back the
        // answer is asked for and then not stored.
        EXPECT_NE(functor.asked.end(), std::find(functor.asked.begin(), functor.asked.end(), rich->GetInstanceID()));
        if (writeBack)
        {
            EXPECT_EQ(base, behaviour->GetScript());
            ASSERT_NE(nullptr, behaviour->GetInstance());
            // Replacing the script also replaces the instance, which must now be of the new
            // script's class.
            EXPECT_EQ(TestClass("BaseScript"), ScriptingApi::ObjectClass(behaviour->GetInstance()));
        }
        else
        {
            EXPECT_EQ(rich, behaviour->GetScript());
            EXPECT_EQ(before, behaviour->GetInstance());
        }
    }
}

// Checks the two ways a class is turned down, by CheckClassInstantiable for a given script and by
// FindScriptForClass for a bare class, together with the exact messages each one logs.
TEST_F(ScriptBindingTest, ClassesThatCannotBeInstantiatedAreReported)
{
    MonoScript* rich = Script("Rich");
    MonoScript* plain = Script("Inner");
    Script("Abstract");
    // This second script starts as Rich and is then pointed at a class name that does not exist.
    // It serves as the script whose class is missing, and it no longer competes with the first one
    // when Rich is looked up below.
    MonoScript* gone = Script("Rich");
    gone->Init(core::string(""), core::string("Gone"), core::string("ScriptFieldTests"), core::string(kAssembly));
    gone->Rebuild();

    struct Case
    {
        const char* name;
        MonoScript* script;
        ScriptingClassPtr klass;
        bool instantiable;
        std::vector<std::string> log;
    };
    // The "not derived" row expects true and no message: this check does not refuse a class for
    // lacking the component base.
    const Case checks[] = {
        {"script component", rich, TestClass("Rich"), true, {}},
        {"not derived", plain, TestClass("Inner"), true, {}},
        {"abstract", nullptr, TestClass("Abstract"), false, {"Can not create instance of abstract class 'Abstract'."}},
        {"missing class", gone, TestClass("Rich"), false, {"Incompatible class Rich : can't be instantiated."}},
    };
    LogCapture log;
    for (const Case& c : checks)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        // A row without a script goes through the lookup by class, which must return null for the
        // abstract class. Its script was created above, so the null comes from the class being
        // abstract and not from a script that is absent.
        MonoScript* script = c.script != nullptr ? c.script : ManagedMonoBehaviourRef().FindScriptForClass(c.klass);
        if (c.script != nullptr)
            EXPECT_EQ(c.instantiable, ManagedMonoBehaviourRef().CheckClassInstantiable(script, c.klass));
        else
            EXPECT_EQ(nullptr, script);
        // The whole log is compared, so the accepted rows also prove that nothing was logged.
        EXPECT_EQ(c.log, log.Messages());
    }

    log.Clear();
    EXPECT_EQ(rich, ManagedMonoBehaviourRef().FindScriptForClass(TestClass("Rich")));
    // A class without a script gives null silently, unlike an abstract or a null class, which are
    // reported.
    EXPECT_EQ(nullptr, ManagedMonoBehaviourRef().FindScriptForClass(TestClass("Link"))) << "no script of that class";
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(nullptr, ManagedMonoBehaviourRef().FindScriptForClass(nullptr));
    EXPECT_EQ((std::vector<std::string>{"Instance couldn't be created because type was null."}), log.Messages());

    // Taking a script by class binds it; an abstract class leaves the behaviour without an instance.
    MonoBehaviour* behaviour = Behaviour(nullptr);
    behaviour->GetManagedReference().SetScriptFromClass(*behaviour, TestClass("Rich"));
    EXPECT_EQ(rich, behaviour->GetScript());
    EXPECT_NE(nullptr, behaviour->GetInstance());
    log.Clear();
    // The behaviour holds Rich at this point. Refusing the abstract class still clears the old
    // script and instance; it does not keep them.
    behaviour->GetManagedReference().SetScriptFromClass(*behaviour, TestClass("Abstract"));
    EXPECT_EQ(nullptr, behaviour->GetScript());
    EXPECT_EQ(nullptr, behaviour->GetInstance());
    EXPECT_TRUE(log.Contains("Can not create instance of abstract class 'Abstract'."));
}

// Covers lookup by name, calling by name and invoking a method already found, and shows where
// their results differ when the method throws.
TEST_F(ScriptBindingTest, MethodsAreFoundCalledAndInvokedOnTheInstance)
{
    ScriptingClassPtr callerClass = ScriptingApi::FindClassInImage(
        ScriptingApi::FindAssemblyImage(GetScriptingDomain(), kAssembly), "ScriptBindingCalls", "Caller");
    ASSERT_NE(nullptr, callerClass);
    MonoScript* script = CreateMonoScriptForClass(callerClass);
    // This script does not come from the Script helper, so its ID is added by hand for TearDown to
    // destroy it.
    m_Objects.push_back(script->GetInstanceID());
    MonoBehaviour* behaviour = Behaviour(script);
    ManagedMonoBehaviourRef& ref = behaviour->GetManagedReference();
    auto* caller = reinterpret_cast<ScriptBindingCalls::Caller*>(behaviour->GetInstance());
    ASSERT_NE(nullptr, caller);

    // Instance methods of the class and its bases, any parameter count.
    EXPECT_NE(nullptr, ref.FindMethod(*behaviour, "Ping"));
    // Take is found although it needs an argument; the refusal comes only when it is called by
    // name below.
    EXPECT_NE(nullptr, ref.FindMethod(*behaviour, "Take"));
    EXPECT_NE(nullptr, ref.FindMethod(*behaviour, "BasePing"));
    EXPECT_EQ(nullptr, ref.FindMethod(*behaviour, "Missing"));

    LogCapture log;
    // The field called is the expected return value, and throws tells whether exactly one log
    // entry is expected.
    struct Call
    {
        const char* name;
        bool called;
        bool throws;
    };
    // Fail expects true although it throws: CallMethod answers whether a method was run, not
    // whether it ended well. Take is not run, since a call by name passes no argument.
    for (const Call& c : {Call{"Ping", true, false}, Call{"BasePing", true, false}, Call{"Take", false, false},
             Call{"Missing", false, false}, Call{"Fail", true, true}})
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_EQ(c.called, ref.CallMethod(*behaviour, c.name));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        // An assertion and not an expectation, because entries[0] is read next.
        ASSERT_EQ(c.throws ? 1u : 0u, entries.size());
        if (c.throws)
        {
            EXPECT_NE(std::string::npos, entries[0].message.find("call failed"));
            // The exception is logged against the behaviour, so the message can be traced to its
            // object.
            EXPECT_EQ(behaviour->GetInstanceID(), entries[0].instanceID);
        }
    }
    EXPECT_EQ(1, caller->pings);
    EXPECT_EQ(1, caller->basePings);
    // Still zero, which confirms that Take was refused and not run with some default argument.
    EXPECT_EQ(0, caller->taken);

    log.Clear();
    EXPECT_TRUE(ref.InvokeMethod(*behaviour, ref.FindMethod(*behaviour, "Ping")));
    EXPECT_EQ(2, caller->pings);
    // Here a throwing method gives false, where CallMethod gave true for the same method.
    EXPECT_FALSE(ref.InvokeMethod(*behaviour, ref.FindMethod(*behaviour, "Fail")));
    EXPECT_EQ(1u, log.Count());
    EXPECT_FALSE(ref.InvokeMethod(*behaviour, nullptr));

    // Without an instance nothing is found or called.
    MonoBehaviour* empty = Behaviour(nullptr);
    ManagedMonoBehaviourRef& none = empty->GetManagedReference();
    EXPECT_EQ(nullptr, none.FindMethod(*empty, "Ping"));
    EXPECT_FALSE(none.CallMethod(*empty, "Ping"));
    // A valid method from another behaviour is refused too when there is no instance to run it on,
    // and the count of 2 below shows it did not reach the first behaviour either.
    EXPECT_FALSE(none.InvokeMethod(*empty, ref.FindMethod(*behaviour, "Ping")));
    EXPECT_EQ(2, caller->pings);
}

// Follows SetScriptFrom through its three sources: a reference with a script, one with only a
// cache, and an empty one. The names are read along the way.
TEST_F(ScriptBindingTest, ScriptIsTakenFromAnotherReferenceAndNamed)
{
    MonoScript* rich = Script("Rich");
    MonoBehaviour* source = Behaviour(rich);
    MonoBehaviour* target = Behaviour(nullptr);
    ManagedMonoBehaviourRef& ref = target->GetManagedReference();
    // Without a script the name is an empty string.
    EXPECT_EQ("", std::string(ref.GetScriptFullClassName().c_str()));

    // By the other's script; the same script again keeps the instance.
    ref.SetScriptFrom(*target, source->GetManagedReference());
    EXPECT_EQ(rich, target->GetScript());
    ScriptingObjectPtr instance = target->GetInstance();
    ASSERT_NE(nullptr, instance);
    // Only the script is taken over; the target builds an instance of its own.
    EXPECT_NE(source->GetInstance(), instance);
    ref.SetScriptFrom(*target, source->GetManagedReference());
    EXPECT_EQ(instance, target->GetInstance());
    EXPECT_EQ("ScriptFieldTests.Rich", std::string(ref.GetScriptFullClassName().c_str()));
    EXPECT_EQ("Rich", std::string(ref.GetScriptClassName().c_str()));

    // A reference with a cache but no script is followed by its class.
    ManagedMonoBehaviourRef cacheOnly;
    // The cache alone is enough to give both names, although this reference has no script.
    cacheOnly.SetScriptCache(rich->GetScriptCache());
    EXPECT_EQ("ScriptFieldTests.Rich", std::string(cacheOnly.GetScriptFullClassName().c_str()));
    EXPECT_EQ("Rich", std::string(cacheOnly.GetScriptClassName().c_str()));
    MonoBehaviour* byClass = Behaviour(nullptr);
    // The script is found again from the cached class, so a script of that class has to exist;
    // here it is the one made at the top of the test.
    byClass->GetManagedReference().SetScriptFrom(*byClass, cacheOnly);
    EXPECT_EQ(rich, byClass->GetScript());
    EXPECT_NE(nullptr, byClass->GetInstance());

    // An empty reference changes nothing.
    ManagedMonoBehaviourRef empty;
    ref.SetScriptFrom(*target, empty);
    EXPECT_EQ(rich, target->GetScript());
    EXPECT_EQ(instance, target->GetInstance());
    // With no cache to ask, the type is -1 and the flags are 0.
    EXPECT_EQ(-1, empty.GetScriptType());
    EXPECT_EQ(0, empty.GetScriptFlags());
}

// Two script components of one game object referring to each other: in the clone each refers to
// the other's copy, the one met later in the copy as well as the one met earlier.
TEST_F(ScriptBindingTest, ClonedComponentsReferToEachOthersCopiesInEitherOrder)
{
    MonoScript* vectorScript = Script("VectorFirst");
    MonoScript* countScript = Script("CountFirst");
    // The holder has a Transform at component index 0, so the two script components sit at 1 and
    // 2, and the clone must have 3 components in the same order.
    GameObject& holder = CreateGameObject("Holder", "Transform", nullptr);
    auto* first = static_cast<MonoBehaviour*>(AddComponent(holder, TypeOf<MonoBehaviour>()));
    auto* second = static_cast<MonoBehaviour*>(AddComponent(holder, TypeOf<MonoBehaviour>()));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    first->SetScript(vectorScript);
    second->SetScript(countScript);
    auto* a = reinterpret_cast<VectorFirst*>(first->GetInstance());
    auto* b = reinterpret_cast<CountFirst*>(second->GetInstance());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    a->count = 3;
    // The first component points forward to the second and the second points back to the first,
    // which gives both copy orders in one object.
    a->partner = reinterpret_cast<LudexEngine::MonoBehaviour*>(b);
    b->link = reinterpret_cast<LudexEngine::MonoBehaviour*>(a);

    GameObject* clone = dynamic_ludex_cast<GameObject>(CloneObject(holder));
    ASSERT_NE(nullptr, clone);
    ASSERT_EQ(3, clone->GetComponentCount());
    auto* ca = reinterpret_cast<VectorFirst*>(
        static_cast<MonoBehaviour*>(clone->GetComponentAtIndex(1))->GetInstance());
    auto* cb = reinterpret_cast<CountFirst*>(static_cast<MonoBehaviour*>(clone->GetComponentAtIndex(2))->GetInstance());
    ASSERT_NE(nullptr, ca);
    ASSERT_NE(nullptr, cb);
    EXPECT_EQ(3, ca->count);
    // A partner still equal to b would mean that the clone points into the source object.
    EXPECT_EQ(reinterpret_cast<void*>(cb), reinterpret_cast<void*>(ca->partner.Get()));
    EXPECT_EQ(reinterpret_cast<void*>(ca), reinterpret_cast<void*>(cb->link.Get()));
    // The source keeps its own references.
    EXPECT_EQ(reinterpret_cast<void*>(b), reinterpret_cast<void*>(a->partner.Get()));
    // Neither game object is listed in m_Objects, so the test destroys both itself, and their
    // components with them. Only the two scripts are left to TearDown.
    DestroyObjectHighLevel(clone);
    DestroyObjectHighLevel(&holder);
}

// Every script has a tree of its own fields, also when two scripts' trees are made with the same flags one
// after the other (a file holding both scripts' components is written and read with them); a behaviour without
// an instance gets the bare tree and leaves no entry behind.
TEST_F(ScriptBindingTest, EachScriptsTypeTreeHoldsItsOwnFields)
{
    // Returns the names of the root's direct children in order, and checks that the result of
    // GenerateTypeTree says whether a cached tree applies. The parts of a compound field such as
    // position are not listed.
    auto fieldsOf = [](Object& object, bool expectCached) {
        TypeTree tree(kMemTypeTree);
        EXPECT_EQ(expectCached, GenerateTypeTree(&object, 0x2100, tree));
        std::vector<std::string> names;
        for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
            names.push_back(child.Name());
        return names;
    };
    const std::vector<std::string> native = {"m_GameObject", "m_Enabled", "m_Script", "m_Name"};
    // Works on a copy of the native names, which come before the script's own fields in every
    // expected list.
    auto with = [&](std::vector<std::string> own) {
        std::vector<std::string> all = native;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    const std::vector<std::string> vectorFields = with({"position", "count", "label", "ratio", "holder", "partner"});
    const std::vector<std::string> countFields = with({"amount", "scale", "title", "offset", "link"});

    MonoBehaviour* bare = Behaviour(nullptr);
    EXPECT_EQ(native, fieldsOf(*bare, false));
    MonoBehaviour* vector = Behaviour(Script("VectorFirst"));
    MonoBehaviour* count = Behaviour(Script("CountFirst"));
    // The second round asks again once both scripts have had their trees made. A cache keyed by
    // the flags alone would hand one script the other's fields here.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(vectorFields, fieldsOf(*vector, true)) << round;
        EXPECT_EQ(countFields, fieldsOf(*count, true)) << round;
    }
    // Asked once more after both scripts, to show that a behaviour without an instance is not
    // given one of their trees.
    EXPECT_EQ(native, fieldsOf(*bare, false));
}

// clang-format off
OSTREL_NAMESPACE(ScriptBindingCalls, "ScriptFieldTests.dll")

OSTREL_CLASS(ScriptBindingCalls::CallerBase, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(basePings)
    OSTREL_METHODS(BasePing)
}
// The parent named here matches the C++ base, and through it BasePing is found on a Caller
// instance.
OSTREL_CLASS(ScriptBindingCalls::Caller, ScriptBindingCalls::CallerBase)
{
    OSTREL_FIELDS(pings, taken)
    OSTREL_METHODS(Ping, Take, Fail)
}
// clang-format on

namespace
{
    // The general reference over a behaviour's cached scripting object (the behaviour's own
    // reference stays empty), counting the calls that found the script unchanged.
    class CountingManagedRef : public ObjectStoredSerializableManagedRef
    {
    public:
        // A fixed text that tests can recognise in the log when an instance cannot be built.
        core::string GetInstantiationError() const override { return core::string("unusable script type"); }
        void ScriptUnchanged(Object& /*owner*/) override { ++unchanged; }
        int unchanged = 0;
    };
}

// Takes one reference through set, write, plain read, converting read and takeover. The instances
// live in the owners' cached scripting objects, so each reference works with its own owner, and
// each instance is released through the reference that built it.
TEST_F(ScriptBindingTest, AManagedReferenceKeepsItsScriptIDThroughAWriteAndReadAndRebuildsItsInstance)
{
    MonoScript* rich = Script("Rich");
    MonoBehaviour* owner = Behaviour(nullptr);
    CountingManagedRef ref;
    ref.SetScript(*owner, rich->GetInstanceID(), nullptr);
    ScriptingObjectPtr instance = ref.GetInstance(*owner);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(TestClass("Rich"), ScriptingApi::ObjectClass(instance));
    EXPECT_EQ(owner, ScriptingObjectGetNativePtr(instance));
    // The first script is a change, so the hook has not been called yet.
    EXPECT_EQ(0, ref.unchanged);
    reinterpret_cast<Rich*>(instance)->i32 = 77;
    // The same script again changes nothing.
    ref.SetScript(*owner, rich->GetInstanceID(), nullptr);
    EXPECT_EQ(1, ref.unchanged);
    EXPECT_EQ(instance, ref.GetInstance(*owner));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(0, -2);
    write.GetCachedWriter().InitWrite(sink);
    // The pass with true carries the script reference and the pass with false carries the script's
    // fields. Both readers below keep this order, because the fields can only be read once the
    // script has given the class.
    ref.Transfer(write, *owner, true);
    ref.Transfer(write, *owner, false);
    // The writing must be completed before bytes is used, since its size bounds the readers.
    ASSERT_TRUE(write.GetCachedWriter().CompleteWriting());

    MonoBehaviour* loadedOwner = Behaviour(nullptr);
    CountingManagedRef loaded;
    MemoryCacheReader source(bytes);
    StreamedReadTransfer read(0, kMemBaseObject);
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    loaded.Transfer(read, *loadedOwner, true);
    loaded.Transfer(read, *loadedOwner, false);
    // The plain read has no names to go by, so reading past the end would show that the two passes
    // do not match what was written.
    EXPECT_FALSE(read.GetCachedReader().IsOutOfBounds());
    EXPECT_EQ(rich->GetInstanceID(), loaded.GetScriptInstanceID());
    EXPECT_EQ(rich, loaded.GetScript());
    EXPECT_EQ(0, loaded.unchanged);
    ScriptingObjectPtr rebuilt = loaded.GetInstance(*loadedOwner);
    ASSERT_NE(nullptr, rebuilt);
    // A different instance with the same value, 77: the data came through the stream and the
    // object was not shared.
    EXPECT_NE(instance, rebuilt);
    EXPECT_EQ(loadedOwner, ScriptingObjectGetNativePtr(rebuilt));
    EXPECT_EQ(77, reinterpret_cast<Rich*>(rebuilt)->i32);
    EXPECT_EQ("ScriptFieldTests.Rich", std::string(loaded.GetScriptFullClassName().c_str()));

    // The converting read takes the stored reference whatever type name it was stored under; a
    // layout without it leaves the script as it is.
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0);
    // The two passes need a parent node. The converting read below enters it with the same name
    // and type before it transfers the reference.
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    ref.Transfer(builder, *owner, true);
    ref.Transfer(builder, *owner, false);
    builder.EndTransfer();
    TypeTreeIterator scriptNode = FindNodeByPath(tree.Root(), "m_Script");
    ASSERT_FALSE(scriptNode.IsNull());
    scriptNode.SetType("PPtr<$MonoScript>");
    // The bytes stay the same in both rounds; only the name of the script node changes, so the
    // second round imitates a layout without the reference.
    for (const char* storedName : {"m_Script", "m_Unrelated"})
    {
        SCOPED_TRACE(storedName);
        scriptNode.SetName(storedName);
        MonoBehaviour* safeOwner = Behaviour(nullptr);
        CountingManagedRef safe;
        MemoryCacheReader safeSource(bytes);
        SafeBinaryRead safeRead;
        safeRead.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        safeRead.InitRead(safeSource);
        // Entering the root makes the lookups that follow search among its children; EndTransfer
        // leaves it again.
        ASSERT_EQ(SafeBinaryRead::kMatchesType, safeRead.BeginTransfer("Base", "MonoBehaviour", nullptr, true));
        safe.Transfer(safeRead, *safeOwner, true);
        safe.Transfer(safeRead, *safeOwner, false);
        safeRead.EndTransfer();
        if (std::string(storedName) == "m_Script")
        {
            EXPECT_EQ(rich, safe.GetScript());
            ASSERT_NE(nullptr, safe.GetInstance(*safeOwner));
            EXPECT_EQ(77, reinterpret_cast<Rich*>(safe.GetInstance(*safeOwner))->i32);
        }
        else
        {
            EXPECT_EQ(0, safe.GetScriptInstanceID());
            // When the reference is not found in the layout, the script stays as it was, here
            // none, and the hook is called once.
            EXPECT_EQ(1, safe.unchanged);
        }
        // The instance is cached on safeOwner, which lives until TearDown, while safe ends with
        // this round, so it has to be released here.
        safe.ReleaseInstance(*safeOwner);
    }

    // Taken over by ID from another reference; a reference without a script is followed by its class.
    MonoBehaviour* follower = Behaviour(nullptr);
    CountingManagedRef following;
    following.SetScriptFrom(*follower, loaded);
    EXPECT_EQ(rich->GetInstanceID(), following.GetScriptInstanceID());
    EXPECT_NE(nullptr, following.GetInstance(*follower));

    ref.ReleaseInstance(*owner);
    loaded.ReleaseInstance(*loadedOwner);
    following.ReleaseInstance(*follower);
    // Releasing clears both sides: the scripting object cached on the owner and the script cache
    // held by the reference.
    EXPECT_EQ(nullptr, owner->GetCachedScriptingObject());
    EXPECT_EQ(nullptr, ref.GetScriptCache());
}

// The text depends on whether the script can be found from the stored ID, while the return value
// depends on the kind of object.
TEST_F(ScriptBindingTest, TheLayoutCheckNamesABehavioursScriptWhenItIsLoaded)
{
    MonoScript* rich = Script("Rich");
    MonoBehaviour* named = Behaviour(nullptr);
    named->GetManagedReference().SetScript(*named, rich->GetInstanceID(), nullptr);
    MonoBehaviour* missing = Behaviour(nullptr);
    // No script with this ID is loaded, yet the reference is still set to it, and the name falls
    // back to the "unknown" text.
    missing->GetManagedReference().SetScript(*missing, 987655, nullptr);
    core::string name;
    EXPECT_TRUE(MonoBehaviour::NameScriptForLayoutCheck(*named, name));
    EXPECT_EQ("probably ScriptFieldTests.Rich?", std::string(name.c_str()));
    EXPECT_TRUE(MonoBehaviour::NameScriptForLayoutCheck(*missing, name));
    EXPECT_EQ("script unknown or not yet loaded", std::string(name.c_str()));
    // A script asset is not a behaviour, so there is nothing to name.
    EXPECT_FALSE(MonoBehaviour::NameScriptForLayoutCheck(*rich, name));
}

TEST_F(ScriptBindingTest, AManagedReferenceRefusesAbstractClassesAndTakesARemappedScriptOnlyWithWriteBack)
{
    MonoScript* rich = Script("Rich");
    MonoScript* base = Script("BaseScript");
    Script("Abstract");
    MonoBehaviour* owner = Behaviour(nullptr);
    CountingManagedRef ref;
    LogCapture log;
    ref.SetScriptFromClass(*owner, TestClass("Abstract"), nullptr);
    EXPECT_EQ(0, ref.GetScriptInstanceID());
    EXPECT_EQ(nullptr, ref.GetInstance(*owner));
    // No script: the rebuild takes the class's cache, whose abstract type the owner cannot use.
    EXPECT_EQ(
        (std::vector<std::string>{"Can not create instance of abstract class 'Abstract'.", "unusable script type"}),
        log.Messages());
    // The class is still known through the cache even though no script was bound and no instance
    // could be built.
    EXPECT_EQ(TestClass("Abstract"), ref.GetClass());
    // With no class given, the reference is left as it was. The count of 1 also shows that the
    // abstract class before it was treated as a change.
    ref.SetScriptFromClass(*owner, nullptr, nullptr);
    EXPECT_EQ(1, ref.unchanged);

    // A script that is not loaded gives no cache: its missing type is reported too.
    CountingManagedRef missing;
    log.Clear();
    missing.SetScript(*owner, 987654, nullptr);
    EXPECT_EQ(nullptr, missing.GetInstance(*owner));
    EXPECT_EQ(-1, missing.GetScriptType());
    EXPECT_EQ((std::vector<std::string>{"unusable script type"}), log.Messages());

    ref.SetScriptFromClass(*owner, TestClass("Rich"), nullptr);
    EXPECT_EQ(rich, ref.GetScript());
    // The same reference serves both rounds, so the order matters: without write-back it still
    // holds Rich for the second round. The other way round it would already hold BaseScript, and
    // the functor would not be asked about Rich.
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "no write-back");
        ScriptingObjectPtr before = ref.GetInstance(*owner);
        ScriptBindingRemapFunctor functor(rich->GetInstanceID(), base->GetInstanceID());
        PPtrRemapTransfer transfer(0, &functor, writeBack);
        ref.Transfer(transfer, *owner, true);
        // Exactly one ID is asked about, since only the script pass is run and the script's fields
        // are not visited.
        EXPECT_EQ((std::vector<int32_t>{rich->GetInstanceID()}), functor.asked);
        if (writeBack)
        {
            EXPECT_EQ(base, ref.GetScript());
            ASSERT_NE(nullptr, ref.GetInstance(*owner));
            EXPECT_EQ(TestClass("BaseScript"), ScriptingApi::ObjectClass(ref.GetInstance(*owner)));
        }
        else
        {
            EXPECT_EQ(rich, ref.GetScript());
            EXPECT_EQ(before, ref.GetInstance(*owner));
        }
    }
    // The owner outlives the reference, so the cached instance is released before the test ends.
    ref.ReleaseInstance(*owner);
}
