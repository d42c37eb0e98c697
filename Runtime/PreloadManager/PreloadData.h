// The list of assets a scene loads before its own objects: the object at local ID 1 of a scene's
// shared-assets file (and of the global managers' assets file).
#pragma once

#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/ConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadData : public NamedObject
{
    LUDEX_DECLARE_OBJECT(PreloadData, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode);
    ~PreloadData() override;

    bool ShouldIgnoreInGarbageDependencyTracking() const override { return true; }

    // Appends the instance IDs of the preload list, in stored order.
    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;

    dynamic_array<PPtr<Object>>& GetAssets() { return m_Assets; }
    const dynamic_array<PPtr<Object>>& GetAssets() const { return m_Assets; }
    std::vector<ConstantString>& GetDependencies() { return m_Dependencies; }
    const std::vector<ConstantString>& GetDependencies() const { return m_Dependencies; }
    bool GetExplicitDataLayout() const { return m_ExplicitDataLayout; }
    void SetExplicitDataLayout(bool value) { m_ExplicitDataLayout = value; }

private:
    dynamic_array<PPtr<Object>> m_Assets;
    std::vector<ConstantString> m_Dependencies;
    bool m_ExplicitDataLayout;
};
