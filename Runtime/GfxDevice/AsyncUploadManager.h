// Asynchronous uploads of object data (texture and mesh data) to the graphics device: the ticket of
// an object's pending upload and whether it has finished. Nothing uploads asynchronously yet, so by
// default no object has a pending upload; the two queries can be replaced (tests drive them).
#pragma once

#include <atomic>
#include <cstdint>

class Object;

struct AsyncUploadTicket
{
    uint64_t words[2] = {0, 0};

    bool IsEmpty() const { return words[0] == 0 && words[1] == 0; }
};

class AsyncUploadManager
{
public:
    typedef AsyncUploadTicket (*PendingUploadFunction)(Object& object, void* userData);
    typedef bool (*TicketCompleteFunction)(const AsyncUploadTicket& ticket, void* userData);

    AsyncUploadManager();

    // The ticket of the object's pending upload; empty when it has none. Called on the loading thread.
    AsyncUploadTicket GetPendingUploadTicket(Object& object) const;
    // Whether the upload of the ticket has finished. Called on the main thread.
    bool IsTicketComplete(const AsyncUploadTicket& ticket) const;
    // Applies the current quality level's upload settings to the graphics device.
    void ApplyQualityUploadSettings() {}

    // Replaces the two queries (null: the defaults). Set while no load is running.
    void SetPendingUploadFunction(PendingUploadFunction function, void* userData);
    void SetTicketCompleteFunction(TicketCompleteFunction function, void* userData);

private:
    std::atomic<PendingUploadFunction> m_PendingUpload;
    std::atomic<void*> m_PendingUploadUserData;
    std::atomic<TicketCompleteFunction> m_TicketComplete;
    std::atomic<void*> m_TicketCompleteUserData;
};

AsyncUploadManager& GetAsyncUploadManager();
