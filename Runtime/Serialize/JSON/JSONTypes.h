// Values the JSON transfers know by shape only: the integer vectors and boxes, layer masks,
// property names and engine-object references, laid out as their script types are.
#pragma once

#include <cstdint>

struct JSONInt2
{
    int32_t x, y;
};
struct JSONInt3
{
    int32_t x, y, z;
};
struct JSONBoundsInt
{
    JSONInt3 m_Position, m_Size;
};
// A layer mask.
struct JSONBitField
{
    uint32_t m_Bits;
};
struct JSONPropertyName
{
    int32_t id;
};
// An engine object by instance ID (0 for none).
struct JSONObjectReference
{
    int32_t instanceID;
};
// A style's texture, and its font: {"instanceID": id}.
struct JSONStyleReference
{
    int32_t instanceID;
};
struct JSONFontReference
{
    int32_t instanceID;
};
// A field serialized by reference: {"id": id}; an element of an array of them:
// {"reference": {"id": id}}.
struct JSONManagedReferenceId
{
    int32_t id;
};
struct JSONManagedRefArrayItem
{
    int32_t id;
};
