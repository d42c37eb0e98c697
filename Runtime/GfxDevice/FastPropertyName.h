// Shader property ids: a name is turned once into a small integer that is compared and stored from
// then on. Ordinary names get dense ids from 0 in order of first registration; the names of the
// engine's built-in parameters get tagged ids (0x40000000 | index for vectors, 0x80000000 | index
// for matrices, 0xC0000000 | index for textures). -1 is the unset id.
#pragma once

#include <cstdint>

enum
{
    kShaderPropertyIdUnset = -1,
    kShaderPropertyBuiltinVectorTag = 0x40000000,
    kShaderPropertyBuiltinMatrixTag = static_cast<int32_t>(0x80000000u),
    kShaderPropertyBuiltinTextureTag = static_cast<int32_t>(0xC0000000u),
};

enum ShaderPropertyKind
{
    kShaderPropertyOrdinary = 0,
    kShaderPropertyBuiltinVector = 1,
    kShaderPropertyBuiltinMatrix = 2,
    kShaderPropertyBuiltinTexture = 3,
};

class FastPropertyName
{
public:
    FastPropertyName() : index(kShaderPropertyIdUnset) {}
    // Registers the name (or queues it when called before the engine has started).
    explicit FastPropertyName(const char* name) : index(kShaderPropertyIdUnset) { Init(name); }

    // Sets the id of the name, registering it when new. Before start-up the request is queued and
    // the id written at start-up; the text must then outlive start-up.
    void Init(const char* name);
    // The name of the id; "<noninit>" for an id that names nothing.
    const char* GetName() const;

    bool IsValid() const { return index != kShaderPropertyIdUnset; }
    bool IsBuiltin() const { return IsBuiltinId(index); }
    ShaderPropertyKind GetKind() const { return KindOf(index); }
    // The built-in table index of a built-in id.
    int32_t GetBuiltinIndex() const { return BuiltinIndexOf(index); }

    static bool IsBuiltinId(int32_t id)
    {
        return id != kShaderPropertyIdUnset && (static_cast<uint32_t>(id) >> 30) != 0;
    }
    static ShaderPropertyKind KindOf(int32_t id)
    {
        return id == kShaderPropertyIdUnset
            ? kShaderPropertyOrdinary
            : static_cast<ShaderPropertyKind>(static_cast<uint32_t>(id) >> 30);
    }
    static int32_t BuiltinIndexOf(int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) & 0x3FFFFFFFu); }

    // Start-up and shutdown of the registry; registered to run first at engine start.
    static void StaticInitialize();
    static void StaticCleanup();

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }

    int32_t index;
};

// The id that FastPropertyName::Init gives the name; -1 before start-up.
int32_t PropertyIdFromName(const char* name);
// The CRC-32 of the name's bytes masked to 28 bits; the top four bits stay free for the caller.
uint32_t PropertyNameHash(const char* name);
// The id of a registered name with the hash (of colliding names, the last in byte order), or -1.
void PropertyIdFromNameHash(int32_t& outId, uint32_t hash);
