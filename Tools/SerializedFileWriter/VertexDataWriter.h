// Writes the stored forms of a vertex block that the converting reader accepts, each with the type
// tree that describes it: version 1 with the old channel mask, and the record forms of versions
// 1 to 3 with whatever records and bytes a test gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

class TypeTree;

// Each writer fills an empty tree.
void WriteVertexDataOldMask(uint32_t vertexCount, uint32_t oldMask, const std::vector<uint8_t>& data, TypeTree& tree,
    dynamic_array<uint8_t>& bytes);
void WriteVertexDataRecords(int32_t version, uint32_t vertexCount, const std::vector<VertexDataChannelRecord>& records,
    const std::vector<uint8_t>& data, TypeTree& tree, dynamic_array<uint8_t>& bytes);
// Reads the bytes into the block against the tree, converting older forms; the reader's answer.
bool ReadVertexDataConverting(VertexData& data, const TypeTree& tree, const uint8_t* bytes, size_t size);
