/*
 * Builds a Sprite from plain description values and can turn it straight into stored bytes.
 * CreateSpriteFixture copies the standard containers into the engine's arrays, initializes the
 * sprite, then sets its bones and tags. WriteSpriteFixture runs that, serializes the result and
 * destroys the temporary object, so its caller receives bytes and no object to clean up.
 */
#include "Tools/SerializedFileWriter/SpriteFixtureWriter.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Serialize/TransferUtility.h"

Sprite* CreateSpriteFixture(const SpriteFixtureDescription& description)
{
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->SetName(description.name.c_str());
    dynamic_array<dynamic_array<Vector2f>> shape(kMemTempAlloc);
    for (const std::vector<Vector2f>& outline : description.physicsShape)
    {
        // Each outline is filled before the next one is added, so this reference is not used
        // across a growth of the outer array.
        dynamic_array<Vector2f>& points = shape.emplace_back(kMemTempAlloc);
        for (const Vector2f& p : outline)
            points.push_back(p);
    }
    // A description without outlines passes null here, not a pointer to the empty list.
    sprite->Initialize(description.texture, description.rect, description.pivot, description.extrude,
        description.meshType, description.border, false, description.pixelsToUnits, -1.0f, nullptr,
        description.physicsShape.empty() ? nullptr : &shape, false, nullptr);
    dynamic_array<SpriteBone> bones(kMemTempAlloc);
    for (const SpriteFixtureDescription::Bone& bone : description.bones)
    {
        SpriteBone& out = bones.emplace_back();
        out.name = bone.name.c_str();
        out.position = bone.position;
        for (int i = 0; i < 4; ++i)
            out.rotation[i] = bone.rotation[i];
        out.length = bone.length;
        out.parentId = bone.parentId;
    }
    sprite->SetBones(bones);
    dynamic_array<core::string> tags(kMemTempAlloc);
    for (const std::string& tag : description.atlasTags)
        tags.push_back(core::string(tag.c_str()));
    sprite->SetAtlasTags(tags);
    return sprite;
}

void WriteSpriteFixture(const SpriteFixtureDescription& description, dynamic_array<uint8_t>& out)
{
    Sprite* sprite = CreateSpriteFixture(description);
    out.clear();
    WriteObjectToVector(*sprite, out);
    Object::DestroyObject(sprite);
}
