/*
 * Holds live engine objects while they are placed in serialized files, writes the result out, and
 * destroys the objects again. Node and Loose record what they take in and give the writer its
 * place; Write reads those placements without changing the builder. Here and RollBack treat the
 * lists as stacks: a mark is their lengths, and going back destroys and cuts off what lies above
 * it.
 */
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

PlayerDataBuilder::~PlayerDataBuilder()
{
    // A default mark is all zeros, so this destroys whatever the builder still holds.
    RollBack(Mark());
}

PlayerDataBuilder::Mark PlayerDataBuilder::Here() const
{
    return Mark{m_Roots.size(), m_Loose.size(), writer.PlacedCount(), sideFiles.size()};
}

void PlayerDataBuilder::RollBack(const Mark& mark)
{
    // The placements go first, so the writer keeps none for an object destroyed below.
    writer.Forget(mark.placed);
    for (size_t i = mark.roots; i < m_Roots.size(); ++i)
        DestroyObjectHighLevel(m_Roots[i]);
    for (size_t i = mark.loose; i < m_Loose.size(); ++i)
        Object::DestroyObject(m_Loose[i]);
    // The smaller size is taken because resizing to a mark above the current length would add null
    // entries.
    m_Roots.resize(std::min(mark.roots, m_Roots.size()));
    m_Loose.resize(std::min(mark.loose, m_Loose.size()));
    sideFiles.resize(std::min(mark.sideFiles, sideFiles.size()));
    // Animators destroy their graphs through the director's queue, which no frame runs here.
    if (DirectorManager* director = GetDirectorManagerIfExists())
        director->ProcessCommands();
}

Object& PlayerDataBuilder::Loose(Object& object, const char* file, int64_t localID)
{
    m_Loose.push_back(&object);
    writer.Place(object, file, localID);
    return object;
}

GameObject& PlayerDataBuilder::Node(const char* file, int64_t localID, const char* name, GameObject* parent,
    const char* componentClass)
{
    GameObject& go = componentClass
        ? CreateGameObject(name, "Transform", componentClass, nullptr)
        : CreateGameObject(name, "Transform", nullptr);
    // A child is not listed as a root: it goes with its parent, and listing it too would destroy
    // it twice.
    if (parent)
        go.QueryTransform()->SetParent(parent->QueryTransform(), false);
    else
        m_Roots.push_back(&go);
    writer.Place(go, file, localID);
    writer.Place(*go.QueryTransform(), file, localID + 1);
    // Index 0 is the transform, so the named component is at 1; the count is checked in case it
    // was not added.
    if (componentClass && go.GetComponentCount() > 1)
        writer.Place(*go.GetComponentAtIndex(1), file, localID + 2);
    return go;
}

bool PlayerDataBuilder::Write(const std::string& dataFolder, PlayerDataPacking packing) const
{
    for (const std::pair<std::string, std::string>& side : sideFiles)
    {
        FILE* file = std::fopen((dataFolder + "/" + side.first).c_str(), "wb");
        const bool written = file && std::fwrite(side.second.data(), 1, side.second.size(), file) == side.second.size();
        // The file is closed even after a short write, and a failed close counts as a failed
        // write, since buffered bytes can be lost there.
        if ((file && std::fclose(file) != 0) || !written)
            return false;
    }
    if (packing == PlayerDataPacking::kLooseFiles)
        return writer.WriteToFolder(dataFolder);

    std::vector<ArchiveWriterFile> files;
    for (ObjectFileSetWriter::File& file : writer.Write())
        files.push_back(ArchiveWriterFile{file.name, std::string(file.bytes.begin(), file.bytes.end()),
            kArchiveNodeSerializedFile});
    ArchiveWriterOptions options;
    options.blockSize = 4096;
    options.blockTypes = {packing == PlayerDataPacking::kArchiveLZ4 ? 2
            : packing == PlayerDataPacking::kArchiveLZMA
            ? 1
            : 0};
    return WriteArchiveFile(dataFolder + "/" + kArchiveName, files, options);
}
