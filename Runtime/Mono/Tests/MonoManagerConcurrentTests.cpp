// MonoManager: the assembly table and class lookup, what loading the assemblies sets up (common
// classes, managed start-up calls, the log's managed stack traces), and its stored record through
// both readers of a serialized file.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace BridgeTests;

namespace MonoManagerTests
{
    // An older stored form of the record: the assembly names only, version 2.
    class StoredMonoManagerV2 : public GlobalGameManager
    {
        LUDEX_DECLARE_OBJECT(StoredMonoManagerV2, GlobalGameManager)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredMonoManagerV2(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
        std::vector<core::string> names;
    };

    // The ID 933105 differs from the 116 that ReadThroughFile writes, so this class lends the file
    // just its type tree and bytes; the object that receives them is still a MonoManager.
    LUDEX_IMPLEMENT_CLASS(StoredMonoManagerV2, GlobalGameManager, 933105, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredMonoManagerV2)

    template<class TransferFunction>
    void StoredMonoManagerV2::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The current record's root is version 3 (see StoredRecordLayout), so a file written from
        // this class carries a different type tree, and ReadThroughFile is expected to report a
        // conversion for it.
        transfer.SetVersion(2);
        // The string has to equal the field name in the current record: that name is what ties
        // these values to MonoManager's list, whatever the member is called here.
        transfer.Transfer(names, "m_AssemblyNames");
    }

    dynamic_array<core::string> Names(std::initializer_list<const char*> names)
    {
        dynamic_array<core::string> out(kMemTempAlloc);
        for (const char* n : names)
            out.push_back(core::string(n));
        return out;
    }

    dynamic_array<int32_t> Types(std::initializer_list<int32_t> types)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        for (int32_t t : types)
            out.push_back(t);
        return out;
    }

    // Copies the names into standard strings, so that a whole list can be compared in one
    // expectation and printed by the test library when it differs.
    std::vector<std::string> NamesOf(const MonoManager& manager)
    {
        std::vector<std::string> out;
        for (const core::string& n : manager.GetAssemblyNames())
            out.emplace_back(n.c_str());
        return out;
    }

    class MonoManagerTest : public ScriptingBridgeTest
    {
    protected:
        void SetUp() override {}  // each test builds the manager it needs

        // Gives a test a manager that is ready for lookups. The list is set before the awake
        // because the awake is what resolves names to images; a list set later has no effect on
        // lookups until AwakeFromLoad runs again.
        MonoManager* Load(std::initializer_list<const char*> names, std::initializer_list<int32_t> types)
        {
            // Lets a test call Load repeatedly, as the flag loop does. A test that destroys the
            // manager itself must set m_Manager to null, or this line would destroy it a second
            // time.
            if (m_Manager != nullptr)
                Object::DestroyObject(m_Manager);
            m_Manager = NewNative<MonoManager>();
            m_Manager->SetAssemblyList(Names(names), Types(types));
            m_Manager->AwakeFromLoad(0);
            return m_Manager;
        }
    };

    // A method of the core module, found without a scripting manager.
    ScriptingMethodPtr CoreMethod(const char* className, const char* methodName)
    {
        // Asks the domain directly instead of the manager's table, because the start-up test needs
        // these method handles before its manager exists.
        ScriptingImagePtr core = ScriptingApi::FindAssemblyImage(GetScriptingDomain(), "LudexEngine.CoreModule.dll");
        return ScriptingApi::ClassFindMethod(ScriptingApi::FindClassInImage(core, "LudexEngine", className),
            methodName);
    }

    // Counts runs of the callback. It is a file-level static because the callback is a plain
    // function with no object to keep state in; the test that registers it sets it back to 0
    // first.
    int s_AssembliesLoaded = 0;
    void OnAssembliesLoaded()
    {
        ++s_AssembliesLoaded;
    }

    std::vector<std::string> s_StartupCalls;
    ostrel::Object* SynchronizationContextStandIn(const ostrel::Method*, void*, void**)
    {
        // Recorded before the throw, so the call shows up in the order list even though this
        // function does not return normally.
        s_StartupCalls.push_back("InitializeSynchronizationContext");
        ostrel::ThrowNew("System", "InvalidOperationException", "no context here");
    }
    ostrel::Object* CatcherStandIn(const ostrel::Method*, void*, void**)
    {
        s_StartupCalls.push_back("RegisterUECatcher");
        return nullptr;
    }
    int s_StackTraceCalls = 0;
    // Replaces the managed stack trace method. The counter tells whether managed code was entered
    // at all, which an empty trace in the log alone could not prove.
    ostrel::Object* CountingStackTrace(const ostrel::Method*, void*, void**)
    {
        ++s_StackTraceCalls;
        return ostrel::NewString("counted");
    }
}

