/*
 * Builds, resets and serializes the connect settings manager, and registers the LudexConnect
 * module. The constructor lists the addresses of the member sub-records in m_SettingsList and
 * makes itself their owner; Reset and the destructor then reach them through that list. Transfer
 * names each sub-record instead, so a new one has to be added in both places. The module's
 * callbacks do no more than set and clear a loaded flag.
 */
#include "Modules/Analytics/LudexConnectSettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(LudexConnectSettings, GlobalGameManager, 310, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(LudexConnectSettings)

LudexConnectSettings::LudexConnectSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    ResetOwnFields();
    // The order of this array becomes the order of m_SettingsList, and so of the resets and the
    // destroy calls.
    BaseConnectSettings* records[] = {&m_CrashReportingSettings, &m_LudexPurchasingSettings, &m_LudexAnalyticsSettings,
        &m_LudexAdsSettings, &m_PerformanceReportingSettings};
    for (BaseConnectSettings* record : records)
    {
        m_SettingsList.push_back(record);
        record->SetOwner(this);
    }
}

LudexConnectSettings::~LudexConnectSettings()
{
    // The destructor body runs before the members are destroyed, so each listed record is still
    // alive here.
    for (BaseConnectSettings* record : m_SettingsList)
        record->OnOwnerDestroy();
}

void LudexConnectSettings::ResetOwnFields()
{
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
}

void LudexConnectSettings::Reset()
{
    GlobalGameManager::Reset();
    ResetOwnFields();
    for (BaseConnectSettings* record : m_SettingsList)
        record->Reset();
}

template<class TransferFunction>
void LudexConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // A remap pass deals with object references, and the fields below hold only flags, numbers,
    // strings and sub-records made of these.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    // Pads after the two bools, so the string that follows starts aligned.
    transfer.Align();
    transfer.Transfer(m_EventOldUrl, "m_EventOldUrl");
    transfer.Transfer(m_EventUrl, "m_EventUrl");
    transfer.Transfer(m_ConfigUrl, "m_ConfigUrl");
    transfer.Transfer(m_TestInitMode, "m_TestInitMode");
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_LudexPurchasingSettings, "LudexPurchasingSettings");
    transfer.Transfer(m_LudexAnalyticsSettings, "LudexAnalyticsSettings");
    transfer.Transfer(m_LudexAdsSettings, "LudexAdsSettings");
    transfer.Transfer(m_PerformanceReportingSettings, "PerformanceReportingSettings");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(LudexConnectSettings)

LudexConnectSettings* GetLudexConnectSettingsPtr()
{
    // The cast checks no type: it relies on this slot holding a LudexConnectSettings. Null stays
    // null.
    return static_cast<LudexConnectSettings*>(GetManagerFromContext(kLudexConnectSettings));
}

namespace
{
    bool s_LudexConnectModuleLoaded = false;

    // The record registers through its own type registration.
    const void* const kLudexConnectClassList[] = {nullptr};

    void LudexConnectModuleStatic() {}
    void LudexConnectModuleInitialize()
    {
        s_LudexConnectModuleLoaded = true;
    }
    void LudexConnectModuleCleanup()
    {
        s_LudexConnectModuleLoaded = false;
    }

    void RegisterModule_LudexConnect(ModuleRegistry& registry)
    {
        registry.classLists.push_back(kLudexConnectClassList);
        registry.staticCallbacks.Register(&LudexConnectModuleStatic);
        registry.initializeCallbacks.Register(&LudexConnectModuleInitialize);
        registry.cleanupCallbacks.Register(&LudexConnectModuleCleanup);
    }
    StaticModuleRegistration s_LudexConnectModuleRegistration("LudexConnect", &RegisterModule_LudexConnect);
}
