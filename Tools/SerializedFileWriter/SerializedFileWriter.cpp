/*
 * Turns lists of types, objects, scripts and externals into the bytes of one serialized file.
 * Objects are streamed to little-endian bytes as they are added, each one finding or creating its
 * type entry on the way. Write then sorts the objects, builds the data block, builds the metadata
 * that quotes the block's offsets and sizes, and joins the two in the layout the version calls
 * for. Version and byte order are read only at that point, so they may be set after the objects
 * are added. Objects refer to types by position, so the type list must not be reordered once
 * objects are in.
 */
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"

namespace
{
    // Appends to a vector it holds by reference, so one sink can continue a buffer another began,
    // as WriteTypeTree does on the metadata.
    struct ByteSink
    {
        std::vector<uint8_t>& out;
        bool bigEndian;
        // Offset in out that Align counts from. The sinks made here pass 0, which makes padding
        // relative to the start of the buffer.
        size_t alignBase;

        void Bytes(const void* data, size_t n)
        {
            const uint8_t* b = static_cast<const uint8_t*>(data);
            out.insert(out.end(), b, b + n);
        }

        // The type argument sets the stored width, so calls spell it out where the value's own
        // type differs. On a little-endian host 0x0102 as int16_t gives 02 01, or 01 02 when
        // bigEndian is set.
        template<class T>
        void Put(T value)
        {
            uint8_t b[sizeof(T)];
            std::memcpy(b, &value, sizeof(T));
            if (bigEndian)
                std::reverse(b, b + sizeof(T));
            Bytes(b, sizeof(T));
        }

        // The terminating zero is stored too and no padding follows, so the next field may start
        // at any offset.
        void String(const char* s) { Bytes(s, std::strlen(s) + 1); }

        // Goes word by word: in big-endian output the bytes of each word are reversed, but the
        // words keep their order.
        void Hash(const Hash128& h)
        {
            for (uint32_t w : h.u32)
                Put(w);
        }

        void Align()
        {
            while ((out.size() - alignBase) % 4 != 0)
                out.push_back(0);
        }
    };

    // Overwrites four bytes that must already exist. Header fields go through here instead of a
    // ByteSink because they are big-endian whatever the file's own byte order is.
    void PutBigEndian32(std::vector<uint8_t>& out, size_t at, uint32_t v)
    {
        out[at] = uint8_t(v >> 24);
        out[at + 1] = uint8_t(v >> 16);
        out[at + 2] = uint8_t(v >> 8);
        out[at + 3] = uint8_t(v);
    }

    // Writes a node before its children, with the child count in front of them, so the nesting can
    // be rebuilt from the counts alone. The fields of a node vary with the version: 2 has one word
    // more, 3 has neither index nor flags.
    void WriteNodeRecursive(const TypeTreeIterator& it, int32_t version, ByteSink& s)
    {
        const TypeTreeNode& n = it.GetNode();
        s.String(it.Type());
        s.String(it.Name());
        s.Put<int32_t>(n.byteSize);
        if (version == 2)
            s.Put<int32_t>(0);
        if (version != 3)
            s.Put<int32_t>(n.index);
        s.Put<int32_t>(n.IsArray() ? 1 : 0);
        s.Put<int32_t>(n.version);
        if (version != 3)
            s.Put<uint32_t>(n.metaFlags);
        s.Put<int32_t>(int32_t(it.ChildCount()));
        for (TypeTreeIterator c = it.Children(); c; c = c.Next())
            WriteNodeRecursive(c, version, s);
    }

