// Calls a function for an object at a later time or frame. Each record names its target by
// instance ID, so a target destroyed in the meantime drops its record.
#pragma once

#include <map>

#include "Runtime/BaseClasses/GameManager.h"

class DelayedCallManager : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(DelayedCallManager, GlobalGameManager)
public:
    // Answers true to ask for the cleanup of a one-shot record.
    typedef bool (*Callback)(Object* object, void* userData);
    typedef void (*CleanupFunction)(void* userData);
    typedef bool (*Predicate)(void* userData, void* predicateData);

    enum Mode
    {
        kRunFixedFrameRate = 1,
        kRunDynamicFrameRate = 2,
        kRunStartupFrame = 4,
        kWaitForNextFrame = 8,
        kAfterLoadingCompleted = 16,
        kEndOfFrame = 32,
        kRunOnClearAll = 64,
    };

    struct DelayedCallRecord
    {
        double time;
        int32_t frame;
        float repeatRate;
        bool repeat;
        void* userData;
        Callback callback;
        CleanupFunction cleanup;
        int32_t instanceID;
        int32_t mode;
        int32_t timeStamp;
    };

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    // Frees every record without calling callbacks or cleanups.
    ~DelayedCallManager() override;

    void WillDestroy() override;

    void CallDelayed(Callback callback, int32_t instanceID, void* userData, CleanupFunction cleanup, int32_t mode,
        float delaySeconds, float repeatRate);
    void CancelCallDelayed(int32_t instanceID, Callback callback, Predicate predicate, void* predicateData);
    void CancelAllCallDelayed(int32_t instanceID, Callback a, Callback b);
    bool HasDelayedCall(int32_t instanceID, Callback callback, Predicate predicate, void* predicateData) const;
    void ClearAll();
    // One pass: runs the due records whose mode shares a bit with `mask`.
    virtual void Update(int32_t mask);

    size_t GetRecordCount() const { return m_CallObjects.size(); }
    // True while any manager holds a record: the word the player loop tests before its delayed-call
    // steps (a pass over no records does nothing).
    static const bool* GetAnyRecordsWord();

private:
    typedef std::multimap<double, DelayedCallRecord> Container;
    typedef Container::iterator iterator;

    // Removes a record, keeping the running pass's next record valid.
    void Remove(iterator it);
    // Keeps the count of managers with records behind the word after the records changed.
    void NoteRecordsChanged();

    Container m_CallObjects;
    iterator m_NextToRun;
    int32_t m_UpdateCount;
    bool m_CountedWithRecords = false;
};

DelayedCallManager& GetDelayedCallManager();
DelayedCallManager* GetDelayedCallManagerPtr();

// Destroys the object after `delaySeconds` (at once when the manager is cleared first).
void DestroyObjectDelayed(Object* object, float delaySeconds);
