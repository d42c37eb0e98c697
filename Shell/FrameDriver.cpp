#include "Shell/FrameDriver.h"

#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"

namespace
{
    void OnDisplayLink(plat::DisplayLink&, void* controller)
    {
        static_cast<LudexAppController*>(controller)->repaintDisplayLink();
    }
}

void LudexAppController::selectRenderingAPI()
{
    // No rendering interface can be started on this machine yet: the player runs without graphics.
    m_RenderingAPI = 0;
}

void LudexAppController::createDisplayLink()
{
    if (m_DisplayLink != nullptr)
        return;
    m_DisplayLink = plat::DisplayLink::Create(&OnDisplayLink, this);
    m_DisplayLink->SetPreferredFramesPerSecond(60);
    m_DisplayLink->AddToRunLoop(plat::RunLoop::Main());
}

void LudexAppController::destroyDisplayLink()
{
    if (m_DisplayLink == nullptr)
        return;
    plat::DisplayLink* link = m_DisplayLink;
    m_DisplayLink = nullptr;
    link->Invalidate();
    link->Release();
}

void LudexAppController::repaintDisplayLink()
{
    if (AppInactiveFlag || m_DisplayLink == nullptr)
        return;
    // The link is held across the frame; the frame may destroy it.
    plat::DisplayLink* link = m_DisplayLink;
    link->Retain();
    link->SetPaused(true);
    repaint();
    if (m_DisplayLink == link)
        link->SetPaused(false);
    link->Release();
}

void LudexAppController::repaint()
{
    if (GetLudexEngineState() != kEngineRunning)
        return;
    checkOrientationRequest();
    LudexView* view = dynamic_cast<LudexView*>(m_LudexView);
    if (view)
    {
        view->recreateRenderingSurfaceIfNeeded();
        view->processKeyboard();
    }
    LudexApplyPendingScreenRequests();
    // The engine's frame step itself holds the paused player.
    DriveOneFrame();
}

void DriveOneFrame()
{
    LudexUpdateDeviceInput();
    LudexFrameStep();
}

void LudexDestroyDisplayLink()
{
    if (LudexAppController* controller = GetAppController())
        controller->destroyDisplayLink();
}

int LudexSelectedRenderingAPI()
{
    LudexAppController* controller = GetAppController();
    return controller ? controller->renderingAPI() : 0;
}