    // Walks the tree and the data together. Counts are read from in, while out, which starts as a
    // copy of it, is reversed in place. pos is shared by the whole recursion and has to advance
    // just as the object was streamed, or each later field would be swapped at the wrong place.
    void SwapNode(const TypeTreeIterator& it, const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t& pos)
    {
        const TypeTreeNode& n = it.GetNode();
        if (n.IsArray())
        {
            // An array node has the size as its first child and the element as its second. The
            // size is handled here and not by recursion, because its value drives the loop.
            TypeTreeIterator sizeNode = it.Children();
            TypeTreeIterator element = sizeNode ? sizeNode.Next() : TypeTreeIterator();
            int32_t count = 0;
            if (pos + 4 > in.size())
                return;
            // Read from in, so the reversal in out cannot affect the count. Bytes 03 00 00 00 give
            // a count of 3, become 00 00 00 03 in out, and the element node is then walked three
            // times.
            std::memcpy(&count, in.data() + pos, 4);
            std::reverse(out.begin() + long(pos), out.begin() + long(pos) + 4);
            pos += 4;
            for (int32_t i = 0; i < count && element && pos < in.size(); ++i)
                SwapNode(element, in, out, pos);
        }
        else if (!it.Children())
        {
            // Leaves of other sizes, single bytes among them, are left as they are.
            if ((n.byteSize == 2 || n.byteSize == 4 || n.byteSize == 8) && pos + size_t(n.byteSize) <= in.size())
                std::reverse(out.begin() + long(pos), out.begin() + long(pos) + n.byteSize);
            // Moves on even when nothing was swapped. A negative size counts as zero, so pos never
            // steps back.
            pos += size_t(std::max(n.byteSize, 0));
        }
        else
        {
            for (TypeTreeIterator c = it.Children(); c; c = c.Next())
                SwapNode(c, in, out, pos);
        }
        // Nodes with this flag are followed by padding to four bytes, counted from the object's
        // start: pos 13 becomes 16 and 16 stays. The test comes after the content, so it serves
        // arrays and structures as well as leaves.
        if (n.metaFlags & 0x4000)
            pos = (pos + 3) & ~size_t(3);
    }
}

SerializedFileWriter::SerializedFileWriter() = default;

// Frees just the trees AddObject generated. A tree passed to AddType or AddStoredObject stays with
// the caller and has to remain valid until Write is done.
SerializedFileWriter::~SerializedFileWriter()
{
    for (TypeTree* t : m_OwnedTrees)
        delete t;
}

// Appends without looking for an existing entry; callers that want to reuse one ask FindType
// first. The type hash depends on the class ID alone, so a class has the same hash in each file,
// whatever its tree holds.
uint32_t SerializedFileWriter::AddType(int32_t persistentTypeID, const TypeTree* tree)
{
    Type t;
    t.persistentTypeID = persistentTypeID;
    t.tree = tree;
    t.typeHash = Hash128(uint64_t(persistentTypeID) * 0x9E3779B97F4A7C15ull + 1, 0x1234);
    types.push_back(t);
    return uint32_t(types.size() - 1);
}

namespace
{
    // A stable hash of the script's class, so that types of one script match across files and runs.
    Hash128 ScriptClassHash(const MonoScript& script)
    {
        // 64-bit FNV-1a over the three names in turn.
        uint64_t h = 0xCBF29CE484222325ull;
        for (const core::string* part :
            {&script.GetAssemblyName(), &script.GetNameSpace(), &script.GetScriptClassName()})
        {
            for (char c : *part)
                h = (h ^ uint8_t(c)) * 0x100000001B3ull;
            // Mixes in a separator after each part. Without it, namespace "Ab" with class "c"
            // would hash the same as "A" with "bc".
            h = (h ^ 0xFF) * 0x100000001B3ull;
        }
        return Hash128(h, 0x5C81);
    }
}

uint32_t SerializedFileWriter::FindType(int32_t persistentTypeID, int32_t scriptInstanceID)
{
    // The type list is public and AddType does not touch m_TypeScripts, so the parallel list is
    // brought to the same length before it is indexed. Entries added that way count as having no
    // script.
    m_TypeScripts.resize(types.size(), 0);
    for (uint32_t i = 0; i < types.size(); ++i)
        if (types[i].persistentTypeID == persistentTypeID && m_TypeScripts[i] == scriptInstanceID)
            return i;
    return uint32_t(types.size());
}

void SerializedFileWriter::GenerateObjectTree(Object& object, TypeTree& tree)
{
    GenerateTypeTree(&object, 0x2000 | 0x100, tree);
}

