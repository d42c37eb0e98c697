// Builds player data from live engine objects: objects are made with the engine, placed at local
// IDs in named serialized files, written as loose files or packed into the player data archive,
// and destroyed again when the builder goes. The object model must be running.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

class GameObject;

enum class PlayerDataPacking
{
    kLooseFiles,
    kArchiveStored,
    kArchiveLZ4,
    kArchiveLZMA,
};

class PlayerDataBuilder
{
public:
    static constexpr const char* kArchiveName = "data.ludex3d";

    PlayerDataBuilder() = default;
    PlayerDataBuilder(const PlayerDataBuilder&) = delete;
    PlayerDataBuilder& operator=(const PlayerDataBuilder&) = delete;
    ~PlayerDataBuilder();

    template<class T>
    T& Make(const char* file, int64_t localID)
    {
        return static_cast<T&>(
            Loose(*Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault), file, localID));
    }
    // Places an object that is not a game object; the builder destroys it.
    Object& Loose(Object& object, const char* file, int64_t localID);
    // A game object with a transform and, when named, one more component; placed at localID, its
    // transform at localID + 1 and the component at localID + 2. Roots are destroyed with their children.
    GameObject& Node(const char* file, int64_t localID, const char* name, GameObject* parent,
        const char* componentClass = nullptr);

    // A root game object made elsewhere (and placed by the caller): the builder destroys it with its children.
    void Own(GameObject& root) { m_Roots.push_back(&root); }

    // Writes the files into dataFolder (which must exist); the packed forms write only the archive.
    bool Write(const std::string& dataFolder, PlayerDataPacking packing) const;

    // How much the builder held at a point, to go back to.
    struct Mark
    {
        size_t roots = 0;
        size_t loose = 0;
        size_t placed = 0;
        size_t sideFiles = 0;
    };
    Mark Here() const;
    // Destroys the objects made after the mark and forgets their placements and the side files added since; what
    // was made before stays as it is (game objects made since are roots or children of them).
    void RollBack(const Mark& mark);

    ObjectFileSetWriter writer;
    // Resource files (name, bytes) written loose beside the data in every packing: the audio kit
    // opens its sounds by path.
    std::vector<std::pair<std::string, std::string>> sideFiles;

private:
    std::vector<GameObject*> m_Roots;
    std::vector<Object*> m_Loose;
};
