// CPU decoding of the 16-byte 4x4 block formats BC7 (RGBA, 8 bits a channel) and BC6H (RGB half
// floats, signed or unsigned).
#pragma once

#include <cstdint>

// Texels in row order, four bytes each (red, green, blue, alpha). A block of the reserved mode
// (first byte 0) decodes to transparent black.
void DecodeBC7Block(const uint8_t* block, uint8_t out[64]);

// Texels in row order, three half floats each (red, green, blue). A block of a reserved mode decodes
// to zeros.
void DecodeBC6HBlock(const uint8_t* block, bool isSigned, uint16_t out[48]);

// Which subset each texel of a partition falls into (subsetCount 2 or 3, partition 0..63), and the
// subset's anchor texel, whose index is stored with one bit fewer.
int GetBPTCPartitionSubset(int subsetCount, int partition, int texel);
int GetBPTCAnchorTexel(int subsetCount, int partition, int subset);