void SerializedFileWriter::AddObject(Object& object, int64_t localID, uint32_t flags)
{
    const int32_t id = object.GetType()->GetPersistentTypeID();
    // A script component's tree holds its script's fields, so each script has a type of its own.
    const MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(&object);
    const MonoScript* script = behaviour != nullptr ? behaviour->GetScript() : nullptr;
    // 0 stands for no script, so a component without one is looked up like an object of a plain
    // class.
    const int32_t scriptID = script != nullptr ? script->GetInstanceID() : 0;
    uint32_t typeIndex = FindType(id, scriptID);
    if (typeIndex == types.size())
    {
        // Only the first object of a type gets a tree generated. Later ones are stored against
        // that same tree, so their streamed layout has to match it.
        TypeTree* tree = new TypeTree(kMemTypeTree);
        GenerateObjectTree(object, *tree);
        m_OwnedTrees.push_back(tree);
        typeIndex = AddType(id, tree);
        // The new type needs its slot in the parallel list before the script can be recorded. Left
        // at 0, the next component with this script would not find the entry and would add
        // another.
        m_TypeScripts.resize(types.size(), 0);
        m_TypeScripts[typeIndex] = scriptID;
        if (script != nullptr)
        {
            types[typeIndex].scriptHash = ScriptClassHash(*script);
            types[typeIndex].scriptTypeIndex = ScriptIndex(scriptID);
        }
    }
    ObjectData o;
    o.localID = localID;
    o.typeIndex = typeIndex;
    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(object, bytes, flags);
    o.bytes.assign(bytes.begin(), bytes.end());
    objects.push_back(std::move(o));
}

bool SerializedFileWriter::AddStoredObject(const Object& object, int64_t localID, const std::vector<uint8_t>& bytes,
    const TypeTree* tree)
{
    const int32_t id = object.GetType()->GetPersistentTypeID();
    // Looks only among entries without a script, which is why a script component does not fit
    // here: its type would carry neither script hash nor script index.
    uint32_t typeIndex = FindType(id, 0);
    if (typeIndex == types.size())
    {
        if (tree == nullptr)
            return false;
        typeIndex = AddType(id, tree);
        m_TypeScripts.resize(types.size(), 0);
    }
    ObjectData o;
    o.localID = localID;
    o.typeIndex = typeIndex;
    // Only the address is kept, and Bytes() then prefers it to the empty vector in the entry.
    // Changes the caller makes to these bytes before Write end up in the file.
    o.stored = &bytes;
    objects.push_back(std::move(o));
    return true;
}

int16_t SerializedFileWriter::ScriptIndex(int32_t scriptInstanceID)
{
    // The stored form of the script reference, as the object's own m_Script is written.
    PersistentManager* manager = GetPersistentManagerPtr();
    // -1 is also the default script index of a type, so a script that cannot be resolved leaves
    // its type as if it named none.
    if (manager == nullptr || scriptInstanceID == 0)
        return -1;
    LocalSerializedObjectIdentifier stored;
    manager->InstanceIDToStoredRef(scriptInstanceID, stored);
    if (stored.localIdentifierInFile == 0)
        return -1;
    // An equal reference is reused, so types naming the same stored script share one table entry.
    for (size_t i = 0; i < scripts.size(); ++i)
        if (scripts[i].fileIndex == stored.localSerializedFileIndex &&
            scripts[i].localID == stored.localIdentifierInFile)
            return int16_t(i);
    // The index is stored as a signed 16-bit number. The table stops at 32767 entries, the last at
    // index 32766, and further scripts get -1.
    if (scripts.size() >= size_t(INT16_MAX))
        return -1;
    scripts.push_back(Script{stored.localSerializedFileIndex, stored.localIdentifierInFile});
    return int16_t(scripts.size() - 1);
}

