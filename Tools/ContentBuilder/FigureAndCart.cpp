/*
 * Builds the ragdoll figure and the cart that carries it, as scene objects with physics bodies,
 * renderers and game scripts wired together. ReadFigureLook turns a parsed content document into a
 * FigureLook, and AddFigure creates the objects from it. AddVehicleSpawner loads the cart, seats a
 * given rider object on it through a spawner, and sets up a selector that offers the cart. Content
 * errors are reported where they are found and reach the caller as false or null, so results must
 * be checked before use.
 */
#include "Tools/ContentBuilder/GameScenesInternal.h"

#include "Game/Scripts/Attempt.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Transform/Transform.h"

namespace GameScenes
{
    namespace
    {
        using ostrel::Ref;

        ::BoxCollider2D& Collider(SceneWriter& w, GameObject& go, float width, float height)
        {
            ::BoxCollider2D& box = w.Add<::BoxCollider2D>(go);
            box.SetSize(Vector2f(width, height));
            return box;
        }

        // The int16_t limits are handed to IntOf as the permitted range because the result is
        // narrowed: 32767 fits, 32768 would not. The default is 0.
        int16_t FigureOrder(SceneContent& content, const ContentText::Entry& entry, const char* key)
        {
            return int16_t(content.IntOf(entry, key, 0, INT16_MIN, INT16_MAX));
        }

        // Returns a shape even after an error, so that the remaining values are still read;
        // callers learn of the failure from content.Ok(). Left-out values give a 1 by 1 shape at
        // the origin, order 0, not round.
        FigureShape ReadFigureShape(SceneContent& content, const ContentText::Entry& entry)
        {
            FigureShape shape;
            if (entry.words.size() != 1)
                content.Fail(entry, "a " + entry.kind + " has one name");
            else
                shape.name = entry.words[0];
            shape.x = content.FloatOf(entry, "x", 0);
            shape.y = content.FloatOf(entry, "y", 0);
            shape.width = content.FloatOf(entry, "w", 1);
            shape.height = content.FloatOf(entry, "h", 1);
            shape.color = content.ColorOf(entry, "color");
            shape.order = FigureOrder(content, entry, "order");
            shape.round = content.BoolOf(entry, "round", false);
            return shape;
        }

        // The shapes an entry holds; false (reported) when it holds anything else.
        bool ReadFigureShapes(SceneContent& content, const ContentText::Entry& entry, std::vector<FigureShape>& out)
        {
            for (const ContentText::Entry& child : entry.children)
            {
                // A wrong child ends the reading at once, and shapes already appended stay in out.
                // Bad values inside a shape do not stop the loop; they show in the Ok() at the
                // end.
                if (child.kind != "shape" || !child.children.empty())
                    return content.Fail(child, "a " + entry.kind + " holds shapes");
                out.push_back(ReadFigureShape(content, child));
            }
            return content.Ok();
        }

        bool ReadFigureLimb(SceneContent& content, const ContentText::Entry& entry, FigureLimb& limb)
        {
            // The same entry describes the limb and its main shape, so name, place, size and
            // colour come from here and the limb's own keys are read after it.
            limb.shape = ReadFigureShape(content, entry);
            limb.anchorX = content.FloatOf(entry, "anchorX", 0);
            limb.anchorY = content.FloatOf(entry, "anchorY", 0);
            limb.secondColor = content.BoolOf(entry, "secondColor", false);
            for (const ContentText::Entry& child : entry.children)
            {
                // hasFace doubles as the duplicate check: the first face sets it, a second one is
                // refused. A face without shapes still counts as one.
                if (child.kind != "face" || limb.hasFace)
                    return content.Fail(child, "a limb holds one face");
                limb.hasFace = true;
                limb.faceOrder = FigureOrder(content, child, "order");
                if (!ReadFigureShapes(content, child, limb.face))
                    return false;
            }
            return content.Ok();
        }

    }

