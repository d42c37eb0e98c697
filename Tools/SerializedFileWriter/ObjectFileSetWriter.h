// Writes live engine objects into a set of serialized files. Each object is placed at a local ID
// in one file; a reference to a placed object is stored as (m_FileID, m_PathID), each file listing
// the other files it refers to as externals in the order they are first met. A reference to an
// object that was not placed is stored as null.
#pragma once

#include <cstdint>
#include <map>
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

    // Places the object (written when Write runs, so it may still change until then).
    void Place(Object& object, const std::string& file, int64_t localID);
    int64_t LocalIDOf(const Object& object) const;

    // The files in the order they were first named, objects in placement order. The files are
    // stored under the names given; externals name the other files the same way.
    std::vector<File> Write() const;
    // Writes each file into folder; false when one cannot be written.
    bool WriteToFolder(const std::string& folder) const;

private:
    struct Placement
    {
        Object* object;
        int32_t file;
        int64_t localID;
    };
    std::vector<std::string> m_Files;
    std::vector<Placement> m_Placed;
    std::map<int32_t, size_t> m_ByInstanceID;
};