void SerializedFileWriter::WriteTypeTree(const TypeTree& tree, int32_t version, bool bigEndian,
    std::vector<uint8_t>& out)
{
    ByteSink s{out, bigEndian, 0};
    const bool blob = version == 10 || version >= 12;
    if (!blob)
    {
        WriteNodeRecursive(tree.Root(), version, s);
        return;
    }
    const auto& nodes = tree.data->nodes;
    const auto& strings = tree.data->stringBuffer;
    s.Put<uint32_t>(uint32_t(nodes.size()));
    s.Put<uint32_t>(uint32_t(strings.size()));
    // The blob is flat: nodes go out in storage order, their level carries the nesting, and type
    // and name are offsets into the string buffer written after the last node.
    for (const TypeTreeNode& n : nodes)
    {
        s.Put<int16_t>(n.version);
        s.Put<uint8_t>(n.level);
        s.Put<uint8_t>(n.typeFlags);
        s.Put<uint32_t>(n.typeStrOffset);
        s.Put<uint32_t>(n.nameStrOffset);
        s.Put<int32_t>(n.byteSize);
        s.Put<int32_t>(n.index);
        s.Put<uint32_t>(n.metaFlags);
        // Makes a node 32 bytes long from version 18 on, against 24 before.
        if (version >= 18)
            s.Bytes(&n.extra, 8);
    }
    if (!strings.empty())
        s.Bytes(strings.data(), strings.size());
}

// Swapping never changes the length, so sizes and offsets taken from the little-endian bytes hold
// for the result too.
std::vector<uint8_t> SerializedFileWriter::SwapObjectBytes(const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out = bytes;
    size_t pos = 0;
    SwapNode(tree.Root(), bytes, out, pos);
    return out;
}

namespace
{
    using Writer = SerializedFileWriter;

