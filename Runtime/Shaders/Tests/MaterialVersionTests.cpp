// Materials stored by older layouts: version 3 (no keyword string read) with a version-2 sheet whose
// keys are FastPropertyName structures.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/LogCapture.h"

namespace
{
    // A map key stored as a structure around one string, not as a bare string. The type string and
    // the field name "name" both go into the type tree, so renaming either one changes the stored
    // layout under test.
    struct StoredPropertyName
    {
        core::string name;
        static const char* GetTypeString() { return "FastPropertyName"; }
        // std::map orders its keys by this, so the elements are written in name order, whatever
        // order the test adds them in.
        bool operator<(const StoredPropertyName& other) const { return name < other.name; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(name, "name");
        }
    };

    struct StoredColor
    {
        float r = 0, g = 0, b = 0, a = 0;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(r, "r");
            transfer.Transfer(g, "g");
            transfer.Transfer(b, "b");
            transfer.Transfer(a, "a");
        }
    };

    struct StoredVector2
    {
        float x = 0, y = 0;
        static const char* GetTypeString() { return "Vector2f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };

    // The scale and offset defaults are four different numbers, so a reader that swapped the two
    // vectors, or the x and y of one, would fail the checks on the loaded material. The texture
    // reference keeps its default and is not checked.
    struct StoredTexEnv
    {
        PPtr<Texture> m_Texture;
        StoredVector2 m_Scale{2, 3};
        StoredVector2 m_Offset{0.5f, 0.25f};
        static const char* GetTypeString() { return "LudexTexEnv"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Texture, "m_Texture");
            transfer.Transfer(m_Scale, "m_Scale");
            transfer.Transfer(m_Offset, "m_Offset");
        }
    };

    struct StoredSheetVersion2
    {
        std::map<StoredPropertyName, StoredTexEnv> texEnvs;
        std::map<StoredPropertyName, float> floats;
        std::map<StoredPropertyName, StoredColor> colors;
        static const char* GetTypeString() { return "LudexPropertySheet"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The sheet carries its own version, separate from that of the object around it: here
            // 2 inside an object of version 3.
            transfer.SetVersion(2);
            transfer.Transfer(texEnvs, "m_TexEnvs");
            transfer.Transfer(floats, "m_Floats");
            transfer.Transfer(colors, "m_Colors");
        }
    };

    // Holds just the data the test fills in; the remaining stored fields are locals of Transfer
    // with fixed values. One Transfer serves both to generate the type tree and to write the
    // bytes, so the two cannot describe different layouts.
    class MaterialVersion3 : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(MaterialVersion3, NamedObject)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        MaterialVersion3(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        StoredSheetVersion2 sheet;
        std::map<core::string, core::string> tags;
    };

    template<class TransferFunction>
    void MaterialVersion3::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(3);
        PPtr<Shader> shader;
        // A non-empty text makes a wrong read of this field visible: it would turn up in
        // GetShaderKeywordString and fail the test.
        core::string keywords("STORED_KEYWORD");
        uint32_t lightmapFlags = 4;
        bool instancing = false, doubleSided = false;
        int32_t queue = -1;
        std::vector<core::string> disabled;
        transfer.Transfer(shader, "m_Shader");
        transfer.Transfer(keywords, "m_ShaderKeywords");
        transfer.Align();
        transfer.Transfer(lightmapFlags, "m_LightmapFlags");
        transfer.Transfer(instancing, "m_EnableInstancingVariants");
        transfer.Transfer(doubleSided, "m_DoubleSidedGI");
        // The two bools before this do not fill a four-byte unit, so the stream is padded before
        // the 32-bit queue. The order of the fields and of the Align calls is part of the stored
        // layout.
        transfer.Align();
        transfer.Transfer(queue, "m_CustomRenderQueue");
        transfer.Transfer(tags, "stringTagMap");
        transfer.Transfer(disabled, "disabledShaderPasses");
        transfer.Align();
        transfer.Transfer(sheet, "m_SavedProperties");
    }

    LUDEX_IMPLEMENT_CLASS(MaterialVersion3, NamedObject, 938214, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MaterialVersion3)

    // Writes the stored object, destroys it and reads its bytes into a new material by the stored layout.
    Material* ReadStoredAsMaterial(Object* stored, const TypeTree& tree)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            // The sink and the writer live in a block of their own, so they are gone before the
            // bytes are read back.
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            stored->VirtualTransfer(write);
            // The read below takes bytes.size() as its end, so the buffered output has to be
            // completed first.
            write.GetCachedWriter().CompleteWriting();
        }
        // The caller's pointer is dead from here on. The type tree therefore has to be generated
        // from the object before this call, as both tests do.
        Object::DestroyObject(stored);
        Material* material = ObjectModelTests::NewTestObject<Material>();
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        // The range is the whole buffer, from 0 to its size, and the root of the stored tree
        // describes what lies in it.
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        // Material's own transfer code runs here against a tree it did not produce, which is what
        // brings its handling of older layouts into play.
        material->VirtualTransfer(read);
        // The caller owns the material and has to pass it to Object::DestroyObject.
        return material;
    }

    // The maps of the loaded sheet are keyed by integer ids, not by names, so expected entries are
    // looked up by the id FastPropertyName gives the name.
    int32_t StoredPropertyId(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }
}

