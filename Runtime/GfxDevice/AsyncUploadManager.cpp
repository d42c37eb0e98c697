#include "Runtime/GfxDevice/AsyncUploadManager.h"

AsyncUploadManager::AsyncUploadManager()
    : m_PendingUpload(nullptr)
    , m_PendingUploadUserData(nullptr)
    , m_TicketComplete(nullptr)
    , m_TicketCompleteUserData(nullptr)
{
}

AsyncUploadTicket AsyncUploadManager::GetPendingUploadTicket(Object& object) const
{
    if (PendingUploadFunction f = m_PendingUpload.load(std::memory_order_acquire))
        return f(object, m_PendingUploadUserData.load(std::memory_order_acquire));
    return AsyncUploadTicket();
}

bool AsyncUploadManager::IsTicketComplete(const AsyncUploadTicket& ticket) const
{
    if (TicketCompleteFunction f = m_TicketComplete.load(std::memory_order_acquire))
        return f(ticket, m_TicketCompleteUserData.load(std::memory_order_acquire));
    return true;
}

void AsyncUploadManager::SetPendingUploadFunction(PendingUploadFunction function, void* userData)
{
    m_PendingUploadUserData.store(userData, std::memory_order_release);
    m_PendingUpload.store(function, std::memory_order_release);
}

void AsyncUploadManager::SetTicketCompleteFunction(TicketCompleteFunction function, void* userData)
{
    m_TicketCompleteUserData.store(userData, std::memory_order_release);
    m_TicketComplete.store(function, std::memory_order_release);
}

AsyncUploadManager& GetAsyncUploadManager()
{
    static AsyncUploadManager manager;
    return manager;
}
