/*
 * Distributes objects over several serialized files and writes references between them as a file
 * index plus a local ID. Place records where each object goes; Write then serializes file by file,
 * with a References object installed as the global persistent manager so that the streamed writer
 * resolves references through these placements. A file's list of externals grows as its objects
 * ask for references into other files. Objects marked by Keep store their bytes and resolved
 * references, and a later Write reuses the bytes while those references still resolve the same
 * way.
 */
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// The cached output of one object. Reuse depends on the file and the references alone, so changes
// to the object's other data go unnoticed: keep only objects whose data stays the same between
// Writes.
struct ObjectFileSetWriter::KeptForm
{
    struct Reference
    {
        int32_t instanceID;
        LocalSerializedObjectIdentifier stored;
    };
    int32_t file = -1;  // the file the bytes were written for; -1 before the first Write
    std::vector<uint8_t> bytes;
    // Each reference the bytes store, in the order the object's transfer asked for them.
    std::vector<Reference> references;
    // Null unless the object was the first of its type in the file when its bytes were written.
    std::unique_ptr<TypeTree> tree;
};

// Stands in as the persistent manager while a file is written, so that the streamed writer asks it for the
// stored form of each reference.
class ObjectFileSetWriter::References : public PathNamePersistentManager
{
public:
    explicit References(const ObjectFileSetWriter& set) : PathNamePersistentManager(kMemSerialization), m_Set(set) {}

    // Records unresolved references too, so a target that is placed later makes the cached bytes
    // count as outdated.
    void InstanceIDToStoredRef(int32_t instanceID, LocalSerializedObjectIdentifier& out) override
    {
        Resolve(instanceID, out);
        if (recording != nullptr)
            recording->push_back(KeptForm::Reference{instanceID, out});
    }

    // Asks for the kept object's references again, as writing it would; false when one resolves otherwise now.
    bool Replay(const KeptForm& kept)
    {
        // Resolving also has an effect: it adds externals in the order a fresh write would, so
        // reused bytes find the same list. A stored index of 2 that would now be 1, because an
        // earlier object no longer names the first file, ends the replay.
        for (const KeptForm::Reference& reference : kept.references)
        {
            LocalSerializedObjectIdentifier now;
            Resolve(reference.instanceID, now);
            if (now.localSerializedFileIndex != reference.stored.localSerializedFileIndex ||
                now.localIdentifierInFile != reference.stored.localIdentifierInFile)
                return false;
        }
        return true;
    }

    int32_t writing = -1;
    // Files referenced by the one being written, in order of first use; an entry's position plus
    // one is the index stored in the bytes.
    std::vector<int32_t> externals;
    // Set only while a kept object is being written afresh; otherwise null.
    std::vector<KeptForm::Reference>* recording = nullptr;

private:
    void Resolve(int32_t instanceID, LocalSerializedObjectIdentifier& out)
    {
        // Instance ID 0 and objects without a placement leave with this cleared value.
        out = LocalSerializedObjectIdentifier();
        auto it = m_Set.m_ByInstanceID.find(instanceID);
        if (instanceID == 0 || it == m_Set.m_ByInstanceID.end())
            return;
        const Placement& placed = m_Set.m_Placed[it->second];
        out.localIdentifierInFile = placed.localID;
        // A target in the same file needs no external, so the file index keeps its cleared value.
        if (placed.file == writing)
            return;
        // Indices start at 1: with externals {4, 2}, file 2 gets index 2, and a first reference to
        // file 5 appends it and gets 3.
        for (size_t i = 0; i < externals.size(); ++i)
            if (externals[i] == placed.file)
            {
                out.localSerializedFileIndex = int32_t(i) + 1;
                return;
            }
        externals.push_back(placed.file);
        out.localSerializedFileIndex = int32_t(externals.size());
    }

    const ObjectFileSetWriter& m_Set;
};

ObjectFileSetWriter::ObjectFileSetWriter() = default;
// Defined here because destroying the unique_ptr entries of m_Kept needs the complete KeptForm.
ObjectFileSetWriter::~ObjectFileSetWriter() = default;