using namespace MonoManagerTests;

// Lookup accepts the listed string exactly, or the file name without directory and extension.
// "Managed/LudexEngine.CoreModule.dll" thus answers to itself and to "LudexEngine.CoreModule",
// while "LudexEngine.CoreModule.dll" drops only the directory and matches nothing.
TEST_F(MonoManagerTest, AssembliesAreFoundUnderTheirListedNameAndTheirStem)
{
    // The empty and the unknown name sit in the middle on purpose: if either were left out of the
    // table, the test assembly would move from index 4 to a lower one and the checks below would
    // fail.
    MonoManager* manager = Load(
        {"LudexEngine.dll", "Managed/LudexEngine.CoreModule.dll", "", "Missing.dll", kTestAssembly}, {0, 2, 0, 2, 0});
    struct Case
    {
        const char* assembly;
        const char* ns;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"Managed/LudexEngine.CoreModule.dll", "LudexEngine", "Transform", true},
        {"LudexEngine.CoreModule", "LudexEngine", "Transform", true},
        {"LudexEngine.CoreModule.dll", "LudexEngine", "Transform", false},  // neither form
        {kTestAssembly, "BridgeTests", "Calculator", true}, {"ScriptingBridgeTests", "BridgeTests", "Calculator", true},
        {"Missing.dll", "Anything", "Calculator", false}, {"", "BridgeTests", "Calculator", false},
        {"mscorlib.dll", "System", "String", true},
        {"mscorlib", "System", "String", false},  // only the exact name means the core library
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, manager->FindClass(c.assembly, c.ns, c.name) != nullptr) << c.assembly;

    // Indices stay parallel to the names; an empty or unknown name keeps a null image.
    EXPECT_EQ(5, manager->GetAssemblyCount());
    // Fetched from the domain without the manager, so the index and image checks compare against
    // an independent handle.
    const ScriptingImagePtr test = ScriptingApi::FindAssemblyImage(GetScriptingDomain(), kTestAssembly);
    EXPECT_EQ(test, manager->GetAssemblyImage(4));
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(2));
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(3));
    EXPECT_EQ(4, manager->FindAssemblyIndex(test));
    // The core library can be searched by its exact name although it is not in the list, so it has
    // no index to report.
    EXPECT_EQ(-1, manager->FindAssemblyIndex(ScriptingApi::CorlibImage()));
    EXPECT_EQ(std::string(kTestAssembly), manager->GetAssemblyName(4).c_str());
    EXPECT_EQ("Managed/LudexEngine.CoreModule.dll", std::string(manager->GetAssemblyName(1).c_str()));
    // Index 2 is the empty entry, 5 is one past the end and -1 is below the start. Index 3 is
    // listed as "Missing.dll" but has no image, and its name reads as empty as well.
    for (int32_t index : {2, 3, 5, -1})
        EXPECT_TRUE(manager->GetAssemblyName(index).empty()) << index;

    // The core library needs no list at all.
    Load({}, {});
    EXPECT_NE(nullptr, m_Manager->FindClass("mscorlib.dll", "System", "String"));
    // The same class was found a moment ago. With an empty list it is gone, because lookup goes by
    // the manager's list and not by what the domain has loaded.
    EXPECT_EQ(nullptr, Scripting::FindClassInAssembly(kTestAssembly, "BridgeTests", "Calculator"));
}

