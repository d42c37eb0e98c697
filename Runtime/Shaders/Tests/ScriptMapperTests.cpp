// The stored shader registry: its streamed form, the name lookup with aliases and hide flags, and
// the referenced-shader list of a shader under construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    // Starts the object model before producing, so a test can call this first. The caller owns the
    // result; the fixture's factories hand it to m_Objects for destruction.
    template<class T>
    T* ProduceForScriptMapper()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Templated so that a real ScriptMapper and a HandWrittenShaderMap go through the same writer.
    // CompleteWriting has to come before the return, because the cached writer may still hold data
    // that has not reached bytes.
    template<class Writable>
    dynamic_array<uint8_t> WriteScriptMapperBytes(Writable& object, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(flags);
        write.GetCachedWriter().InitWrite(sink);
        object.Transfer(write);
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // The flags must be those the bytes were written with. The streamed form carries no field
    // names, so a reader that expects the map would misread bytes that hold the flag alone.
    void ReadScriptMapperBytes(ScriptMapper& mapper, const dynamic_array<uint8_t>& bytes, uint32_t flags)
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(flags, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        mapper.VirtualTransfer(read);
    }

    // The map's streamed form written by hand: entries in the order given, then the flag.
    struct HandWrittenShaderMap
    {
        // A vector of pairs instead of a map, so that one shader can appear twice in the stored
        // data.
        std::vector<std::pair<PPtr<Shader>, core::string>> entries;
        bool preload = false;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(entries, "m_ObjectToName");
            transfer.Transfer(preload, "m_PreloadShaders");
            // Pads the one-byte flag to four bytes, as in the mapper's own form.
            transfer.Align();
        }
    };

    class ScriptMapperTest : public testing::Test
    {
    protected:
        void TearDown() override
        {
            // The manager slot is cleared before the loop, because the registered mapper is itself
            // in m_Objects and the slot would otherwise point to a destroyed object.
            SetManagerInContext(kScriptMapper, nullptr);
            for (Object* object : m_Objects)
                Object::DestroyObject(object);
        }
        Shader* NewShader(uint32_t hideFlags = 0)
        {
            Shader* shader = ProduceForScriptMapper<Shader>();
            shader->SetHideFlags(hideFlags);
            m_Objects.push_back(shader);
            return shader;
        }
        ScriptMapper* NewMapper()
        {
            ScriptMapper* mapper = ProduceForScriptMapper<ScriptMapper>();
            m_Objects.push_back(mapper);
            return mapper;
        }
        // Everything the factories made, destroyed in TearDown. A test that destroys one of these
        // itself has to take it out of the list.
        std::vector<Object*> m_Objects;
    };
}

