/*
 * Keeps the registered settings and the scheduled notifications in one shared in-memory store.
 * Registering replaces the types and categories and counts the call, while scheduling only
 * appends, so equal identifiers can coexist until they are cancelled.
 */
#include "Platform/UIKit/LocalNotifications.h"

namespace plat
{
    LocalNotificationCenter& LocalNotificationCenter::Shared()
    {
        static LocalNotificationCenter center;
        return center;
    }

    void LocalNotificationCenter::RegisterSettings(uint32_t types, const UserNotificationCategory& category)
    {
        m_Types = types;
        ++m_Registrations;
        m_Categories.clear_dealloc();
        m_Categories.push_back(category);
    }

    void LocalNotificationCenter::Schedule(const LocalNotification& notification)
    {
        m_Scheduled.push_back(notification);
    }

    void LocalNotificationCenter::CancelWithIdentifier(int32_t identifier)
    {
        // Compacts in place, keeping the order: cancelling 7 in 7, 3, 7, 5 leaves 3, 5 with kept
        // at 2. Entries without an identifier stay, even when 0 is cancelled.
        size_t kept = 0;
        for (size_t i = 0; i < m_Scheduled.size(); ++i)
            if (!(m_Scheduled[i].hasIdentifier && m_Scheduled[i].identifier == identifier))
            {
                if (kept != i)
                    m_Scheduled[kept] = m_Scheduled[i];
                ++kept;
            }
        m_Scheduled.resize_initialized(kept);
    }

    void LocalNotificationCenter::Reset()
    {
        m_Types = 0;
        m_Registrations = 0;
        m_Categories.clear_dealloc();
        m_Scheduled.clear_dealloc();
    }
}
