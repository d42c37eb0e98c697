/*
 * Translates between names and table indices for the parameter, buffer and struct records and the
 * keyword sets of a pass. ResolvePassNames inverts the pass's table once and gives it to
 * ResolveSubProgram; BuildPassNameIndices empties the table and lets InternSubProgram refill it
 * through InternName. The two subprogram functions visit the same record lists, so a list added to
 * one has to be added to the other. Building reads m_Name, so the names have to be filled in by
 * then.
 */
#include "Runtime/Shaders/PassNameIndices.h"

#include <unordered_map>
#include <vector>

#include "Runtime/Shaders/SerializedShader.h"

namespace
{
    // The strings are not copied: they are keys of the pass's m_NameIndices, so the table is good
    // only while that map stays unchanged.
    typedef std::unordered_map<int32_t, const core::string*> IndexTable;

    template<typename Record>
    void ResolveName(Record& record, const IndexTable& table)
    {
        // An index of -1 stands for no name, and an index the table lacks is passed over too; in
        // both cases m_Name keeps what it held.
        if (record.m_NameIndex == -1)
            return;
        IndexTable::const_iterator it = table.find(record.m_NameIndex);
        if (it != table.end())
            record.m_Name = *it->second;
    }

    template<typename Record>
    void ResolveNames(std::vector<Record>& records, const IndexTable& table)
    {
        for (Record& record : records)
            ResolveName(record, table);
    }

    template<typename Record>
    void InternNames(std::vector<Record>& records, std::map<core::string, int32_t>& table)
    {
        // Overwrites a former index, -1 included; an empty name gets an entry like other names.
        for (Record& record : records)
            record.m_NameIndex = InternName(table, record.m_Name);
    }

    void ResolveSubProgram(SerializedSubProgram& program, const IndexTable& table, ShaderKeywordSpace& space)
    {
        ResolveNames(program.m_VectorParams, table);
        ResolveNames(program.m_MatrixParams, table);
        ResolveNames(program.m_TextureParams, table);
        ResolveNames(program.m_BufferParams, table);
        for (SerializedConstantBuffer& buffer : program.m_ConstantBuffers)
        {
            ResolveName(buffer, table);
            ResolveNames(buffer.m_VectorParams, table);
            ResolveNames(buffer.m_MatrixParams, table);
            for (SerializedStructParameter& structParam : buffer.m_StructParams)
            {
                ResolveName(structParam, table);
                ResolveNames(structParam.m_VectorMembers, table);
                ResolveNames(structParam.m_MatrixMembers, table);
            }
        }
        ResolveNames(program.m_ConstantBufferBindings, table);
        ResolveNames(program.m_UAVParams, table);

        // The keyword bits are rebuilt from the two index lists alone, so bits set earlier do not
        // survive.
        program.m_KeywordSet.Reset();
        for (uint16_t index : program.m_GlobalKeywordIndices)
        {
            IndexTable::const_iterator it = table.find(index);
            // Without a global keyword space the global keywords are dropped, while the local ones
            // below still resolve.
            if (it != table.end() && space.global != nullptr)
            {
                const int keyword = space.global->Create(it->second->c_str());
                if (keyword >= 0)
                    program.m_KeywordSet.Enable(keyword);
            }
        }
        for (uint16_t index : program.m_LocalKeywordIndices)
        {
            IndexTable::const_iterator it = table.find(index);
            if (it != table.end())
            {
                const int keyword = space.local.Create(it->second->c_str());
                if (keyword >= 0)
                    program.m_KeywordSet.Enable(keyword);
            }
        }
    }

    void InternSubProgram(SerializedSubProgram& program, std::map<core::string, int32_t>& table,
        const ShaderKeywordSpace& space)
    {
        InternNames(program.m_VectorParams, table);
        InternNames(program.m_MatrixParams, table);
        InternNames(program.m_TextureParams, table);
        InternNames(program.m_BufferParams, table);
        InternNames(program.m_ConstantBuffers, table);
        for (SerializedConstantBuffer& buffer : program.m_ConstantBuffers)
        {
            InternNames(buffer.m_VectorParams, table);
            InternNames(buffer.m_MatrixParams, table);
            InternNames(buffer.m_StructParams, table);
            for (SerializedStructParameter& structParam : buffer.m_StructParams)
            {
                InternNames(structParam.m_VectorMembers, table);
                InternNames(structParam.m_MatrixMembers, table);
            }
        }
        InternNames(program.m_ConstantBufferBindings, table);
        InternNames(program.m_UAVParams, table);

        std::vector<core::string> globalNames;
        std::vector<core::string> localNames;
        GetKeywordNames(space, program.m_KeywordSet, globalNames, localNames);
        program.m_GlobalKeywordIndices.clear();
        program.m_LocalKeywordIndices.clear();
        for (const core::string& name : globalNames)
            program.m_GlobalKeywordIndices.push_back(static_cast<uint16_t>(InternName(table, name)));
        for (const core::string& name : localNames)
            program.m_LocalKeywordIndices.push_back(static_cast<uint16_t>(InternName(table, name)));
    }
}

int32_t InternName(std::map<core::string, int32_t>& table, const core::string& name)
{
    std::map<core::string, int32_t>::const_iterator it = table.find(name);
    if (it != table.end())
        return it->second;
    // Read before the insertion, so a table filled only through here numbers its names from 0
    // without gaps: with three names in it, a new one gets 3. Removing single entries would let a
    // later index collide with an existing one.
    const int32_t index = static_cast<int32_t>(table.size());
    table.emplace(name, index);
    return index;
}

void ResolvePassNames(SerializedPass& pass, ShaderKeywordSpace& space)
{
    IndexTable table;
    table.reserve(pass.m_NameIndices.size());
    for (const std::pair<const core::string, int32_t>& entry : pass.m_NameIndices)
        table.emplace(entry.second, &entry.first);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        // Bit n of the mask stands for stage n: a mask of 5 (binary 101) handles stages 0 and 2
        // and leaves the other programs untouched.
        if ((pass.m_ProgramMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& program : pass.m_Programs[stage])
            ResolveSubProgram(program, table, space);
    }
}

void BuildPassNameIndices(SerializedPass& pass, const ShaderKeywordSpace& space)
{
    // Starting empty drops names no longer used and restarts the numbering at 0. The handled
    // stages share the table, so a name used by two of them gets one index.
    pass.m_NameIndices.clear();
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if ((pass.m_ProgramMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& program : pass.m_Programs[stage])
            InternSubProgram(program, pass.m_NameIndices, space);
    }
}
