/*
 * Runs loading tests on a clock that moves only when told to, and records what happens in a shared
 * log. SetUp swaps in a new persistent manager and points PreloadNode's statics at the fixture's
 * log. Tests then write files with WriteFile and queue operations from Make, and the objects
 * loaded log their wake-up and advance the clock. TearDown undoes this in an order that matters,
 * since the statics outlive the fixture they point into.
 */
#include "Runtime/PreloadManager/Tests/PreloadTestSupport.h"

#include <cstdio>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/PreloadManager/PreloadClock.h"
#include "Runtime/PreloadManager/UnloadUnusedAssets.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

LUDEX_IMPLEMENT_CLASS(PreloadNode, Object, 915101, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(PreloadNode)
LUDEX_IMPLEMENT_CLASS(PreloadSprite, Sprite, 915102, "")

template<class TransferFunction>
void PreloadNode::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    // Writing uses this same template, so the check keeps WriteFile from adding progress events.
    // The pointer is loaded once, so the test and the use see the same operation even if another
    // thread clears it.
    if constexpr (TransferFunction::kIsReading)
        if (AsyncOperation* observed = s_ObservedOperation.load())
            if (s_Log)
                s_Log->Add("read-progress:" + std::to_string(observed->GetProgress()));
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(PreloadNode)

void PreloadNode::AwakeFromLoad(int32_t)
{
    if (s_Log)
        s_Log->Add("awake:" + std::to_string(m_Value));
    // Waking takes simulated time only: a cost of 3 adds 3000 ticks, with no real wait.
    TestPreloadClock::AdvanceMs(s_AwakeCostMs);
}

void PreloadSprite::AwakeFromLoad(int32_t)
{
    // Sprites share the node's log and cost, so one setting governs both types and their events
    // stay in one order.
    if (PreloadNode::s_Log)
        PreloadNode::s_Log->Add(std::string("awake:") + GetName());
    TestPreloadClock::AdvanceMs(PreloadNode::s_AwakeCostMs);
}

std::vector<std::string> EventLog::With(const std::string& prefix) const
{
    std::vector<std::string> out;
    // Events() returns a copy, so the lock is not held while filtering and later additions are not
    // seen.
    for (const std::string& e : Events())
        if (e.compare(0, prefix.size(), prefix) == 0)
            out.push_back(e.substr(prefix.size()));
    return out;
}

namespace
{
    uint64_t ReadTestTicks(void*)
    {
        return TestPreloadClock::ticks.load();
    }
}

void TestPreloadClock::Install()
{
    ticks.store(0);
    SetPreloadClock(&ReadTestTicks, nullptr, 1000.0);
}

void TestPreloadClock::Uninstall()
{
    SetPreloadClock(nullptr, nullptr, 0.0);
}

void PreloadTest::SetUp()
{
    ObjectModelTests::EnsureObjectModelStarted();
    ReadManagerTest::SetUp();
    m_PreviousPersistentManager = GetPersistentManagerPtr();
    SetPersistentManager(nullptr);
    InitPersistentManager();
    pm = static_cast<PathNamePersistentManager*>(GetPersistentManagerPtr());
    TestPreloadClock::Install();
    PreloadNode::s_Log = &log;
    PreloadNode::s_AwakeCostMs = 0;
    DestroyPreloadManager();
}

void PreloadTest::TearDown()
{
    // Goes first, while the log, clock and operations it may still use exist; errors it logs are
    // counted by the check below.
    DestroyPreloadManager();
    EXPECT_EQ(0u, m_Console.CountOfType(LogType_Error))
        << (m_Console.Messages().empty() ? "" : m_Console.Messages()[0]);
    for (AsyncOperation* operation : m_Operations)
        operation->Release();
    m_Operations.clear();
    PreloadNode::s_Log = nullptr;
    PreloadNode::s_ObservedOperation.store(nullptr);
    GetAsyncUploadManager().SetPendingUploadFunction(nullptr, nullptr);
    GetAsyncUploadManager().SetTicketCompleteFunction(nullptr, nullptr);
    SetUnloadUnusedAssetsFunction(nullptr);
    TestPreloadClock::Uninstall();
    for (const ClassDescriptor* type : {TypeOf<PreloadNode>(), TypeOf<PreloadSprite>()})
    {
        // Matches are collected before destruction begins, and this test's persistent manager is
        // still in place.
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(type, objects);
        for (Object* o : objects)
            Object::DestroyObject(o);
    }
    CleanupPersistentManager();
    SetPersistentManager(m_PreviousPersistentManager);
    ReadManagerTest::TearDown();
}

std::string PreloadTest::WriteFile(const std::string& name, const std::vector<int32_t>& nodeValues,
    const std::vector<std::string>& spriteNames)
{
    SerializedFileWriter writer;
    int64_t localID = 1;
    for (int32_t value : nodeValues)
    {
        PreloadNode* node = static_cast<PreloadNode*>(
            Object::Produce(TypeOf<PreloadNode>(), TypeOf<PreloadNode>(), 0, kMemBaseObject, kCreateObjectDefault));
        node->m_Value = value;
        writer.AddObject(*node, localID++);
        Object::DestroyObject(node);
    }
    // Nodes {7, 8} and one sprite get IDs 1, 2 and 100. With sprites present, pass at most 99
    // nodes, as the hundredth would also take ID 100.
    localID = 100;
    for (const std::string& spriteName : spriteNames)
    {
        PreloadSprite* sprite = static_cast<PreloadSprite*>(
            Object::Produce(TypeOf<PreloadSprite>(), TypeOf<PreloadSprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        sprite->SetName(spriteName.c_str());
        writer.AddObject(*sprite, localID++);
        Object::DestroyObject(sprite);
    }
    std::string path = Path(name);
    // A failed write marks the test failed, but the path is still returned.
    EXPECT_TRUE(writer.WriteToFile(path.c_str()));
    return path;
}

TestOperation* PreloadTest::Make(const char* name, int32_t priority)
{
    TestOperation* operation = LUDEX_NEW(TestOperation, kMemTest)(name, log);
    operation->SetPriority(priority);
    // TearDown calls Release once per entry, so tests must not give up this reference themselves.
    m_Operations.push_back(operation);
    return operation;
}
