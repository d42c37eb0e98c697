// The project's record of connected services, a global manager: the analytics endpoints and test
// switches, and one sub-record per service with its enable switch and options.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

// Declared early because a sub-record points to its owner, while the owner holds sub-records by
// value and needs their full types.
class LudexConnectSettings;

// The part shared by the service records: the enable switch and a pointer back to the manager. The
// manager sets owners, resets and announces its end through the virtual methods here. Transfer is
// a template and cannot be virtual, so it is called on the concrete types, and each of them has to
// transfer m_Enabled itself.
class BaseConnectSettings
{
public:
    BaseConnectSettings() = default;
    virtual ~BaseConnectSettings() = default;
    BaseConnectSettings(const BaseConnectSettings&) = delete;
    BaseConnectSettings& operator=(const BaseConnectSettings&) = delete;

    // The manager calls this from its constructor while m_SettingsList is still being filled, so
    // an override cannot count on later records being listed.
    virtual void SetOwner(LudexConnectSettings* owner) { m_Owner = owner; }
    // Leaves m_Enabled alone, so a subclass has to put it back along with its own fields.
    virtual void Reset() {}
    virtual void OnOwnerDestroy() {}
    // All three setters end with m_Enabled equal to the argument; as separate virtuals they let a
    // subclass treat one route differently. This one and SetEnabledDirect write only on a change,
    // so true over true stores nothing.
    virtual void SetEnabled(bool enabled)
    {
        if (m_Enabled != enabled)
            m_Enabled = enabled;
    }
    virtual void SetEnabledDirect(bool enabled)
    {
        if (m_Enabled != enabled)
            m_Enabled = enabled;
    }
    virtual void StoreEnabled(bool enabled) { m_Enabled = enabled; }

    LudexConnectSettings* GetOwner() const { return m_Owner; }

    // Not owned; null until SetOwner is called.
    LudexConnectSettings* m_Owner = nullptr;
    bool m_Enabled = false;
};

class CrashReportingSettings : public BaseConnectSettings
{
public:
    LUDEX_DECLARE_SERIALIZE(CrashReportingSettings)
    void Reset() override
    {
        // m_EventUrl is not touched, so the record keeps its URL through a reset.
        m_Enabled = false;
        m_LogBufferSize = 10;
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_EventUrl, "m_EventUrl");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_LogBufferSize, "m_LogBufferSize");
        transfer.Align();
    }

    core::string m_EventUrl;
    // The same default stands in Reset; change the two together.
    uint32_t m_LogBufferSize = 10;
};

class LudexPurchasingSettings : public BaseConnectSettings
{
public:
    LUDEX_DECLARE_SERIALIZE(LudexPurchasingSettings)
    void Reset() override
    {
        m_Enabled = false;
        m_TestMode = false;
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
    }

    bool m_TestMode = false;
};

class LudexAnalyticsSettings : public BaseConnectSettings
{
public:
    LUDEX_DECLARE_SERIALIZE(LudexAnalyticsSettings)
    void Reset() override
    {
        m_Enabled = false;
        m_TestMode = false;
        // On by default, unlike the two switches above: a reset record is disabled but still
        // marked to initialize on startup.
        m_InitializeOnStartup = true;
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        // The three bools go back to back and are padded once, after the last.
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Align();
    }

    bool m_TestMode = false;
    bool m_InitializeOnStartup = true;
};

class LudexAdsSettings : public BaseConnectSettings
{
public:
    LUDEX_DECLARE_SERIALIZE(LudexAdsSettings)
    void Reset() override
    {
        m_Enabled = false;
        m_InitializeOnStartup = true;
        m_TestMode = false;
        // The game id is cleared here, whereas the crash reporting record keeps its URL.
        m_GameId.clear();
    }
    // This override and the next only forward to the base, so the ads record switches like the
    // others.
    void SetEnabled(bool enabled) override { BaseConnectSettings::SetEnabled(enabled); }
    void SetEnabledDirect(bool enabled) override { BaseConnectSettings::SetEnabledDirect(enabled); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        // Comes before m_TestMode, the reverse of LudexAnalyticsSettings; reordering the calls
        // would change the serialized layout.
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_GameId, "m_GameId");
    }

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId;
};

class PerformanceReportingSettings : public BaseConnectSettings
{
public:
    LUDEX_DECLARE_SERIALIZE(PerformanceReportingSettings)
    void Reset() override { m_Enabled = false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

class LudexConnectSettings : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(LudexConnectSettings, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    LudexConnectSettings(MemLabelId label, ObjectCreationMode mode);
    ~LudexConnectSettings() override;

    // Both switches off and init mode 0, then every sub-record's defaults; the URLs are kept.
    void Reset() override;

    // Held by value, so their addresses last as long as the manager and the pointers in
    // m_SettingsList stay valid without owning anything.
    CrashReportingSettings m_CrashReportingSettings;
    LudexPurchasingSettings m_LudexPurchasingSettings;
    LudexAnalyticsSettings m_LudexAnalyticsSettings;
    LudexAdsSettings m_LudexAdsSettings;
    PerformanceReportingSettings m_PerformanceReportingSettings;
    // The sub-records in registration order.
    std::vector<BaseConnectSettings*> m_SettingsList;
    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_EventOldUrl;
    core::string m_EventUrl;
    core::string m_ConfigUrl;
    int32_t m_TestInitMode = 0;

private:
    // Leaves the sub-records alone, so the constructor can call it before the list is filled.
    void ResetOwnFields();
};

// The global manager at index 17, or null when the managers file holds none.
LudexConnectSettings* GetLudexConnectSettingsPtr();