    // Objects in ascending local ID.
    std::vector<const Writer::ObjectData*> SortObjects(const Writer& w)
    {
        std::vector<const Writer::ObjectData*> sorted;
        for (const Writer::ObjectData& o : w.objects)
            sorted.push_back(&o);
        // Stable, so objects with equal local IDs keep the order they were added in. The pointers
        // lead into w.objects, which must not change while they are in use.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Writer::ObjectData* a, const Writer::ObjectData* b) {
            return a->localID < b->localID;
        });
        return sorted;
    }

    // Object data block, each object at a multiple of the alignment relative to the data start,
    // which is itself aligned in the file.
    std::vector<uint8_t> BuildDataBlock(const Writer& w, const std::vector<const Writer::ObjectData*>& sorted,
        std::vector<uint32_t>& starts)
    {
        // An upper bound, since the padding before an object is always less than the alignment.
        size_t size = 0;
        for (const Writer::ObjectData* o : sorted)
            size += w.objectAlignment + o->Bytes().size();
        std::vector<uint8_t> data;
        data.reserve(size);
        for (const Writer::ObjectData* o : sorted)
        {
            // With an alignment of 16, a 20-byte object at 0 puts the next one at 32.
            while (data.size() % w.objectAlignment != 0)
                data.push_back(0);
            // Pushed in sorted order, so starts[i] belongs to sorted[i] when the object table is
            // written.
            starts.push_back(uint32_t(data.size()));
            const Writer::Type& t = w.types[o->typeIndex];
            const std::vector<uint8_t>& bytes = o->Bytes();
            if (w.bigEndian && t.tree)
            {
                std::vector<uint8_t> swapped = Writer::SwapObjectBytes(*t.tree, bytes);
                data.insert(data.end(), swapped.begin(), swapped.end());
            }
            else
            {
                data.insert(data.end(), bytes.begin(), bytes.end());
            }
        }
        return data;
    }

    void WriteTypeEntry(ByteSink& s, const Writer::Type& t, int32_t v, bool trees)
    {
        s.Put<int32_t>(t.persistentTypeID);
        if (v >= 16)
            s.Put<uint8_t>(t.isStripped ? 1 : 0);
        if (v >= 17)
            s.Put<int16_t>(t.scriptTypeIndex);
        if (v >= 13)
        {
            // Whether the script hash is present is not marked in the stream, so a reader has to
            // apply the same test or it would take the script hash for the type hash.
            if (t.persistentTypeID == -1 || (v < 16 && t.persistentTypeID < 0) || t.persistentTypeID == 114 ||
                t.scriptTypeIndex >= 0)
                s.Hash(t.scriptHash);
            s.Hash(t.typeHash);
        }
        if (trees && t.tree)
            Writer::WriteTypeTree(*t.tree, v, s.bigEndian, s.out);
    }

    void PutLocalID(ByteSink& m, int32_t v, int64_t localID)
    {
        if (v >= 14)
        {
            // Eight-byte IDs start at a multiple of four from the metadata start. The strings and
            // single bytes written earlier can leave any offset, so the padding depends on
            // everything before it.
            m.Align();
            m.Put<int64_t>(localID);
        }
        else
        {
            // Before version 14 only the low 32 bits are stored, so local IDs have to fit in them.
            m.Put<int32_t>(int32_t(localID));
        }
    }

    // The object table: the stored type key of an object before version 16, and its script index and
    // stripped flag. Records where each byteStart field is, to patch before version 9, where they are
    // file offsets.
    void WriteObjectTable(const Writer& w, ByteSink& m, const std::vector<const Writer::ObjectData*>& sorted,
        const std::vector<uint32_t>& starts, std::vector<size_t>& startFields)
    {
        const int32_t v = w.version;
        m.Put<int32_t>(int32_t(sorted.size()));
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            const Writer::ObjectData& o = *sorted[i];
            const Writer::Type& t = w.types[o.typeIndex];
            PutLocalID(m, v, o.localID);
            // Taken after the local ID is written, because that may add padding first.
            startFields.push_back(m.out.size());
            m.Put<uint32_t>(starts[i]);
            m.Put<uint32_t>(uint32_t(o.Bytes().size()));
            m.Put<uint32_t>(v >= 16 ? o.typeIndex : uint32_t(t.persistentTypeID));
            if (v < 16)
                m.Put<int16_t>(o.classID != -1 ? o.classID : int16_t(t.persistentTypeID));
            // Version 17 and later store neither of these two fields here: the type entry holds
            // the stripped flag from 16 on and the script index from 17 on.
            if (v < 11)
                m.Put<int16_t>(0);
            else if (v <= 16)
                m.Put<int16_t>(t.scriptTypeIndex);
            if (v == 15 || v == 16)
                m.Put<uint8_t>(t.isStripped ? 1 : 0);
        }
    }

    // Script references, external files, reference types and the user information.
    void WriteReferences(const Writer& w, ByteSink& m, bool trees)
    {
        const int32_t v = w.version;
        if (v >= 11)
        {
            m.Put<int32_t>(int32_t(w.scripts.size()));
            for (const Writer::Script& sc : w.scripts)
            {
                m.Put<int32_t>(sc.fileIndex);
                PutLocalID(m, v, sc.localID);
            }
        }
        m.Put<int32_t>(int32_t(w.externals.size()));
        for (const Writer::External& e : w.externals)
        {
            if (v >= 6)
                m.String("");
            if (v >= 5)
            {
                for (uint32_t word : e.guid.data)
                    m.Put(word);
                m.Put<int32_t>(e.type);
            }
            m.String(e.pathName.c_str());
        }
        if (v >= 20)
        {
            m.Put<int32_t>(int32_t(w.refTypes.size()));
            for (const Writer::Type& t : w.refTypes)
                WriteTypeEntry(m, t, v, trees);
        }
        if (v >= 5)
            m.String(w.userInformation.c_str());
    }

    std::vector<uint8_t> BuildMetadata(const Writer& w, const std::vector<const Writer::ObjectData*>& sorted,
        const std::vector<uint32_t>& starts, std::vector<size_t>& startFields)
    {
        const int32_t v = w.version;
        // Before version 13 no flag in the file can say that trees are absent, so they are written
        // even when typeTrees is off.
        const bool trees = v < 13 ? true : w.typeTrees;
        std::vector<uint8_t> metadata;
        ByteSink m{metadata, w.bigEndian, 0};
        if (v >= 7)
            m.String(w.engineVersion.c_str());
        if (v >= 8)
            m.Put<int32_t>(w.targetPlatform);
        if (v >= 13)
            m.Put<uint8_t>(w.typeTrees ? 1 : 0);
        m.Put<int32_t>(int32_t(w.types.size()));
        for (const Writer::Type& t : w.types)
            WriteTypeEntry(m, t, v, trees);
        if (v >= 7 && v <= 13)
            m.Put<int32_t>(0);
        // The recorded field positions count from the metadata start, so nothing may be inserted
        // in front of them afterwards.
        WriteObjectTable(w, m, sorted, starts, startFields);
        WriteReferences(w, m, trees);
        return metadata;
    }

    void PadTo(std::vector<uint8_t>& file, uint32_t alignment)
    {
        while (file.size() % alignment != 0)
            file.push_back(0);
    }

    // From version 9: the header, the metadata, then the objects (byteStart counts from the data offset).
    std::vector<uint8_t> LayOutFile(const Writer& w, const std::vector<uint8_t>& metadata,
        const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> file;
        file.reserve(20 + metadata.size() + w.objectAlignment + data.size());
        // Reserves the header, which is filled in last, once the sizes are known.
        file.resize(20, 0);
        file.insert(file.end(), metadata.begin(), metadata.end());
        // This padding counts neither in the stored metadata size nor in the object offsets. With
        // 100 bytes of metadata and an alignment of 16, the end at 120 is padded to 128, which
        // becomes the data offset.
        PadTo(file, w.objectAlignment);
        const uint32_t dataOffset = uint32_t(file.size());
        file.insert(file.end(), data.begin(), data.end());
        PutBigEndian32(file, 0, uint32_t(metadata.size()));
        PutBigEndian32(file, 4, uint32_t(file.size()));
        PutBigEndian32(file, 8, uint32_t(w.version));
        PutBigEndian32(file, 12, dataOffset);
        file[16] = w.bigEndian ? 1 : 0;
        return file;
    }

    // Before version 9: objects first (byteStart counts from the file start), then the endianness byte and
    // the metadata at the end.
    std::vector<uint8_t> LayOutOldFile(const Writer& w, std::vector<uint8_t>& metadata,
        const std::vector<uint8_t>& data, const std::vector<uint32_t>& starts, const std::vector<size_t>& startFields)
    {
        std::vector<uint8_t> file(20, 0);
        PadTo(file, w.objectAlignment);
        const uint32_t dataStart = uint32_t(file.size());
        file.insert(file.end(), data.begin(), data.end());
        for (size_t i = 0; i < startFields.size(); ++i)
        {
            // The data block's offsets become file offsets: with the data at 32, a start of 48 is
            // stored as 80.
            const uint32_t absolute = dataStart + starts[i];
            uint8_t b[4];
            std::memcpy(b, &absolute, 4);
            if (w.bigEndian)
                std::reverse(b, b + 4);
            // Patched while the metadata is still a buffer of its own, since the field positions
            // count from its start. Unlike the header, the value follows the file's byte order.
            std::memcpy(metadata.data() + startFields[i], b, 4);
        }
        file.push_back(w.bigEndian ? 1 : 0);
        file.insert(file.end(), metadata.begin(), metadata.end());
        // The extra one is the endianness byte, so stepping back this far from the end of the file
        // lands on it.
        PutBigEndian32(file, 0, uint32_t(metadata.size() + 1));
        PutBigEndian32(file, 4, uint32_t(file.size()));
        PutBigEndian32(file, 8, uint32_t(w.version));
        PutBigEndian32(file, 12, 0);
        return file;
    }
}

std::vector<uint8_t> SerializedFileWriter::Write() const
{
    const std::vector<const ObjectData*> sorted = SortObjects(*this);
    std::vector<uint32_t> starts;
    // The data block has to come first, because it settles the offsets the object table stores.
    const std::vector<uint8_t> data = BuildDataBlock(*this, sorted, starts);
    std::vector<size_t> startFields;
    std::vector<uint8_t> metadata = BuildMetadata(*this, sorted, starts, startFields);
    if (version >= 9)
        return LayOutFile(*this, metadata, data);
    return LayOutOldFile(*this, metadata, data, starts, startFields);
}

bool SerializedFileWriter::WriteToFile(const char* path) const
{
    const std::vector<uint8_t> bytes = Write();
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write. The result of closing counts as well, since
    // buffered bytes may fail to reach the disk only then; it stands first so that && cannot skip
    // it.
    return std::fclose(f) == 0 && ok;
}
