#include "Testing/PlayerDataFixture.h"

#include "Modules/AI/NavMeshSettings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

LUDEX_IMPLEMENT_CLASS(FixtureProp, Component, 914001, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(FixtureProp)

template<class TransferFunction>
void FixtureProp::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Asset, "m_Asset");
    transfer.Transfer(m_Value, "m_Value");
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(FixtureProp)

namespace
{
    template<class T>
    T& NewObject()
    {
        return *static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    Sprite& NewSprite(const char* name)
    {
        Sprite& sprite = NewObject<Sprite>();
        sprite.SetName(name);
        return sprite;
    }

    // Builds the objects, places them and releases them when done.
    class Builder
    {
    public:
        ~Builder()
        {
            for (GameObject* root : m_Roots)
                DestroyObjectHighLevel(root);
            for (Object* object : m_Loose)
                Object::DestroyObject(object);
        }

        Object& Loose(Object& object, const char* file, int64_t localID)
        {
            m_Loose.push_back(&object);
            writer.Place(object, file, localID);
            return object;
        }

        // A game object with a transform, and a prop when an asset is given; placed at localID
        // and the IDs after it.
        GameObject& Node(const char* file, int64_t localID, const char* name, GameObject* parent, Object* asset, int32_t value)
        {
            GameObject& go = asset ? CreateGameObject(name, "Transform", "FixtureProp", nullptr)
                                   : CreateGameObject(name, "Transform", nullptr);
            if (parent)
                go.QueryTransform()->SetParent(parent->QueryTransform(), false);
            else
                m_Roots.push_back(&go);
            writer.Place(go, file, localID);
            writer.Place(*go.QueryTransform(), file, localID + 1);
            if (FixtureProp* prop = go.QueryComponent<FixtureProp>())
            {
                prop->m_Asset = PPtr<Object>(asset);
                prop->m_Value = value;
                writer.Place(*prop, file, localID + 2);
            }
            return go;
        }

        ObjectFileSetWriter writer;

    private:
        std::vector<GameObject*> m_Roots;
        std::vector<Object*> m_Loose;
    };
}

bool PlayerDataFixture::Write(const std::string& dataFolder, PlayerDataPacking packing, const Extras& extras)
{
    Builder b;
    b.Loose(NewObject<TagManager>(), "globalgamemanagers", kTagManager + 1);
    b.Loose(NewObject<TimeManager>(), "globalgamemanagers", kTimeManager + 1);
    BuildSettings& build = static_cast<BuildSettings&>(b.Loose(NewObject<BuildSettings>(), "globalgamemanagers", kBuildSettings + 1));
    build.SetScenes({kLevel0Path, kLevel1Path});

    // Each shared-assets file starts with its preload list.
    PreloadData& preload0 = static_cast<PreloadData&>(b.Loose(NewObject<PreloadData>(), "sharedassets0.assets", 1));
    PreloadData& preload1 = static_cast<PreloadData&>(b.Loose(NewObject<PreloadData>(), "sharedassets1.assets", 1));
    Sprite& crate = static_cast<Sprite&>(b.Loose(NewSprite("Crate"), "sharedassets0.assets", 2));
    Sprite& wheel = static_cast<Sprite&>(b.Loose(NewSprite("Wheel"), "sharedassets0.assets", 3));
    Sprite& coin = static_cast<Sprite&>(b.Loose(NewSprite("Coin"), "sharedassets1.assets", 2));
    preload0.GetAssets().push_back(PPtr<Object>(&crate));
    preload0.GetAssets().push_back(PPtr<Object>(&wheel));
    preload1.GetAssets().push_back(PPtr<Object>(&coin));

    GameObject& garage = b.Node("level0", 10, "Garage", nullptr, &crate, 1);
    GameObject& door = b.Node("level0", 20, "Door", &garage, nullptr, 0);
    b.Node("level0", 30, "Handle", &door, nullptr, 0);
    b.Node("level0", 40, "Ramp", nullptr, &wheel, 2);
    b.Loose(NewSprite("Skid"), "level0", 50);
    b.Loose(NewObject<RenderSettings>(), "level0", 60);
    b.Loose(NewObject<LightmapSettings>(), "level0", 61);
    b.Loose(NewObject<NavMeshSettings>(), "level0", 62);

    GameObject& bonus = b.Node("level1", 10, "Bonus", nullptr, &coin, 3);
    b.Node("level1", 20, "Star", &bonus, nullptr, 0);
    if (extras)
        extras(b.writer);

    if (packing == PlayerDataPacking::kLooseFiles)
        return b.writer.WriteToFolder(dataFolder);

    std::vector<ArchiveWriterFile> files;
    for (ObjectFileSetWriter::File& file : b.writer.Write())
        files.push_back(ArchiveWriterFile{file.name, std::string(file.bytes.begin(), file.bytes.end()), kArchiveNodeSerializedFile});
    ArchiveWriterOptions options;
    options.blockSize = 4096;
    options.blockTypes = {packing == PlayerDataPacking::kArchiveLZ4 ? 2 : packing == PlayerDataPacking::kArchiveLZMA ? 1 : 0};
    return WriteArchiveFile(dataFolder + "/" + kArchiveName, files, options);
}
