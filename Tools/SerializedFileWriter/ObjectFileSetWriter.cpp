#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

#include <cstdio>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // Stands in as the persistent manager while a file is written, so that the streamed writer
    // asks it for the stored form of each reference.
    class PlacementReferences : public PathNamePersistentManager
    {
    public:
        PlacementReferences() : PathNamePersistentManager(kMemSerialization) {}

        void InstanceIDToStoredRef(int32_t instanceID, LocalSerializedObjectIdentifier& out) override
        {
            out = LocalSerializedObjectIdentifier();
            auto it = lookup->find(instanceID);
            if (instanceID == 0 || it == lookup->end())
                return;
            const int32_t file = it->second.first;
            out.localIdentifierInFile = it->second.second;
            if (file == writing)
                return;
            for (size_t i = 0; i < externals.size(); ++i)
                if (externals[i] == file)
                {
                    out.localSerializedFileIndex = int32_t(i) + 1;
                    return;
                }
            externals.push_back(file);
            out.localSerializedFileIndex = int32_t(externals.size());
        }

        const std::map<int32_t, std::pair<int32_t, int64_t>>* lookup = nullptr;
        int32_t writing = -1;
        std::vector<int32_t> externals;
    };
}

void ObjectFileSetWriter::Place(Object& object, const std::string& file, int64_t localID)
{
    int32_t index = -1;
    for (size_t i = 0; i < m_Files.size(); ++i)
        if (m_Files[i] == file)
            index = int32_t(i);
    if (index < 0)
    {
        index = int32_t(m_Files.size());
        m_Files.push_back(file);
    }
    m_ByInstanceID[object.GetInstanceID()] = m_Placed.size();
    m_Placed.push_back(Placement{&object, index, localID});
}

int64_t ObjectFileSetWriter::LocalIDOf(const Object& object) const
{
    auto it = m_ByInstanceID.find(object.GetInstanceID());
    return it == m_ByInstanceID.end() ? 0 : m_Placed[it->second].localID;
}

std::vector<ObjectFileSetWriter::File> ObjectFileSetWriter::Write() const
{
    std::map<int32_t, std::pair<int32_t, int64_t>> lookup;
    for (const Placement& p : m_Placed)
        lookup[p.object->GetInstanceID()] = {p.file, p.localID};

    PersistentManager* previous = GetPersistentManagerPtr();
    PlacementReferences references;
    references.lookup = &lookup;
    SetPersistentManager(&references);

    std::vector<File> files;
    for (size_t f = 0; f < m_Files.size(); ++f)
    {
        references.writing = int32_t(f);
        references.externals.clear();
        SerializedFileWriter writer;
        for (const Placement& p : m_Placed)
        {
            if (p.file != int32_t(f))
                continue;
            writer.AddObject(*p.object, p.localID);
            dynamic_array<uint8_t> bytes;
            WriteObjectToVector(*p.object, bytes, TransferInstructionFlags::PersistentReferences);
            writer.objects.back().bytes.assign(bytes.begin(), bytes.end());
        }
        for (int32_t e : references.externals)
        {
            SerializedFileWriter::External external;
            external.pathName = m_Files[size_t(e)].c_str();
            writer.externals.push_back(external);
        }
        files.push_back(File{m_Files[f], writer.Write()});
    }
    SetPersistentManager(previous);
    return files;
}

bool ObjectFileSetWriter::WriteToFolder(const std::string& folder) const
{
    for (const File& file : Write())
    {
        FILE* out = std::fopen((folder + "/" + file.name).c_str(), "wb");
        if (!out)
            return false;
        const bool written = file.bytes.empty() ||
            std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
        if (std::fclose(out) != 0 || !written)
            return false;
    }
    return true;
}
