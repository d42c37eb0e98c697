#include "Tools/SerializedFileWriter/SpriteFixtureWriter.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Serialize/TransferUtility.h"

Sprite* CreateSpriteFixture(const SpriteFixtureDescription& description)
{
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->SetName(description.name.c_str());
    sprite->Initialize(description.texture, description.rect, description.pivot, description.extrude,
        description.meshType, description.border, false, description.pixelsToUnits, -1.0f, nullptr, nullptr, false,
        nullptr);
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