// A new file name is appended, so files are numbered by first use, which Forget relies on. The
// object is held by pointer and must outlive the Writes that include it.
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
    m_Placed.push_back(Placement{&object, object.GetInstanceID(), index, localID});
}

// Returns 0 for an object that has no placement.
int64_t ObjectFileSetWriter::LocalIDOf(const Object& object) const
{
    auto it = m_ByInstanceID.find(object.GetInstanceID());
    return it == m_ByInstanceID.end() ? 0 : m_Placed[it->second].localID;
}

// Keeps the first count placements. Only the tail goes, so the positions held in m_ByInstanceID
// for the rest stay valid.
void ObjectFileSetWriter::Forget(size_t count)
{
    if (count >= m_Placed.size())
        return;
    // Uses the ID saved at placement and does not touch the object, which may already be gone.
    for (size_t i = count; i < m_Placed.size(); ++i)
        m_ByInstanceID.erase(m_Placed[i].instanceID);
    m_Placed.resize(count);
    // Files are numbered as they are first named, so those the remaining placements name come first.
    int32_t files = 0;
    // Remaining placements in files 0, 1 and 0 keep two names; with no placements left the list
    // becomes empty.
    for (const Placement& p : m_Placed)
        files = std::max(files, p.file + 1);
    m_Files.resize(size_t(files));
}

// Adds an empty form whose file is -1, so the next Write fills it. A repeated call leaves an
// existing form alone.
void ObjectFileSetWriter::Keep(const Object& object)
{
    if (!object.Is<MonoBehaviour>())
        m_Kept.emplace(object.GetInstanceID(), std::make_unique<KeptForm>());
}

std::vector<ObjectFileSetWriter::File> ObjectFileSetWriter::Write() const
{
    // The manager is global, so the previous one is saved here and put back once all files are
    // written.
    PersistentManager* previous = GetPersistentManagerPtr();
    References references(*this);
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
            auto kept = m_Kept.find(p.object->GetInstanceID());
            KeptForm* form = kept == m_Kept.end() ? nullptr : kept->second.get();
            // The file is compared first, because Replay changes the externals. If any of the
            // three tests fails, the object is written afresh below.
            if (form != nullptr && form->file == p.file && references.Replay(*form) &&
                writer.AddStoredObject(*p.object, p.localID, form->bytes, form->tree.get()))
                continue;
            // Taken before AddObject, so that a larger count afterwards shows that this object
            // brought in a new type.
            const size_t types = writer.types.size();
            if (form != nullptr)
            {
                // Recording appends, so the references of the older bytes have to go first.
                form->references.clear();
                references.recording = &form->references;
            }
            writer.AddObject(*p.object, p.localID, TransferInstructionFlags::PersistentReferences);
            // Stops recording before the next object, whose references do not belong to this form.
            references.recording = nullptr;
            if (form == nullptr)
                continue;
            form->file = p.file;
            form->bytes = writer.objects.back().bytes;
            // The tree of a type first met here (generated from this object) serves the next Writes.
            if (writer.types.size() > types)
            {
                form->tree = std::make_unique<TypeTree>(kMemTypeTree);
                SerializedFileWriter::GenerateObjectTree(*p.object, *form->tree);
            }
        }
        // Runs after the last object, since any of them may add an external, and keeps the order
        // the stored indices count on.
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

// All files are serialized in memory before the first is opened. The folder must exist; the first
// failure ends the loop and leaves the files written so far.
bool ObjectFileSetWriter::WriteToFolder(const std::string& folder) const
{
    for (const File& file : Write())
    {
        FILE* out = std::fopen((folder + "/" + file.name).c_str(), "wb");
        if (!out)
            return false;
        const bool written = file.bytes.empty() ||
            std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
        // fclose is tested first, so the file is closed even after a short write, and an error
        // while flushing buffered data is caught.
        if (std::fclose(out) != 0 || !written)
            return false;
    }
    return true;
}