    // Entries may come in any order. Limbs keep the order of the document, which later becomes
    // their index in limbBodies. After a false return look may be partly filled and should be
    // dropped.
    bool ReadFigureLook(SceneContent& content, const ContentText::Document& document, FigureLook& look)
    {
        for (const ContentText::Entry& entry : document.entries)
        {
            if (entry.kind == "torso")
            {
                // A further torso entry would replace the size but add its shapes to those already
                // read.
                look.torsoWidth = content.FloatOf(entry, "w", 1);
                look.torsoHeight = content.FloatOf(entry, "h", 1);
                if (!ReadFigureShapes(content, entry, look.torso))
                    return false;
                continue;
            }
            if (entry.kind == "limb")
            {
                // Added first and filled in place, so a limb that fails to read remains in the
                // list.
                look.limbs.emplace_back();
                if (!ReadFigureLimb(content, entry, look.limbs.back()))
                    return false;
                continue;
            }
            // Torso and limb, the two kinds that may have children, have already continued the
            // loop by now.
            if (!entry.children.empty())
                return content.Fail(entry, "a " + entry.kind + " has no children");
            if (entry.kind == "hits")
            {
                look.overlay = content.ColorOf(entry, "overlay");
                look.overlayOrder = FigureOrder(content, entry, "overlayOrder");
                look.severe = content.ColorOf(entry, "severe");
                look.severeOrder = FigureOrder(content, entry, "severeOrder");
                look.severeScale = content.FloatOf(entry, "severeScale", 1);
            }
            else if (entry.kind == "tuning")
            {
                look.maximumForce = content.FloatOf(entry, "maximumForce", 0);
                look.freeLimit = content.FloatOf(entry, "freeLimit", 0);
                look.flightLimit = content.FloatOf(entry, "flightLimit", 0);
            }
            else
                return content.Fail(entry, "a figure holds a torso, limbs, hits and tuning, not a " + entry.kind);
        }
        // The count is known only after the loop, and no single entry is to blame, so the report
        // names the file. 16 limbs pass; 0 or 17 do not.
        if (look.limbs.empty() || look.limbs.size() > 16)
        {
            ReportContentError(document.file + ": a figure has 1 to 16 limbs");
            return false;
        }
        return content.Ok();
    }

