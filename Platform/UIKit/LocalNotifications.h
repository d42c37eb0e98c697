// The platform's local notifications, in process: the categories and notification types an
// application registered, and its scheduled notifications, which tests read back. Nothing is ever
// delivered.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace plat
{
    enum UserNotificationType : uint32_t
    {
        kUserNotificationTypeBadge = 1,
        kUserNotificationTypeSound = 2,
        kUserNotificationTypeAlert = 4,
    };

    struct UserNotificationAction
    {
        core::string identifier;
        core::string title;
        bool foreground = false;
    };

    struct UserNotificationCategory
    {
        core::string identifier;
        dynamic_array<UserNotificationAction> defaultActions{kMemBootstrap};
        dynamic_array<UserNotificationAction> minimalActions{kMemBootstrap};
    };

    struct LocalNotification
    {
        core::string alertBody;
        double fireDelaySeconds = 0;
        int64_t repeatInterval = 0;
        core::string soundName;  // empty: no sound
        core::string category;
        bool hasIdentifier = false;
        int32_t identifier = 0;  // user info "identifier"
    };

    class LocalNotificationCenter
    {
    public:
        LocalNotificationCenter() : m_Categories(kMemBootstrap), m_Scheduled(kMemBootstrap) {}
        static LocalNotificationCenter& Shared();

        // The settings replace the registered types and category set.
        void RegisterSettings(uint32_t types, const UserNotificationCategory& category);
        void Schedule(const LocalNotification& notification);
        void CancelWithIdentifier(int32_t identifier);
        void CancelAll() { m_Scheduled.clear_dealloc(); }

        uint32_t RegisteredTypes() const { return m_Types; }
        int RegistrationCount() const { return m_Registrations; }
        const dynamic_array<UserNotificationCategory>& Categories() const { return m_Categories; }
        const dynamic_array<LocalNotification>& Scheduled() const { return m_Scheduled; }
        void Reset();

    private:
        uint32_t m_Types = 0;
        int m_Registrations = 0;
        dynamic_array<UserNotificationCategory> m_Categories;
        dynamic_array<LocalNotification> m_Scheduled;
    };
}
