/*
 * Interns shader tag names as int32 ids in one process-wide map that ignores case. NameToID finds
 * a name or registers it under the next id, and IDToName searches the same map by id.
 * StaticInitialize creates the map and registers the built-in names in a fixed order, which
 * settles their ids. A reader-writer spin lock guards lookups and insertions, but StaticInitialize
 * and StaticCleanup change the map pointer outside it, so neither may overlap other calls.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderTags
{
    int32_t kInvalidID = 0;
    int32_t kLightModeID = 0;
    int32_t kShadowCasterID = 0;
    int32_t kShadowCollectorID = 0;
    int32_t kVertexID = 0;
    int32_t kVertexLMID = 0;
    int32_t kVertexLMRGBMID = 0;
    int32_t kTrueID = 0;
    int32_t kQueueID = 0;
    int32_t kRequireOptionsID = 0;
    int32_t kForceNoShadowCastingID = 0;
    int32_t kIgnoreProjectorID = 0;
    int32_t kShadowSupportID = 0;
    int32_t kPassFlagsID = 0;
    int32_t kRenderTypeID = 0;
    int32_t kDisableBatchingID = 0;
    int32_t kLodFadingID = 0;
    int32_t kRenderPipelineID = 0;
    int32_t kLightModeValueIDs[kLightModeCount];
}

namespace
{
    struct CaseInsensitiveLess
    {
        bool operator()(const char* a, const char* b) const { return StrICmp(a, b) < 0; }
    };
    // The keys are bare pointers to heap copies that the registry owns. The text must stay alive
    // and unchanged while its entry exists, because comparisons read through the pointer.
    typedef std::map<const char*, int32_t, CaseInsensitiveLess,
        stl_allocator<std::pair<const char* const, int32_t>, kMemShaderId>>
        TagMap;

    TagMap* s_Tags = nullptr;
    ReadWriteSpinLock s_TagLock;

    // Indexed like kLightModeValueIDs, so the order matters; the case of the spelling does not.
    const char* const kLightModeNames[ShaderTags::kLightModeCount] = {"ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM",
        "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",
        "META", "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT"};
}

int32_t ShaderTags::NameToID(const core::string& name)
{
    if (name.empty() || s_Tags == nullptr)
        return 0;
    {
        ReadWriteSpinLock::AutoReadLock lock(s_TagLock);
        TagMap::const_iterator it = s_Tags->find(name.c_str());
        if (it != s_Tags->end())
            return it->second;
    }
    const size_t length = name.size() + 1;
    char* copy = static_cast<char*>(LUDEX_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name.c_str(), length);
    ReadWriteSpinLock::AutoWriteLock lock(s_TagLock);
    // The size serves as the next id because entries are never removed singly. If another thread
    // registered the name between the two locks, insert keeps that entry, the copy is freed and
    // the earlier id is returned.
    const int32_t id = static_cast<int32_t>(s_Tags->size());
    std::pair<TagMap::iterator, bool> inserted = s_Tags->insert(TagMap::value_type(copy, id));
    if (!inserted.second)
        LUDEX_FREE(kMemShader, copy);
    return inserted.first->second;
}

core::string ShaderTags::IDToName(int32_t id)
{
    if (id == 0)
        return core::string();
    if (s_Tags != nullptr)
    {
        ReadWriteSpinLock::AutoReadLock lock(s_TagLock);
        for (const TagMap::value_type& entry : *s_Tags)
        {
            if (entry.second == id)
                return core::string(entry.first);
        }
    }
    return core::string("<unknown tag>");
}

void ShaderTags::StaticInitialize()
{
    if (s_Tags != nullptr)
        return;
    s_Tags = LUDEX_NEW(TagMap, kMemShader)();
    // The invalid name goes in directly: NameToID answers 0 for the empty name only.
    char* invalid = static_cast<char*>(LUDEX_MALLOC_ALIGNED(kMemShader, sizeof("<invalid>"), 16));
    std::memcpy(invalid, "<invalid>", sizeof("<invalid>"));
    s_Tags->insert(TagMap::value_type(invalid, 0));
    kInvalidID = 0;
    // The map already holds one entry, so this name gets id 1, the next 2, and so on up to
    // RenderPipeline with 17.
    kLightModeID = NameToID("LIGHTMODE");
    kShadowCasterID = NameToID("SHADOWCASTER");
    kShadowCollectorID = NameToID("SHADOWCOLLECTOR");
    kVertexID = NameToID("Vertex");
    kVertexLMID = NameToID("VertexLM");
    kVertexLMRGBMID = NameToID("VertexLMRGBM");
    kTrueID = NameToID("true");
    kQueueID = NameToID("QUEUE");
    kRequireOptionsID = NameToID("REQUIREOPTIONS");
    kForceNoShadowCastingID = NameToID("FORCENOSHADOWCASTING");
    kIgnoreProjectorID = NameToID("IGNOREPROJECTOR");
    kShadowSupportID = NameToID("SHADOWSUPPORT");
    kPassFlagsID = NameToID("PASSFLAGS");
    kRenderTypeID = NameToID("RenderType");
    kDisableBatchingID = NameToID("DisableBatching");
    kLodFadingID = NameToID("LodFading");
    kRenderPipelineID = NameToID("RenderPipeline");
    // Names registered above keep their ids: VERTEX yields 4, the id of Vertex, while ALWAYS is
    // new and gets 18.
    for (int i = 0; i < kLightModeCount; ++i)
        kLightModeValueIDs[i] = NameToID(kLightModeNames[i]);
}

void ShaderTags::StaticCleanup()
{
    if (s_Tags == nullptr)
        return;
    // The map frees only its nodes, so the key texts are released here; destroying the map
    // afterwards compares no keys.
    for (TagMap::value_type& entry : *s_Tags)
        LUDEX_FREE(kMemShader, const_cast<char*>(entry.first));
    LUDEX_DELETE(s_Tags, kMemShader);
    s_Tags = nullptr;
}