    // Makes a root object with the torso and one child object per limb. Limbs hang directly under
    // the root, never under each other, so their positions are offsets from the torso. Returns the
    // RagdollBody script, while figureOut receives the root object it sits on.
    Game::RagdollBody* AddFigure(SceneWriter& w, const FigureLook& look, GameObject*& figureOut, Transform& seat,
        Game::SkinPalette* palette, const char* name, float x)
    {
        GameObject& figure = w.Node(name, nullptr, x, 0);
        figure.SetLayer(GameLiterals::Layers::kRagdollIndex);
        Rigidbody2D& main = w.Add<Rigidbody2D>(figure);
        // Kinematic bodies ignore gravity and joint forces, so the figure keeps its pose until
        // something changes the body type. The limbs below start the same way.
        main.SetBodyType(kRigidbodyType2DKinematic);
        Collider(w, figure, look.torsoWidth, look.torsoHeight);
        for (const FigureShape& shape : look.torso)
            w.Shape(shape.name.c_str(), &figure, shape.x, shape.y, shape.width, shape.height, shape.color, shape.order,
                shape.round);
        auto* body = w.Script<Game::RagdollBody>(figure, "RagdollBody");
        body->mainBody = Wrapper<Game::P2D::Rigidbody2D>(&main);
        body->seatPoint = Wrapper<LudexEngine::Transform>(&seat);
        // Sized before the loop because the limbs are stored by index, not appended.
        body->limbBodies = ostrel::Array<Ref<Game::P2D::Rigidbody2D>>::New(int32_t(look.limbs.size()));
        int i = 0;
        for (const FigureLimb& limbLook : look.limbs)
        {
            const FigureShape& shape = limbLook.shape;
            GameObject& limb = w.Node(shape.name.c_str(), &figure, shape.x, shape.y);
            limb.SetLayer(GameLiterals::Layers::kRagdollIndex);
            Rigidbody2D& rb = w.Add<Rigidbody2D>(limb);
            rb.SetBodyType(kRigidbodyType2DKinematic);
            Collider(w, limb, shape.width, shape.height);
            HingeJoint2D& hinge = w.Add<HingeJoint2D>(limb);
            hinge.SetAnchor(Vector2f(limbLook.anchorX, limbLook.anchorY));
            // Each hinge ties its limb to the torso body, so this body has to exist before any
            // limb is made.
            hinge.SetConnectedBody(main.GetInstanceID());
            ::Sprite* sprite = w.a.ShapeSprite(shape.name.c_str(), shape.width, shape.height, shape.round);
            // The limb, overlay, severe and face renderers share one sprite, so the layers have
            // the same outline and differ in colour, order and scale.
            SpriteRenderer& own = w.Sprite(limb, sprite, shape.color, shape.order);
            GameObject& overlay = w.Node("Overlay", &limb, 0, 0);
            SpriteRenderer& overlayRenderer = w.Sprite(overlay, sprite, look.overlay, look.overlayOrder);
            GameObject& severe = w.Node("Severe", &limb, 0, 0);
            // Scales the layer against the limb: with a severeScale of 1.2 a limb 0.5 wide gets a
            // layer 0.6 wide.
            severe.QueryTransform()->SetLocalScale(Vector3f(look.severeScale, look.severeScale, 1));
            SpriteRenderer& severeRenderer = w.Sprite(severe, sprite, look.severe, look.severeOrder);
            if (limbLook.hasFace)
            {
                // The name comes from a shared constant, so change it there rather than here. The
                // node draws the limb's sprite again in the limb's colour at faceOrder, and the
                // face's parts are its children.
                GameObject& face = w.Node(GameLiterals::Attempt::kSecondTintPath, &limb, 0, 0);
                w.Sprite(face, sprite, shape.color, limbLook.faceOrder);
                for (const FigureShape& part : limbLook.face)
                    w.Shape(part.name.c_str(), &face, part.x, part.y, part.width, part.height, part.color, part.order,
                        part.round);
            }
            // The limits from the look are single magnitudes, written below as symmetric ranges: a
            // freeLimit of 30 becomes -30 and 30. Both limit arrays are filled in place, not
            // allocated here, so the script must already hold two elements in each.
            auto* script = w.Script<Game::RagdollLimb>(limb, "RagdollLimb");
            script->skinPalette = palette;
            script->maximumForce = look.maximumForce;
            script->spriteRenderer = Wrapper<LudexEngine::SpriteRenderer>(&own);
            script->overlayRenderer = Wrapper<LudexEngine::SpriteRenderer>(&overlayRenderer);
            script->severeRenderer = Wrapper<LudexEngine::Renderer>(&severeRenderer);
            script->secondColor = limbLook.secondColor;
            (*script->freeLimits)[0] = -look.freeLimit;
            (*script->freeLimits)[1] = look.freeLimit;
            (*script->flightLimits)[0] = -look.flightLimit;
            (*script->flightLimits)[1] = look.flightLimit;
            (*body->limbBodies)[i++] = Wrapper<Game::P2D::Rigidbody2D>(&rb);
        }
        figureOut = &figure;
        return body;
    }

