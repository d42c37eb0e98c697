// Destroying many objects at once: the calling (main) thread takes each object out of the
// instance-ID map, and the "BatchDeleteObjects" thread runs the destructors and frees the memory.
// Without the service started, the objects are destroyed on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>

class Object;

struct BatchDelete
{
    static constexpr uint32_t kMaxBatchSize = 256;

    uint32_t capacity = 0;
    uint32_t length = 0;
    Object* objects[kMaxBatchSize] = {};
};

void StartBatchDelete();
// Lets the thread finish every batch handed over, then stops it.
void StopBatchDelete();
bool IsBatchDeleteRunning();

// A batch for up to min(count, 256) objects; fill objects[0..capacity) and set length.
BatchDelete BeginBatchDelete(uint32_t count);
// Takes the batch's objects out of the instance-ID map and hands them to the thread.
void EndBatchDelete(BatchDelete& batch);
// Destroys the objects of the IDs in batches of up to 256; IDs not loaded are skipped.
void BatchDeleteObjects(const int32_t* instanceIDs, size_t count);

// Called on the deleting thread with the object count of each record it reads (tests, tools).
typedef void (*BatchDeleteRecordObserver)(uint32_t count);
void SetBatchDeleteRecordObserver(BatchDeleteRecordObserver observer);
