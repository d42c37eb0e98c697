#include "Runtime/Camera/LightManager.h"

#include <algorithm>

LightManager::LightManager() : m_Lights(kMemRenderer) {}

void LightManager::AddLight(SharedLightData* light, uint64_t sceneMask)
{
    RemoveLight(light);
    m_Lights.insert(m_Lights.begin(), Entry{light, sceneMask});
}

void LightManager::RemoveLight(SharedLightData* light)
{
    auto it = std::find_if(m_Lights.begin(), m_Lights.end(), [light](const Entry& e) { return e.light == light; });
    if (it != m_Lights.end())
        m_Lights.erase(it);
}

LightManager& GetLightManager()
{
    static LightManager manager;
    return manager;
}