    namespace
    {
        // The cart (Prefabs/Cart.content) with the rider seated on it; null (reported) when its content is bad.
        GameObject* AddCart(SceneWriter& w, GameObject& rider)
        {
            ContentText::Document document;
            // Three gates follow, for reading, building and looking up, and each returns null
            // before the scripts are wired.
            if (!ReadContent("Prefabs/Cart.content", document))
                return nullptr;
            SceneContent content(w, document);
            if (!content.Build())
                return nullptr;
            // These lookups are not checked one by one. Finish() is the single check before the
            // pointers are used, so a new lookup belongs above it and its first use below.
            auto* vehicle = content.Script<Game::LaunchVehicle>("LaunchVehicle");
            auto* riders = content.Script<Game::RiderSpawner>("RiderSpawner");
            const float motorSpeed = content.Float("LaunchVehicle", nullptr, "motorSpeed");
            Component* chassis = content.AddedComponent("chassis");
            // Back wheel first, then front; wheelJoints keeps this order.
            Component* joints[2] = {content.AddedComponent("jointBack"), content.AddedComponent("jointFront")};
            GameObject* seat = content.Object("seat");
            GameObject* seatTop = content.Object("seatTop");
            GameObject* seatBottom = content.Object("seatBottom");
            GameObject* pushTo = content.Object("pushTo");
            GameObject* cart = content.Root();
            if (!content.Finish())
                return nullptr;
            vehicle->chassis = Wrapper<Game::P2D::Rigidbody2D>(chassis);
            vehicle->motorSpeed = motorSpeed;
            vehicle->wheelJoints = ostrel::Array<Ref<Game::P2D::WheelJoint2D>>::New(2);
            for (int i = 0; i < 2; ++i)
                (*vehicle->wheelJoints)[i] = Wrapper<Game::P2D::WheelJoint2D>(joints[i]);
            // The probes are the top and bottom of the seat. The push points after them run from
            // the seat to pushTo and are written into an existing array, unlike wheelJoints, which
            // is allocated here.
            vehicle->seatProbeA = Wrapper<LudexEngine::Transform>(seatTop->QueryTransform());
            vehicle->seatProbeB = Wrapper<LudexEngine::Transform>(seatBottom->QueryTransform());
            (*vehicle->pushPoints)[0] = Wrapper<LudexEngine::Transform>(seat->QueryTransform());
            (*vehicle->pushPoints)[1] = Wrapper<LudexEngine::Transform>(pushTo->QueryTransform());
            // An empty array rather than a null reference.
            vehicle->parts = ostrel::Array<Ref<Game::ParentHelper>>::New(0);
            // Prefabs and points have matching lengths: the single rider belongs to the single
            // point, the seat, which is also the first push point.
            riders->prefabs = ostrel::Array<Ref<LudexEngine::GameObject>>::New(1);
            (*riders->prefabs)[0] = Wrapper<LudexEngine::GameObject>(&rider);
            riders->points = ostrel::Array<Ref<LudexEngine::Transform>>::New(1);
            (*riders->points)[0] = Wrapper<LudexEngine::Transform>(seat->QueryTransform());
            vehicle->riderSpawner = riders;
            return cart;
        }

    }

    // Returns null when the cart cannot be made, before the start point and selector objects are
    // added.
    Game::LevelObjectSelector* AddVehicleSpawner(SceneWriter& w, GameObject& rider, float startX, float startY)
    {
        GameObject* cart = AddCart(w, rider);
        if (cart == nullptr)
            return nullptr;
        GameObject& cartStart = w.Node("CartStart", nullptr, startX, startY);
        GameObject& selectorObject = w.Node("VehicleSelect", nullptr, 0, 0);
        // The same script type as on the cart, in another role: there it places the rider on the
        // seat, here it places carts at the start.
        auto* carts = w.Script<Game::RiderSpawner>(selectorObject, "RiderSpawner");
        carts->prefabs = ostrel::Array<Ref<LudexEngine::GameObject>>::New(2);
        carts->points = ostrel::Array<Ref<LudexEngine::Transform>>::New(2);
        // Both slots hold the same cart and the same start point, so index 0 and index 1 lead to
        // the same result.
        for (int i = 0; i < 2; ++i)
        {
            (*carts->prefabs)[i] = Wrapper<LudexEngine::GameObject>(cart);
            (*carts->points)[i] = Wrapper<LudexEngine::Transform>(cartStart.QueryTransform());
        }
        // Sits on the same object as the spawner it drives.
        auto* selector = w.Script<Game::LevelObjectSelector>(selectorObject, "LevelObjectSelector");
        selector->spawner = carts;
        return selector;
    }
}
