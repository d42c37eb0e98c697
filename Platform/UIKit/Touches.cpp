/*
 * Turns finger and key input into calls on views. A finger that goes down gets a touch bound to
 * the view under it, and both stay on one shared list until the finger is lifted, cancelled or
 * forgotten. Moves and endings look the finger up there and deliver to that same view, wherever
 * the finger is by then. Handlers may change the list during a delivery, so pointers into it must
 * not be used afterwards.
 */
#include "Platform/UIKit/Touches.h"

#include "Platform/UIKit/VirtualClock.h"

namespace
{
    // Holds one reference to its touch, from Touch::Create until FinishFinger or ForgetAllTouches
    // releases it.
    struct FingerRecord
    {
        int finger;
        plat::Touch* touch;
    };
    dynamic_array<FingerRecord>& FingerList()
    {
        static dynamic_array<FingerRecord> s_Fingers(kMemBootstrap);
        return s_Fingers;
    }

    // The result points into the list and is good only until the list changes; null means the
    // finger is not down.
    FingerRecord* FindLiveFinger(int finger)
    {
        for (FingerRecord& live : FingerList())
        {
            if (live.finger == finger)
                return &live;
        }
        return nullptr;
    }

    // One event for the touch in its phase; the finger is forgotten once it ended or was cancelled.
    void DeliverTouchEvent(plat::Touch* touch, int phase)
    {
        plat::TouchEvent event;
        event.timestamp = touch->timestamp;
        // The delivered touch must still be on the list here to be part of the event. That is why
        // TouchDown adds it before delivering and FinishFinger erases it after. The other fingers
        // are marked stationary.
        for (FingerRecord& live : FingerList())
        {
            if (live.touch != touch)
                live.touch->phase = plat::Touch::kStationary;
            event.allTouches.push_back(live.touch);
        }
        touch->phase = phase;
        plat::TouchSet changed(kMemTempAlloc);
        changed.push_back(touch);
        // The event holds its touches while views handle it.
        for (plat::Touch* t : event.allTouches)
            t->Retain();
        plat::View* view = touch->GetView();
        // Recognizers on the view and its superviews see a touch's start first. A recognised one
        // may remove views, so their list is copied.
        if (phase == plat::Touch::kBegan)
        {
            dynamic_array<plat::GestureRecognizer*> recognizers(kMemTempAlloc);
            // Walks from the view outwards, so the recognizers of an inner view come before those
            // of its superviews.
            for (plat::View* v = view; v != nullptr; v = v->GetSuperview())
                for (plat::GestureRecognizer* r : v->GetGestureRecognizers())
                    recognizers.push_back(r);
            for (plat::GestureRecognizer* r : recognizers)
                r->TouchesBegan(changed, event);
        }
        switch (phase)
        {
            case plat::Touch::kBegan: view->TouchesBegan(changed, event); break;
            case plat::Touch::kMoved: view->TouchesMoved(changed, event); break;
            case plat::Touch::kEnded: view->TouchesEnded(changed, event); break;
            default: view->TouchesCancelled(changed, event); break;
        }
        // Goes through the event's own list, which matches the references taken above even if a
        // handler has changed the finger list.
        for (plat::Touch* t : event.allTouches)
            t->Release();
    }

    // Shared by lifting and cancelling. A cancel passes no location, so only the time is updated
    // and the touch keeps its last position.
    bool FinishFinger(int finger, int phase, const plat::Point* location)
    {
        FingerRecord* live = FindLiveFinger(finger);
        if (live == nullptr)
            return false;
        // Taken out of the record now, because the record may have moved by the time the delivery
        // returns.
        plat::Touch* touch = live->touch;
        if (location)
            touch->MoveTo(*location, plat::CurrentTimeSeconds());
        else
            touch->timestamp = plat::CurrentTimeSeconds();
        DeliverTouchEvent(touch, phase);
        // The view may have changed the list; look the finger up again.
        dynamic_array<FingerRecord>& fingers = FingerList();
        for (size_t i = 0; i < fingers.size(); ++i)
        {
            if (fingers[i].finger == finger)
            {
                fingers.erase(fingers.begin() + i);
                break;
            }
        }
        // Drops the list's reference, after the last use of the touch.
        touch->Release();
        return true;
    }
}

namespace plat
{
    namespace HardwareInput
    {
        bool TouchDown(int finger, const Point& location)
        {
            Window* window = Window::GetKeyWindow();
            // Refuses a finger that is already down, so a number stands for one touch at a time,
            // and caps how many are held at once.
            if (FindLiveFinger(finger) != nullptr || window == nullptr || GetTouchCount() >= kMaxFingers)
                return false;
            View* view = window->HitTest(location);
            // A point that hits no view goes to the window itself, so a touch has a view to
            // deliver to.
            if (view == nullptr)
                view = window;
            Touch* touch = Touch::Create(view, location, CurrentTimeSeconds());
            FingerList().push_back(FingerRecord{finger, touch});
            DeliverTouchEvent(touch, Touch::kBegan);
            return true;
        }

        bool TouchMove(int finger, const Point& location)
        {
            FingerRecord* live = FindLiveFinger(finger);
            if (live == nullptr)
                return false;
            live->touch->MoveTo(location, CurrentTimeSeconds());
            DeliverTouchEvent(live->touch, Touch::kMoved);
            return true;
        }

        bool TouchUp(int finger, const Point& location)
        {
            return FinishFinger(finger, Touch::kEnded, &location);
        }

        bool TouchCancel(int finger)
        {
            return FinishFinger(finger, Touch::kCancelled, nullptr);
        }

        void CancelAllTouches()
        {
            // Takes the first finger again and again instead of iterating, since each cancel
            // erases an entry and its handlers may change the list.
            while (!FingerList().empty())
                TouchCancel(FingerList()[0].finger);
        }

        // Unlike CancelAllTouches, this delivers no event: the views are not told that their
        // touches are gone.
        void ForgetAllTouches()
        {
            dynamic_array<FingerRecord>& fingers = FingerList();
            for (FingerRecord& live : fingers)
                live.touch->Release();
            fingers.clear();
        }

        int GetTouchCount()
        {
            return int(FingerList().size());
        }

        void Key(const char* name, bool down)
        {
            Window* window = Window::GetKeyWindow();
            ViewController* root = window ? window->GetRootViewController() : nullptr;
            // Keys go to the root controller's view, or to the window when there is no controller
            // or it has no view. Without a key window nothing happens.
            View* view = root && root->GetView() ? root->GetView() : window;
            if (view != nullptr && name != nullptr)
                view->PressKey(name, down);
        }
    }
}