TEST(MaterialVersionTest, AVersionThreeMaterialKeepsItsKeywordsAndReadsAVersionTwoSheet)
{
    ObjectModelTests::EnsureObjectModelStarted();
    MaterialVersion3* old = ObjectModelTests::NewTestObject<MaterialVersion3>();
    old->sheet.floats[{"_Glossiness"}] = 0.75f;
    old->sheet.floats[{"_Cutoff"}] = 0.5f;
    old->sheet.colors[{"_Color"}] = StoredColor{0.25f, 0.5f, 1.0f, 1.0f};
    old->sheet.texEnvs[{"_MainTex"}] = StoredTexEnv{};
    // Two spellings of one tag: the later one in name order sets it last.
    old->tags["VersionTag"] = "First";
    // Upper case sorts before lower case, so "VersionTag" is stored first and "versiontag" second.
    // Both spellings give one tag id, so loading leaves a single override, and it holds "Second".
    old->tags["versiontag"] = "Second";
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(old, 0, tree));
    // Makes sure the stored root really carries version 3; otherwise the checks below would say
    // nothing about old data.
    ASSERT_EQ(3, tree.data->nodes[0].version);
    LogCapture log;
    Material* material = ReadStoredAsMaterial(old, tree);

    // The stored "STORED_KEYWORD" is not read: the string stays as it was.
    EXPECT_EQ("", std::string(material->GetShaderKeywordString().c_str()));
    const LudexPropertySheet& saved = material->GetSavedProperties();
    ASSERT_EQ(2u, saved.m_Floats.size());
    // The stored numbers are exact in binary floating point, so plain equality is enough after the
    // round trip.
    EXPECT_EQ(0.75f, saved.m_Floats.at(StoredPropertyId("_Glossiness")));
    EXPECT_EQ(0.5f, saved.m_Floats.at(StoredPropertyId("_Cutoff")));
    ASSERT_EQ(1u, saved.m_Colors.size());
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f), saved.m_Colors.at(StoredPropertyId("_Color")));
    ASSERT_EQ(1u, saved.m_TexEnvs.size());
    const LudexTexEnv& env = saved.m_TexEnvs.at(StoredPropertyId("_MainTex"));
    EXPECT_EQ(Vector2f(2, 3), env.m_Scale);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), env.m_Offset);
    const SharedMaterialData* shared = material->PeekSharedMaterialData();
    ASSERT_NE(nullptr, shared);
    ASSERT_EQ(1u, shared->tagOverrides.size());
    EXPECT_EQ(ShaderTags::NameToID("VersionTag"), shared->tagOverrides[0].first);
    EXPECT_EQ(ShaderTags::NameToID("Second"), shared->tagOverrides[0].second);
    Object::DestroyObject(material);
}

namespace
{
    // A saved float whose stored element has no name.
    struct NamelessFloat
    {
        float value = 0;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Just "second" is written, so the stored pair has no "first" from which a reader
            // could take the key.
            transfer.Transfer(value, "second");
        }
    };

    // Gives a plain vector the shape of a stored map: the type string "map" around an array of
    // "pair" elements. A real std::map could not hold this data, since it needs a key for each
    // element.
    struct NamelessFloatMap
    {
        std::vector<NamelessFloat> elements;
        static const char* GetTypeString() { return "map"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferSTLStyleArray(elements);
        }
    };

    struct StoredSheetWithNamelessFloats
    {
        NamelessFloatMap floats;
        static const char* GetTypeString() { return "LudexPropertySheet"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // A sheet with floats alone. The texture and color maps are absent from the tree, and
            // the test expects the absent texture map to load as empty.
            transfer.SetVersion(3);
            transfer.Transfer(floats, "m_Floats");
        }
    };

    class MaterialWithNamelessFloats : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(MaterialWithNamelessFloats, NamedObject)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        MaterialWithNamelessFloats(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        StoredSheetWithNamelessFloats sheet;
    };

    template<class TransferFunction>
    void MaterialWithNamelessFloats::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The object stores its base and the property sheet and nothing else, so the material has
        // to load without its other fields.
        transfer.SetVersion(6);
        transfer.Transfer(sheet, "m_SavedProperties");
    }

    LUDEX_IMPLEMENT_CLASS(MaterialWithNamelessFloats, NamedObject, 938215, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MaterialWithNamelessFloats)
}

// Elements are read into one reused buffer: an element stored without a name is id -1 (not the empty
// name), and a second one is the same id again, so the first wins.
TEST(MaterialVersionTest, SavedElementsStoredWithoutANameLoadUnderTheUnsetId)
{
    ObjectModelTests::EnsureObjectModelStarted();
    MaterialWithNamelessFloats* stored = ObjectModelTests::NewTestObject<MaterialWithNamelessFloats>();
    // Two different values show which element survives: 2.0 is read first and takes the unset id,
    // then 3.0 arrives under the same id and does not replace it. One entry with 2.0 is left.
    stored->sheet.floats.elements = {{2.0f}, {3.0f}};
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(stored, 0, tree));
    LogCapture log;
    Material* material = ReadStoredAsMaterial(stored, tree);

    const LudexPropertySheet& saved = material->GetSavedProperties();
    ASSERT_EQ(1u, saved.m_Floats.size());
    EXPECT_EQ(kShaderPropertyIdUnset, saved.m_Floats.begin()->first);
    EXPECT_EQ(2.0f, saved.m_Floats.begin()->second);
    EXPECT_TRUE(saved.m_TexEnvs.empty());
    Object::DestroyObject(material);
}
