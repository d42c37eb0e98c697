// Writes live engine objects into a set of serialized files. Each object is placed at a local ID
// in one file; a reference to a placed object is stored as (m_FileID, m_PathID), each file listing
// the other files it refers to as externals in the order they are first met. A reference to an
// object that was not placed is stored as null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Object;

class ObjectFileSetWriter
{
public:
    struct File
    {
        std::string name;
        std::vector<uint8_t> bytes;
    };

    ObjectFileSetWriter();
    ~ObjectFileSetWriter();
    ObjectFileSetWriter(const ObjectFileSetWriter&) = delete;
    ObjectFileSetWriter& operator=(const ObjectFileSetWriter&) = delete;

    // Places the object (written when Write runs, so it may still change until then).
    void Place(Object& object, const std::string& file, int64_t localID);
    int64_t LocalIDOf(const Object& object) const;

    // The placements so far, in order.
    size_t PlacedCount() const { return m_Placed.size(); }
    Object& PlacedObject(size_t index) const { return *m_Placed[index].object; }
    // Drops the placements after the first `count` and the files only they named, for a caller that destroys
    // what it placed since (each of those objects placed once).
    void Forget(size_t count);

    // For a caller that writes the set again and again around objects that no longer change: from the next
    // Write on, the object's stored bytes (and its type tree, when it is the first of its type in its file) are
    // reused while every reference it stores resolves as it did; otherwise it is written anew and that form
    // kept. Script components are always written anew.
    void Keep(const Object& object);

    // The files in the order they were first named, objects in placement order. The files are
    // stored under the names given; externals name the other files the same way.
    std::vector<File> Write() const;
    // Writes each file into folder; false when one cannot be written.
    bool WriteToFolder(const std::string& folder) const;

private:
    struct Placement
    {
        Object* object;
        int32_t instanceID;
        int32_t file;
        int64_t localID;
    };
    struct KeptForm;
    class References;
    std::vector<std::string> m_Files;
    std::vector<Placement> m_Placed;
    std::map<int32_t, size_t> m_ByInstanceID;
    // By instance ID; filled in by Write.
    mutable std::map<int32_t, std::unique_ptr<KeptForm>> m_Kept;
};
