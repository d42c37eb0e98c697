// The global manager that registers the project's shaders by name (stored in the global managers
// file), and the fixed alias table of old shader names and the names that replaced them.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;

// The current name for an old shader name (exact, case-sensitive), or null when it has none.
const char* LookupShaderAlias(const char* name);

// Shaders and their names: the stored shader-to-name map and the name-to-shader map derived from it.
struct NameToObjectMap
{
    LUDEX_DECLARE_SERIALIZE(NameToObjectMap)

    // Ordered by instance ID as a signed value.
    struct HandleLess
    {
        bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const
        {
            return a.GetInstanceID() < b.GetInstanceID();
        }
    };
    typedef std::map<PPtr<Shader>, core::string, HandleLess,
        stl_allocator<std::pair<const PPtr<Shader>, core::string>, kMemShaderId>>
        ObjectToName;
    typedef std::multimap<core::string, PPtr<Shader>, std::less<core::string>,
        stl_allocator<std::pair<const core::string, PPtr<Shader>>, kMemShaderId>>
        NameToObject;

    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;

    // Refills the name map from the shader map, walking it in instance-ID order.
    void RebuildNameToObject();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ScriptMapper : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(ScriptMapper, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);

    // The shader registered under the name (an old name's replacement tried next): the last one
    // that is not hidden and unsaved, else the first; null when the registry has none. Before the
    // global managers are loaded there is no registry: the loaded shaders of the name are searched
    // the same way.
    static Shader* FindShader(const char* name);
    // The registry's own answer, null when it has none.
    Shader* FindShaderInRegistry(const char* name) const;

    // For the writers of the global managers file: registers the shader under its name.
    void AddShaderForWriting(Shader* shader, const char* name);

    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

private:
    bool m_PreloadShaders = false;
    NameToObjectMap m_Shaders;
};

// The manager in the manager context, null before the global managers are loaded.
ScriptMapper* GetScriptMapperPtr();

// Finds a shader by name for a shader under construction: in the list only when resolveFromList,
// else through the ScriptMapper, adding what is found to the list once.
Shader* FindReferencedShader(const char* name, dynamic_array<int32_t>& referenced, bool resolveFromList);