TEST_F(MonoManagerTest, TheScriptingManagerIsTheLoadedOneElseADoNothingOneThatKeepsNothing)
{
    IScriptingManager& none = GetScriptingManager();
    // Stops the test if a manager is already installed, since the null answers expected below
    // would then be asked of the wrong object.
    ASSERT_FALSE(none.IsRegistered());
    // Obtained straight from the scripting API, so that a null answer below comes from the
    // do-nothing manager and not from a class that does not exist.
    const ScriptingClassPtr string = ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), "System", "String");
    ASSERT_NE(nullptr, string);
    EXPECT_EQ(0, none.GetManagerID());
    EXPECT_FALSE(none.IsBeingDestroyed());
    EXPECT_EQ(nullptr, none.FindClass("mscorlib.dll", "System", "String"));
    EXPECT_EQ(0, none.GetAssemblyCount());
    EXPECT_EQ(-1, none.FindAssemblyIndex(ScriptingApi::CorlibImage()));
    EXPECT_EQ(nullptr, none.GetNativeTypeForClass(string));
    EXPECT_EQ(nullptr, none.GetScriptingClassOfNativeType(TypeOf<Transform>()));
    EXPECT_EQ(nullptr, none.FindLoadedScript(string));
    EXPECT_EQ(nullptr, none.FindLoadedScriptByName("String"));
    EXPECT_EQ(nullptr, Scripting::FindClassInAssembly("mscorlib.dll", "System", "String"));

    // Made, it installs itself; destroyed, the do-nothing manager answers again.
    MonoManager* manager = Load({}, {});
    // Asked for again after the load: the reference taken at the top still names the do-nothing
    // manager, not the new one.
    IScriptingManager& loaded = GetScriptingManager();
    EXPECT_TRUE(loaded.IsRegistered());
    // The cast compares the interface part of the object, whose address can differ from that of
    // the MonoManager as a whole.
    EXPECT_EQ(static_cast<IScriptingManager*>(manager), &loaded);
    EXPECT_EQ(manager->GetInstanceID(), loaded.GetManagerID());
    EXPECT_NE(nullptr, Scripting::FindClassInAssembly("mscorlib.dll", "System", "String"));
    Object::DestroyObject(m_Manager);
    m_Manager = nullptr;
    EXPECT_FALSE(GetScriptingManager().IsRegistered());
}

