// Writes serialized files in every format version the reader accepts (0 to 20, not 1), in either
// byte order, with or without type trees. Object bytes come from the engine's streamed writer and
// trees from the type tree builder; big-endian files get their object data swapped field by field
// along the tree.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class TypeTree;

class SerializedFileWriter
{
public:
    struct Type
    {
        int32_t persistentTypeID = -1;
        bool isStripped = false;
        int16_t scriptTypeIndex = -1;
        Hash128 scriptHash;
        Hash128 typeHash;
        const TypeTree* tree = nullptr;  // required when trees are written
    };

    struct ObjectData
    {
        int64_t localID = 0;
        uint32_t typeIndex = 0;      // into types
        int16_t classID = -1;        // stored class ID before version 16 (defaults to the type's)
        std::vector<uint8_t> bytes;  // little-endian streamed bytes
        // Bytes kept by the caller instead (AddStoredObject), until Write.
        const std::vector<uint8_t>* stored = nullptr;

        const std::vector<uint8_t>& Bytes() const { return stored != nullptr ? *stored : bytes; }
    };

    struct Script
    {
        int32_t fileIndex = 0;
        int64_t localID = 0;
    };

    struct External
    {
        core::string pathName;
        LudexGUID guid;
        int32_t type = 0;
    };

    int32_t version = 20;
    bool bigEndian = false;
    bool typeTrees = true;
    core::string engineVersion = "2019.2.18f1";
    int32_t targetPlatform = 9;
    core::string userInformation;
    // Object data starts at a multiple of this from the file start.
    uint32_t objectAlignment = 16;

    std::vector<Type> types;
    std::vector<ObjectData> objects;
    std::vector<Script> scripts;
    std::vector<External> externals;
    std::vector<Type> refTypes;

    SerializedFileWriter();
    ~SerializedFileWriter();

    // Adds the object's streamed bytes (written with the transfer flags) under its class's type (with its
    // generated tree). Script components get one type per script, since their trees hold the script's fields,
    // and the type names its script in the script table (in the stored form the persistent manager gives).
    void AddObject(Object& object, int64_t localID, uint32_t flags = 0);
    // Adds bytes the object was streamed to before (the caller keeps them until Write), under its class's type;
    // the tree (generated from the object, GenerateObjectTree) is used when the type is new. Not for script
    // components. False, and nothing added, when the type is new and no tree is given.
    bool AddStoredObject(const Object& object, int64_t localID, const std::vector<uint8_t>& bytes,
        const TypeTree* tree);
    // The tree AddObject writes for the first object of a type.
    static void GenerateObjectTree(Object& object, TypeTree& tree);
    // A type entry for the class, with the given tree (null: generated from the object).
    uint32_t AddType(int32_t persistentTypeID, const TypeTree* tree);

    std::vector<uint8_t> Write() const;
    bool WriteToFile(const char* path) const;

    // Stored forms of a tree: blob (formats 10, 12 and later) or recursive (up to 9, and 11).
    static void WriteTypeTree(const TypeTree& tree, int32_t version, bool bigEndian, std::vector<uint8_t>& out);
    // The object's little-endian bytes in big-endian order, driven by its tree.
    static std::vector<uint8_t> SwapObjectBytes(const TypeTree& tree, const std::vector<uint8_t>& bytes);

private:
    // The script table's index of the script (added when new); -1 when it has no stored form.
    int16_t ScriptIndex(int32_t scriptInstanceID);
    // The type entry of the class and script; types.size() when there is none.
    uint32_t FindType(int32_t persistentTypeID, int32_t scriptInstanceID);

    std::vector<TypeTree*> m_OwnedTrees;
    // The script instance ID of each type (0 for other classes and types added by AddType).
    std::vector<int32_t> m_TypeScripts;
};
