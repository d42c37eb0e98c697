/*
 * Defines the engine's messages as global objects, so they are constructed during static
 * initialisation and BuildRegistry can then sort and number them. The second argument is a sum of
 * MessageIdentifier::Options bits; the third points at the descriptor of the value that a
 * MessageArgument carries, and is left out when there is none. The order of the lines here sets no
 * ID, because numbering goes by mask group and then by name. Adding or renaming a message, or
 * switching its bit 8, can therefore shift the IDs of others, and messageID is final only once the
 * registry is built.
 */
#include "Runtime/BaseClasses/MessageIdentifiers.h"

#include "Runtime/BaseClasses/MessageParameterTypes.h"

// Options 0 sets no bit, so HasOption(kMessageToScripts) is false; with no third argument
// parameterType keeps its null default.
MessageIdentifier kOnDidModifyAnimatorController("OnDidModifyAnimatorController", 0);
MessageIdentifier kOnDidModifyOverrideClip("OnDidModifyOverrideClip", 0);
MessageIdentifier kOnGridDimensionsChanged("OnGridDimensionsChanged", 0);
MessageIdentifier kOnCanvasGroupChanged("OnCanvasGroupChanged", 1);
MessageIdentifier kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", 1);
MessageIdentifier kOnLayersChanged("OnLayersChanged", 0);
// Only the address of the descriptor is taken, so Component may stay an incomplete type and its
// descriptor need not be filled in yet when this constructor runs.
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", 0, &TypeContainer<Component>::rtti);
MessageIdentifier kOnDidRemoveComponent("OnDidRemoveComponent", 0, &TypeContainer<Component>::rtti);
// 5 is kMessageToScripts (1) + kMessageSkipsDisabled (4). Bit 8 is clear, so the message is
// numbered after the whole component-mask group.
MessageIdentifier kOnPreCull("OnPreCull", 5);
MessageIdentifier kOnPostRender("OnPostRender", 5);
MessageIdentifier kOnPreRender("OnPreRender", 5);
// 13 is 1 + 4 + 8: to scripts, skipping disabled, and in the component mask. The mask bit gives it
// a lower ID than OnPreCull, although its name sorts later.
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", 13);
MessageIdentifier kOnBecameVisible("OnBecameVisible", 1);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", 1);
MessageIdentifier kOnSetPolygon2D("OnSetPolygon2D", 0, &TypeContainer<Polygon2D>::rtti);
MessageIdentifier kOnSpriteTilingPropertyChange("OnSpriteTilingPropertyChange", 0,
    &TypeContainer<SpriteTilingProperty>::rtti);
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", 0, &TypeContainer<Mesh>::rtti);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", 0);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", 0);
MessageIdentifier kOnMeshFilterChanged("OnMeshFilterChanged", 0);
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", 1, &TypeContainer<Collider>::rtti);
MessageIdentifier kOnTriggerExit("OnTriggerExit", 1, &TypeContainer<Collider>::rtti);
// 9 is 1 + 8, a masked message without kMessageSkipsDisabled. OnTriggerEnter and OnTriggerExit
// have only bit 1, so the three trigger messages do not get neighbouring IDs.
MessageIdentifier kOnTriggerStay("OnTriggerStay", 9, &TypeContainer<Collider>::rtti);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", 9, &TypeContainer<Collision>::rtti);
MessageIdentifier kOnCollisionExit("OnCollisionExit", 9, &TypeContainer<Collision>::rtti);
MessageIdentifier kOnCollisionStay("OnCollisionStay", 9, &TypeContainer<Collision>::rtti);
MessageIdentifier kOnJointBreak("OnJointBreak", 1, &TypeContainer<float>::rtti);
// 12 is 4 + 8: in the component mask and skipping disabled, but without the script bit.
MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", 12, &TypeContainer<Vector3f>::rtti);
MessageIdentifier kOnAnimatorMove("OnAnimatorMove", 13);
// Separate from OnAnimatorMove: this one has no script bit and carries RootMotionData, while the
// other has the script bit and no parameter.
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 0, &TypeContainer<RootMotionData>::rtti);
MessageIdentifier kOnAnimatorIK("OnAnimatorIK", 13, &TypeContainer<int>::rtti);
MessageIdentifier kOnParticleCollision("OnParticleCollision", 1, &TypeContainer<GameObject>::rtti);
MessageIdentifier kOnParticleTrigger("OnParticleTrigger", 1);
MessageIdentifier kOnParticleSystemStopped("OnParticleSystemStopped", 1);
MessageIdentifier kOnApplicationPause("OnApplicationPause", 1, &TypeContainer<bool>::rtti);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", 1, &TypeContainer<bool>::rtti);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", 1);
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", 1, &TypeContainer<int>::rtti);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", 1);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", 1);
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", 1, &TypeContainer<ControllerColliderHit>::rtti);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", 0);
// The value travels as an int, while the fourth argument names a different type for the script
// side; the two must stay the same size.
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", 1, &TypeContainer<int>::rtti, "TerrainChangedFlags");
MessageIdentifier kOnCompositeColliderAdded("OnCompositeColliderAdded", 0, &TypeContainer<CompositeCollider2D>::rtti);
MessageIdentifier kOnCompositeColliderRemoved("OnCompositeColliderRemoved", 0,
    &TypeContainer<CompositeCollider2D>::rtti);
MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", 9, &TypeContainer<Collision2D>::rtti);
MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", 9, &TypeContainer<Collision2D>::rtti);
MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", 9, &TypeContainer<Collision2D>::rtti);
MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", 1, &TypeContainer<Collider2D>::rtti);
MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", 1, &TypeContainer<Collider2D>::rtti);
MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", 1, &TypeContainer<Collider2D>::rtti);
MessageIdentifier kOnJointBreak2D("OnJointBreak2D", 1, &TypeContainer<Joint2D>::rtti);
MessageIdentifier kOnTilemapChanged("OnTilemapChanged", 0, &TypeContainer<Tilemap>::rtti);
MessageIdentifier kOnTilemapTilePreChangeMessage("kOnTilemapTilePreChange", 0, &TypeContainer<Tilemap>::rtti);
MessageIdentifier kOnTilemapTileChangedMessage("kOnTilemapTileChanged", 0, &TypeContainer<Tilemap>::rtti);
MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion", 0);
MessageIdentifier kOnDidDeleteMotion("OnDidDeleteMotion", 0, &TypeContainer<AnimationClip>::rtti);
MessageIdentifier kOnDidChangeMotionEvents("OnDidChangeMotionEvents", 0, &TypeContainer<AnimationClip>::rtti);
MessageIdentifier kOnDidModifyAvatar("OnDidModifyAvatar", 0);
MessageIdentifier kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", 1);
MessageIdentifier kOnTransformParentChanged("OnTransformParentChanged", 1);
MessageIdentifier kOnTransformChildrenChanged("OnTransformChildrenChanged", 1);