TEST_F(MonoManagerTest, TheFirstAssemblyAlsoSearchesTheAssembliesFlaggedForIt)
{
    for (int32_t flags : {0, 1, 2, 4, 6, 8, 16})
    {
        Load({"LudexEngine.dll", "LudexEngine.CoreModule.dll", kTestAssembly}, {0, flags, 0});
        // Either of the bits 2 and 4 makes the first assembly's lookup continue into this one.
        // Flags 2, 4 and 6 give a nonzero result; 0, 1, 8 and 16 give 0 and leave Transform
        // unfound.
        const bool searched = (flags & 6) != 0;
        EXPECT_EQ(searched, Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine", "Transform") != nullptr)
            << flags;
        // The unflagged test assembly is never searched from the first one.
        EXPECT_EQ(nullptr, Scripting::FindClassInAssembly("LudexEngine.dll", "BridgeTests", "Calculator")) << flags;
        // A class asked for in any other assembly is looked for there only.
        EXPECT_EQ(nullptr, Scripting::FindClassInAssembly(kTestAssembly, "LudexEngine", "Transform")) << flags;
        // Without the flags no engine class is found through the facade: no wrappers.
        EXPECT_EQ(searched, Scripting::FindManagedClassForNativeType(TypeOf<Transform>()) != nullptr) << flags;
    }
    // A class of the first assembly itself needs no flags.
    Load({"LudexEngine.CoreModule.dll", kTestAssembly}, {0, 0});
    // Here the core module is itself the first entry, so Transform is found directly with all
    // flags at 0, while Calculator in the unflagged second entry stays out of reach.
    EXPECT_NE(nullptr, Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine", "Transform"));
    EXPECT_EQ(nullptr, Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "BridgeTests", "Calculator"));
}

TEST_F(MonoManagerTest, ListedScriptsReadBeforeTheAssembliesFindTheirClassWhenTheManagerLoads)
{
    // Both scripts name the same existing class and differ only in whether the manager lists them,
    // so the final pair of checks isolates the effect of the list.
    MonoScript* listed = NewNative<MonoScript>();
    MonoScript* unlisted = NewNative<MonoScript>();
    for (MonoScript* script : {listed, unlisted})
    {
        script->Init("", "PlainScript", "BridgeTests", kTestAssembly);
        script->Rebuild();  // no manager yet
        EXPECT_EQ(nullptr, script->GetClass());
    }
    // Built by hand instead of through Load, because the script IDs must be in the list before
    // AwakeFromLoad walks it.
    m_Manager = NewNative<MonoManager>();
    m_Manager->SetAssemblyList(Names({kTestAssembly}), Types({0}));
    // A stale ID and a non-script object are passed over.
    m_Manager->GetScriptsForWrite().push_back(listed->GetInstanceID());
    m_Manager->GetScriptsForWrite().push_back(0x7ffffff0);
    m_Manager->GetScriptsForWrite().push_back(m_Manager->GetInstanceID());
    m_Manager->AwakeFromLoad(0);
    EXPECT_NE(nullptr, listed->GetClass());
    // The load rebuilds the scripts it has listed; this one would need its own Rebuild to find its
    // class now that the assemblies are there.
    EXPECT_EQ(nullptr, unlisted->GetClass());
    Object::DestroyObject(listed);
    Object::DestroyObject(unlisted);
}

TEST_F(MonoManagerTest, ASecondLoadKeepsTheIndicesItHad)
{
    MonoManager* manager = Load({"LudexEngine.dll", "LudexEngine.CoreModule.dll"}, {0, 2});
    EXPECT_EQ(nullptr, manager->FindClass(kTestAssembly, "BridgeTests", "Calculator"));
    // The new list repeats the first two entries in place and appends one, so indices 0 and 1 keep
    // their meaning and the test assembly becomes index 2. The second awake is needed for the new
    // name to get its image.
    manager->SetAssemblyList(Names({"LudexEngine.dll", "LudexEngine.CoreModule.dll", kTestAssembly}), Types({0, 2, 0}));
    manager->AwakeFromLoad(0);
    EXPECT_NE(nullptr, manager->FindClass(kTestAssembly, "BridgeTests", "Calculator"));
    EXPECT_NE(nullptr, manager->FindClass("LudexEngine.dll", "LudexEngine", "Transform"));
    EXPECT_EQ(2, manager->FindAssemblyIndex(ScriptingApi::FindAssemblyImage(GetScriptingDomain(), kTestAssembly)));
}

TEST_F(MonoManagerTest, LoadingRunsTheManagedStartUpCallsAndInstallsStackTraces)
{
    const core::string previousDirectory = GetCurrentDirectory();
    // Must be set before the manager awakes, because loading takes the managed project folder from
    // the current directory and adds a slash: "/projects/stunt" becomes "/projects/stunt/". The
    // directory belongs to the whole process, so it is put back below.
    SetCurrentDirectory("/projects/stunt");
    GlobalCallbacks::Get().assembliesLoaded.Register(&OnAssembliesLoaded);
    s_AssembliesLoaded = 0;
    s_StartupCalls.clear();
    ScriptingMethodPtr context = CoreMethod("LudexSynchronizationContext", "InitializeSynchronizationContext");
    ScriptingMethodPtr catcher = CoreMethod("UnhandledExceptionHandler", "RegisterUECatcher");
    LogCapture log;
    {
        InvokerSwap swapContext(context, &SynchronizationContextStandIn);
        InvokerSwap swapCatcher(catcher, &CatcherStandIn);
        m_Manager = NewAwakeMonoManager();
    }
    SetCurrentDirectory(previousDirectory.c_str());
    // Without this, managers loaded by later tests would go on running the counter.
    GlobalCallbacks::Get().assembliesLoaded.Unregister(&OnAssembliesLoaded);

    // The synchronisation context first (its exception is logged and loading goes on), then the catcher.
    EXPECT_EQ((std::vector<std::string>{"InitializeSynchronizationContext", "RegisterUECatcher"}), s_StartupCalls);
    // Comparing the whole list also proves that the exception was logged once and that the rest of
    // the load logged nothing.
    EXPECT_EQ(std::vector<std::string>{"InvalidOperationException: no context here"}, log.Messages());
    EXPECT_EQ("/projects/stunt/", Str(FromOstrel(LudexEngine::StackTraceUtility::projectFolder.Get())));
    EXPECT_EQ(1, s_AssembliesLoaded);
    EXPECT_NE(nullptr, GetCommonScriptingClasses().string);
    EXPECT_EQ(CoreClass("Transform"), Scripting::GetManagedClassOfNativeType(TypeOf<Transform>()));
}

TEST_F(MonoManagerTest, LogEntriesCarryTheManagedStackTraceWhileTheManagerExists)
{
    Load({"LudexEngine.dll", "LudexEngine.CoreModule.dll"}, {0, 2});
    LogCapture log;
    // Puts Calculator's Add on the managed stack without running it, which gives the traces below
    // one known frame to name.
    ostrel::FrameScope script(ostrel::MethodSlot<&BridgeTests::Calculator::Add>::value);  // a script on the stack
    // The number of the first log statement, passed to all three. The location check below
    // measures its suffix with "000", so it holds while this number has three digits.
    const int line = __LINE__ + 1;
    LUDEX_LOG_AT(kLogModeError, "Tests/Traced", line, "traced");
    LUDEX_LOG_AT(kLogModeError | kLogModeFromScripting, "Tests/Traced", line, "from scripts");
    LUDEX_LOG_AT(kLogModeError | kLogModeDontExtractStacktrace, "Tests/Traced", line, "untraced");
    ASSERT_EQ(3u, log.Count());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    const std::string frame = "BridgeTests.Calculator:Add(Int32, Int32)";
    // Position 0 means that the trace begins with the script's frame, with no engine or logging
    // frames ahead of it.
    EXPECT_EQ(0u, entries[0].stackTrace.find(frame)) << entries[0].stackTrace;
    EXPECT_EQ("\n[Tests/Traced line " + std::to_string(line) + "]",
        entries[0].stackTrace.substr(entries[0].stackTrace.size() - std::string("\n[Tests/Traced line 000]").size()));
    // The location line ("[...]") is dropped from the cleaned trace.
    EXPECT_EQ(frame + "\n", entries[0].strippedStackTrace);
    EXPECT_EQ(frame + "\n", entries[1].stackTrace);  // bit 14: no location line
    EXPECT_EQ("", entries[2].stackTrace);            // bit 18: no trace at all

    // A thread that was never attached gets no trace and calls nothing managed.
    ScriptingMethodPtr extract = CoreMethod("StackTraceUtility", "ExtractStackTrace");
    // From here on a trace costs one counted call, so the counter can tell a thread that was
    // skipped from one that merely produced an empty trace.
    InvokerSwap swap(extract, &CountingStackTrace);
    s_StackTraceCalls = 0;
    log.Clear();
    // Joined at once, so the entry is in the capture before it is examined and the counter is not
    // read while the thread runs.
    std::thread([] { LUDEX_LOG_AT(kLogModeError, "Tests/Traced", 1, "unattached"); }).join();
    EXPECT_EQ(0, s_StackTraceCalls);
    EXPECT_EQ("", log.Entries()[0].stackTrace);
    // The counterpart on the attached test thread: the count rising to 1 shows that the swapped
    // method really is the one logging calls, so the 0 above means something.
    LUDEX_LOG_AT(kLogModeError, "Tests/Traced", 1, "attached");
    EXPECT_EQ(1, s_StackTraceCalls);

    // Destroying the manager removes the callback.
    Object::DestroyObject(m_Manager);
    m_Manager = nullptr;
    log.Clear();
    LUDEX_LOG_AT(kLogModeError, "Tests/Traced", 1, "after");
    // Still 1 from the attached entry: with the manager gone the log entry is kept, but no managed
    // call is made for it.
    EXPECT_EQ(1, s_StackTraceCalls);
    EXPECT_EQ("", log.Entries()[0].stackTrace);
}

namespace
{
    // A small record with one script, two names and two flags, not yet awake. The caller owns it
    // and destroys it.
    MonoManager* Filled()
    {
        MonoManager* manager = NewNative<MonoManager>();
        manager->SetAssemblyList(Names({"LudexEngine.dll", "A"}), Types({0, 2}));
        manager->GetScriptsForWrite().push_back(7);
        return manager;
    }

    // Turns each type tree node into a line of level, type and name, such as "4 int m_FileID".
    // Version 1 is left out, so only a raised version like "v3" shows, and " align" marks nodes
    // with the 0x4000 bit set.
    std::vector<std::string> Describe(const Object& object)
    {
        TypeTree tree;
        // A non-fatal check, because the test library's fatal ones return without a value and
        // cannot be used in a function that returns something.
        EXPECT_TRUE(GenerateTypeTree(&object, 0, tree));
        std::vector<std::string> lines;
        for (const TypeTreeNode& n : tree.data->nodes)
        {
            std::string line = std::to_string(n.level) + " " + tree.GetString(n.typeStrOffset) + " " +
                tree.GetString(n.nameStrOffset);
            if (n.version != 1)
                line += " v" + std::to_string(n.version);
            if (n.metaFlags & 0x4000)
                line += " align";
            lines.push_back(line);
        }
        return lines;
    }
}

TEST_F(MonoManagerTest, StoredRecordLayout)
{
    MonoManager* manager = Filled();
    EXPECT_EQ(
        (std::vector<std::string>{
            "0 MonoManager Base v3",
            "1 set m_Scripts",
            "2 Array Array",
            "3 int size",
            "3 PPtr<MonoScript> data",
            "4 int m_FileID",
            "4 SInt64 m_PathID",
            "1 vector m_AssemblyNames align",
            "2 Array Array",
            "3 int size",
            "3 string data",
            "4 Array Array align",
            "5 int size",
            "5 char data",
            "1 vector m_AssemblyTypes align",
            "2 Array Array",
            "3 int size",
            "3 int data",
        }),
        Describe(*manager));

    // Written by hand from the record's table: the script set (one handle: file ID, path ID),
    // the names (length, bytes, padding to 4) and the flags.
    const uint8_t golden[] = {1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 15, 0, 0, 0, 'L', 'u', 'd',
        'e', 'x', 'E', 'n', 'g', 'i', 'n', 'e', '.', 'd', 'l', 'l', 0, 1, 0, 0, 0, 'A', 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        2, 0, 0, 0};
    // The record takes 60 bytes. Script ID 7 lands in the 4-byte file ID and is followed by an
    // 8-byte path ID of 0. "LudexEngine.dll" has 15 characters and takes one padding byte; "A"
    // takes three.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*manager, bytes);
    EXPECT_EQ(std::vector<uint8_t>(golden, golden + sizeof(golden)), std::vector<uint8_t>(bytes.begin(), bytes.end()));

    // Read back: every stored script handle becomes an entry (a handle to no MonoScript reads as 0).
    MonoManager* read = NewNative<MonoManager>();
    ReadObjectFromVector(read, bytes);
    EXPECT_EQ((std::vector<std::string>{"LudexEngine.dll", "A"}), NamesOf(*read));
    EXPECT_EQ(std::vector<int32_t>({0, 2}),
        std::vector<int32_t>(read->GetAssemblyTypes().begin(), read->GetAssemblyTypes().end()));
    EXPECT_EQ(1u, read->GetScripts().size());
    Object::DestroyObject(read);
    Object::DestroyObject(manager);
}

namespace
{
    struct FileFormat
    {
        int version;
        bool bigEndian;
    };

    // A serialized file holding the stored object under the MonoManager class ID, read into target.
    bool ReadThroughFile(Object& stored, Object& target, FileFormat format)
    {
        TypeTree tree(kMemTypeTree);
        EXPECT_TRUE(GenerateTypeTree(&stored, 0, tree));
        SerializedFileWriter writer;
        writer.version = format.version;
        writer.bigEndian = format.bigEndian;
        // The first type added, hence typeIndex 0 below. The ID is fixed while the tree comes from
        // the stored object, which is how an older layout can be passed off as a MonoManager.
        writer.AddType(116, &tree);
        SerializedFileWriter::ObjectData data;
        data.localID = 1;
        data.typeIndex = 0;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(stored, bytes);
        data.bytes.assign(bytes.begin(), bytes.end());
        writer.objects.push_back(data);
        const std::vector<uint8_t> file = writer.Write();

        SerializedFile* read = new SerializedFile();
        EXPECT_EQ(0, read->InitializeReadFromMemory("globalgamemanagers", file.data(), file.size(), 0));
        bool converted = false;
        // Local ID 1 is the one given to the object above. The converted flag reports which reader
        // ran: true for the converting one, false for the streamed one.
        read->ReadObject(1, 1, false, nullptr, &converted, target);
        read->Release();
        return converted;
    }
}

TEST_F(MonoManagerTest, RecordIsReadBackThroughASerializedFile)
{
    for (FileFormat format : {FileFormat{20, false}, FileFormat{17, false}, FileFormat{9, true}})
    {
        MonoManager* stored = NewNative<MonoManager>();
        stored->SetAssemblyList(Names({"LudexEngine.dll", "LudexEngine.CoreModule.dll", kTestAssembly}),
            Types({0, 2, 0}));
        // The manager being read is made second, and the stored one is destroyed before the awake,
        // so the lookup through Scripting is answered by the manager that came from the file.
        m_Manager = NewNative<MonoManager>();
        // The streamed reader unless the bytes must be swapped.
        EXPECT_EQ(format.bigEndian, ReadThroughFile(*stored, *m_Manager, format)) << format.version;
        Object::DestroyObject(stored);
        EXPECT_EQ((std::vector<std::string>{"LudexEngine.dll", "LudexEngine.CoreModule.dll", kTestAssembly}),
            NamesOf(*m_Manager));
        EXPECT_EQ(std::vector<int32_t>({0, 2, 0}),
            std::vector<int32_t>(m_Manager->GetAssemblyTypes().begin(), m_Manager->GetAssemblyTypes().end()));
        // Reading has filled only the lists; the class lookup needs the images that the awake
        // resolves from them.
        m_Manager->AwakeFromLoad(0);
        EXPECT_NE(nullptr, Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine", "Transform"))
            << format.version;
        Object::DestroyObject(m_Manager);
        m_Manager = nullptr;
    }

    // An older record without flags and scripts goes through the converting reader: the names
    // are read and the fields it does not have keep their values.
    StoredMonoManagerV2* older = NewNative<StoredMonoManagerV2>();
    older->names = {core::string("LudexEngine.dll"), core::string("LudexEngine.CoreModule.dll")};
    m_Manager = NewNative<MonoManager>();
    // The preset name is replaced by the two stored ones, while the flags 0 and 2 stay. They line
    // up with the new names, giving the core module flag 2, which is why the last lookup finds
    // Transform from the first assembly.
    m_Manager->SetAssemblyList(Names({"Old.dll"}), Types({0, 2}));
    // The file is little-endian, so the conversion is caused by the differing type tree alone and
    // not by byte order.
    EXPECT_TRUE(ReadThroughFile(*older, *m_Manager, FileFormat{20, false}));
    Object::DestroyObject(older);
    EXPECT_EQ((std::vector<std::string>{"LudexEngine.dll", "LudexEngine.CoreModule.dll"}), NamesOf(*m_Manager));
    EXPECT_EQ(std::vector<int32_t>({0, 2}),
        std::vector<int32_t>(m_Manager->GetAssemblyTypes().begin(), m_Manager->GetAssemblyTypes().end()));
    m_Manager->AwakeFromLoad(0);
    EXPECT_NE(nullptr, Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine", "Transform"));
}

TEST_F(MonoManagerTest, DamagedRecordsAreReadSafely)
{
    MonoManager* stored = Filled();
    dynamic_array<uint8_t> good(kMemTempAlloc);
    WriteObjectToVector(*stored, good);
    Object::DestroyObject(stored);
    std::vector<std::vector<uint8_t>> inputs;
    // Takes every length from 0 up to one byte short of the whole, so the data ends once inside
    // each field, count and padding.
    for (size_t cut = 0; cut < good.size(); ++cut)
        inputs.emplace_back(good.begin(), good.begin() + cut);
    // Puts four extreme values in turn at each position. In the top byte of the name count, for
    // example, 0x7F turns 2 into 0x7F000002 and 0xFF makes it negative. With 60 bytes this adds
    // 240 inputs to the 60 cut ones.
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t value : {uint8_t(0x80), uint8_t(0xFF), uint8_t(0x7F), uint8_t(0)})
        {
            std::vector<uint8_t> mutated(good.begin(), good.end());
            mutated[i] = value;
            inputs.push_back(mutated);
        }
    LogCapture log;
    for (const std::vector<uint8_t>& input : inputs)
    {
        // A new manager for each input, so nothing read from one damaged record can carry over
        // into the next.
        m_Manager = NewNative<MonoManager>();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(input.begin(), input.end());
        ReadObjectFromVector(m_Manager, bytes);
        m_Manager->AwakeFromLoad(0);
        // Bounds the table whatever count the bytes claim; the good record has 2 assemblies.
        EXPECT_LE(m_Manager->GetAssemblyCount(), 64);
        // The result is ignored, because damage may have changed the name or the flag it depends
        // on. The call just has to return with such a list loaded.
        Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine", "Transform");
        Object::DestroyObject(m_Manager);
        m_Manager = nullptr;
    }
}
