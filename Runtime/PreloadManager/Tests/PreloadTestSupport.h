// Test support for loading: objects that record when they are read and woken, files of them
// written at test time, a clock the test drives, and test operations.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Testing/LogCapture.h"

// What happened, in order, across threads.
class EventLog
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    // Events starting with the prefix, prefix removed.
    std::vector<std::string> With(const std::string& prefix) const;
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.clear();
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

// The loading clock in whole milliseconds, advanced only by the test (1 tick = 1 microsecond).
struct TestPreloadClock
{
    static inline std::atomic<uint64_t> ticks{0};
    static void Install();
    static void Uninstall();
    static void AdvanceMs(uint64_t ms) { ticks.fetch_add(ms * 1000); }
};

// A plain asset: "awake:<value>" when woken; waking costs the clock s_AwakeCostMs.
class PreloadNode : public Object
{
    LUDEX_DECLARE_OBJECT(PreloadNode, Object)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    PreloadNode(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeFromLoad(int32_t mode) override;
    int32_t m_Value = 0;

    static inline EventLog* s_Log = nullptr;
    static inline uint64_t s_AwakeCostMs = 0;
    // While set, each read records the operation's progress as "read-progress:<p>".
    static inline std::atomic<AsyncOperation*> s_ObservedOperation{nullptr};
};

// A sprite subclass: qualifies for time-sliced awake. "awake:<name>" when woken.
class PreloadSprite : public Sprite
{
    LUDEX_DECLARE_OBJECT(PreloadSprite, Sprite)
public:
    PreloadSprite(MemLabelId label, ObjectCreationMode mode) : Sprite(label, mode) {}
    void AwakeFromLoad(int32_t mode) override;
};

// Operation whose every step is logged as "<step>:<name>" and whose behaviour the test sets.
class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(const char* name, EventLog& log) : PreloadManagerOperation(kMemTest), m_Name(name), m_Log(log) {}

    void Perform() override
    {
        m_Log.Add("perform:" + m_Name);
        TestPreloadClock::AdvanceMs(performCostMs);
    }
    bool IntegrateTimeSliced(int32_t) override
    {
        if (GetState() == kPerformed)
            TestPreloadClock::AdvanceMs(sliceCostMs);
        return true;
    }
    void IntegrateMainThread() override
    {
        m_Log.Add("integrate:" + m_Name);
        TestPreloadClock::AdvanceMs(integrateCostMs);
    }
    bool GetAllowSceneActivation() override { return allowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { allowActivation.store(allow); }
    bool MustCompleteNextFrame() override { return mustCompleteNextFrame; }
    void ReportTimings(double performMs, double integrateMs, double timeSlicedMs, double totalMs) override
    {
        timings = {performMs, integrateMs, timeSlicedMs, totalMs};
    }

    std::atomic<bool> allowActivation{true};
    bool mustCompleteNextFrame = false;
    uint64_t integrateCostMs = 0;
    uint64_t performCostMs = 0;
    uint64_t sliceCostMs = 0;
    std::vector<double> timings;

private:
    std::string m_Name;
    EventLog& m_Log;
};

// A persistent manager over a fresh folder, the test clock, and a fresh preload manager; the
// operations made through Make are released at the end.
class PreloadTest : public ReadManagerTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes nodes (local IDs 1.., values given) and sprites (local IDs 100.., names given).
    std::string WriteFile(const std::string& name, const std::vector<int32_t>& nodeValues,
        const std::vector<std::string>& spriteNames);

    TestOperation* Make(const char* name, int32_t priority = 0);
    // Runs frames until the predicate holds (bounded); false on time-out.
    template<typename Predicate>
    bool FramesUntil(Predicate predicate)
    {
        for (int i = 0; i < 5000; ++i)
        {
            if (predicate())
                return true;
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(0.001);
        }
        return predicate();
    }

    EventLog log;
    PathNamePersistentManager* pm = nullptr;
    std::vector<AsyncOperation*> m_Operations;
    PersistentManager* m_PreviousPersistentManager = nullptr;
    LogCapture m_Console;
};
