/*
 * Keeps callbacks packed in registration order and lets them leave while the array is being
 * invoked. Outside an invocation a removal closes the gap at once. During one it only blanks the
 * entry, which the invoking loop skips, and EndInvoke of the outermost pass closes the gaps. None
 * of this takes a lock.
 */
#include "Runtime/Core/Callbacks/CallbackArray.h"

#include "Runtime/Logging/LogAssert.h"

// The caller lowers m_Count first, so m_Count is the index of the last old entry. Removing index 1
// of 4 runs with m_Count 3: slots 2 and 3 move to 1 and 2, and slot 3 is cleared. Without the
// decrement a full array would be read past its end.
void CallbackArrayBase::RemoveAt(uint32_t index)
{
    for (uint32_t i = index; i < m_Count; ++i)
        m_Entries[i] = m_Entries[i + 1];
    m_Entries[m_Count] = Entry();
}

void CallbackArrayBase::CompactAfterInvoke()
{
    if (!m_NeedsCompaction)
        return;
    for (uint32_t i = 0; i < m_Count;)
    {
        if (m_Entries[i].function == nullptr)
        {
            // The index stays put, because the next entry has just moved into this slot and may be
            // a hole too.
            --m_Count;
            RemoveAt(i);
        }
        else
        {
            ++i;
        }
    }
    m_NeedsCompaction = false;
}

bool CallbackArrayBase::RegisterEntry(void* function, void* functionWithUserData, void* userData)
{
    // Holes still count here, so a full array refuses entries until the pass that made the holes
    // has ended.
    if (m_Count >= kMaxCallback)
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Core/Callbacks/CallbackArray", __LINE__,
            "Callback registration failed. Increase kMaxCallback.");
        return false;
    }
    Entry& e = m_Entries[m_Count];
    if (function != nullptr)
    {
        e.function = function;
        e.hasUserData = false;
    }
    else
    {
        e.function = functionWithUserData;
        e.hasUserData = true;
    }
    // Also stored for a plain function, which never receives it, because UnregisterEntry compares
    // it.
    e.userData = userData;
    ++m_Count;
    return true;
}

void CallbackArrayBase::UnregisterEntry(void* function, void* userData)
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        Entry& e = m_Entries[i];
        if (e.function != function || e.userData != userData)
            continue;
        e = Entry();
        // Shifting now would make the running loop skip an entry: if entry 0 removed itself, entry
        // 1 would move to 0 while the loop went on to 1.
        if (m_CurrentlyInvoking == this)
        {
            m_NeedsCompaction = true;
            return;
        }
        --m_Count;
        RemoveAt(i);
        return;
    }
}

bool CallbackArrayBase::BeginInvoke()
{
    // A callback that invokes its own array again leaves the holes to the outer pass, whose
    // indices would otherwise shift under it.
    if (m_CurrentlyInvoking == this)
        return false;
    m_CurrentlyInvoking = this;
    return true;
}

void CallbackArrayBase::EndInvoke(bool outermost)
{
    if (!outermost)
        return;
    CompactAfterInvoke();
    m_CurrentlyInvoking = nullptr;
}