TEST_F(ScriptMapperTest, RegistryReadBackFindsNamesAliasesAndPrefersVisibleShaders)
{
    ScriptMapper* written = NewMapper();
    Shader* diffuse = NewShader();
    Shader* skybox = NewShader();
    // Hidden and added ahead of the visible shader of the same name, so being registered first is
    // not enough to win the lookup.
    Shader* hiddenFirst = NewShader(61);
    Shader* visibleSecond = NewShader();
    Shader* bothHiddenA = NewShader(61);
    Shader* bothHiddenB = NewShader(61 | 2);
    // Loaded but not in the registry: the registry's answer stands, and it has none.
    NewShader()->SetName("Unregistered");
    // The names live in the registry only: these shaders are never given a name of their own, so a
    // match must come from the stored entries.
    written->AddShaderForWriting(diffuse, "Legacy Shaders/Diffuse");
    written->AddShaderForWriting(skybox, "Skybox/6 Sided");
    written->AddShaderForWriting(hiddenFirst, "Pair");
    written->AddShaderForWriting(visibleSecond, "Pair");
    written->AddShaderForWriting(bothHiddenA, "Hidden Pair");
    written->AddShaderForWriting(bothHiddenB, "Hidden Pair");
    // The bytes go into a second mapper below, so the lookups test what was stored and not what
    // AddShaderForWriting left in memory.
    const dynamic_array<uint8_t> bytes = WriteScriptMapperBytes(*written, 0);

    ScriptMapper* mapper = NewMapper();
    ReadScriptMapperBytes(*mapper, bytes, 0);
    // Entries are keyed by shader, not by name, so both "Pair" and both "Hidden Pair" entries
    // survive: 2 + 2 + 2 = 6.
    EXPECT_EQ(6u, mapper->GetShaders().m_ObjectToName.size());
    // FindShader is static and reaches the registry through this manager slot, so the slot must be
    // filled before the cases run.
    SetManagerInContext(kScriptMapper, mapper);
    EXPECT_EQ(mapper, GetScriptMapperPtr());

    // "Diffuse" and "RenderFX/Skybox" are not stored names and resolve through aliases. Case
    // matters: "diffuse" finds nothing although "Diffuse" does.
    const struct
    {
        const char* name;
        Shader* expected;
    } cases[] = {
        {"Legacy Shaders/Diffuse", diffuse},
        {"Diffuse", diffuse},
        {"RenderFX/Skybox", skybox},
        {"Pair", visibleSecond},
        // Both hidden and unsaved: the one first in instance-ID order.
        {"Hidden Pair", bothHiddenA->GetInstanceID() < bothHiddenB->GetInstanceID() ? bothHiddenA : bothHiddenB},
        {"diffuse", nullptr},
        {"Nothing/Here", nullptr},
        {"Unregistered", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ScriptMapper::FindShader(c.name)) << c.name;

    // A registered shader that went away is skipped.
    const int32_t goneID = skybox->GetInstanceID();
    Object::DestroyObject(skybox);
    // Without this TearDown would destroy the shader a second time. Only the pointer's value is
    // compared here; the object is not touched.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), static_cast<Object*>(skybox)));
    EXPECT_EQ(nullptr, mapper->FindShaderInRegistry("Skybox/6 Sided"));
    // The lookup passes over the dead entry but does not remove it from the map.
    EXPECT_EQ(1u, mapper->GetShaders().m_ObjectToName.count(PPtr<Shader>::FromInstanceID(goneID)));
}

TEST_F(ScriptMapperTest, StoredMapKeepsTheFirstNameAndHonoursTheTransferOption)
{
    Shader* shader = NewShader();
    HandWrittenShaderMap twice;
    twice.entries = {{PPtr<Shader>(shader), core::string("First")}, {PPtr<Shader>(shader), core::string("Second")}};
    ScriptMapper* mapper = NewMapper();
    ReadScriptMapperBytes(*mapper, WriteScriptMapperBytes(twice, 0), 0);
    ASSERT_EQ(1u, mapper->GetShaders().m_ObjectToName.size());
    EXPECT_EQ(core::string("First"), mapper->GetShaders().m_ObjectToName.begin()->second);
    EXPECT_EQ(shader, mapper->FindShaderInRegistry("First"));
    EXPECT_EQ(nullptr, mapper->FindShaderInRegistry("Second"));

    // With the option set and no preloading only the flag is stored, and reading keeps the map.
    const uint32_t kSkipShaderMap = 0x2000000;
    const dynamic_array<uint8_t> flagOnly = WriteScriptMapperBytes(*mapper, kSkipShaderMap);
    // One byte for the flag and three of padding; a stored map would add at least its entry count.
    ASSERT_EQ(4u, flagOnly.size());
    ReadScriptMapperBytes(*mapper, flagOnly, kSkipShaderMap);
    EXPECT_EQ(shader, mapper->FindShaderInRegistry("First"));
    EXPECT_FALSE(mapper->GetPreloadShaders());

    // A preloading registry stores its map whatever the option says.
    mapper->SetPreloadShaders(true);
    ScriptMapper* copy = NewMapper();
    // The map precedes the flag in the stream, so the stored flag comes too late to tell the
    // reader whether a map is there. The copy's own flag has to be set beforehand.
    copy->SetPreloadShaders(true);
    ReadScriptMapperBytes(*copy, WriteScriptMapperBytes(*mapper, kSkipShaderMap), kSkipShaderMap);
    EXPECT_EQ(shader, copy->FindShaderInRegistry("First"));
    EXPECT_TRUE(copy->GetPreloadShaders());
}

TEST_F(ScriptMapperTest, ReferencedShadersAreListedOnceAndTheListAloneCanAnswer)
{
    ScriptMapper* mapper = NewMapper();
    Shader* diffuse = NewShader();
    mapper->AddShaderForWriting(diffuse, "Legacy Shaders/Diffuse");
    SetManagerInContext(kScriptMapper, mapper);

    dynamic_array<int32_t> referenced(kMemTempAlloc);
    // With the last argument true the registry is not asked, though it is registered and knows the
    // name. The list is still empty, so there is no answer and nothing is added.
    EXPECT_EQ(nullptr, FindReferencedShader("Diffuse", referenced, true));
    EXPECT_TRUE(referenced.empty());
    EXPECT_EQ(diffuse, FindReferencedShader("Diffuse", referenced, false));
    // Another name for the same shader: the list holds instance IDs, so the second hit adds no
    // entry.
    EXPECT_EQ(diffuse, FindReferencedShader("Legacy Shaders/Diffuse", referenced, false));
    ASSERT_EQ(1u, referenced.size());
    EXPECT_EQ(diffuse->GetInstanceID(), referenced[0]);

    // The list alone answers by the shader's own name or the alias of the name asked for.
    diffuse->SetName("Legacy Shaders/Diffuse");
    // With no registry in place, the answers below can only come from the list.
    SetManagerInContext(kScriptMapper, nullptr);
    EXPECT_EQ(diffuse, FindReferencedShader("Diffuse", referenced, true));
    EXPECT_EQ(nullptr, FindReferencedShader("Specular", referenced, true));
    // Lookups in the list alone leave it unchanged, whether they succeed or fail.
    EXPECT_EQ(1u, referenced.size());
}
