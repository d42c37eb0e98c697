// Pre-initialisation: right before the graphics device is created, publishes the pre-init
// interface and runs the library the boot option "xrsdk-pre-init-library" names, so that a
// plug-in can take part in graphics start-up through the provider it registers.
#pragma once

#include <cstdint>
#include <mutex>

#include "Modules/XR/XRProviderInterface.h"

class IXRPreInit
{
public:
    virtual ~IXRPreInit() = default;
    virtual bool GetPreInitFlags(uint64_t* flags) = 0;
    virtual uint64_t GetPreInitValue(uint64_t a, uint64_t b, uint64_t* value) = 0;
    virtual bool GetPreInitText1(uint32_t bufferSize, uint32_t* length, char* buffer) = 0;
    virtual bool GetPreInitText2(uint32_t bufferSize, uint32_t* length, char* buffer) = 0;
};

class XRPreInit : public IXRPreInit
{
public:
    XRPreInit();
    ~XRPreInit() override;

    bool GetPreInitFlags(uint64_t* flags) override;
    uint64_t GetPreInitValue(uint64_t a, uint64_t b, uint64_t* value) override;
    bool GetPreInitText1(uint32_t bufferSize, uint32_t* length, char* buffer) override;
    bool GetPreInitText2(uint32_t bufferSize, uint32_t* length, char* buffer) override;

    // The before-graphics handler.
    static void LoadPreInitLibrary();
    // Entry 0 of the pre-init interface; a null record is ignored.
    static void RegisterPreInitProvider(const LudexXRPreInitProvider* provider);

private:
    LudexXRPreInitProvider m_Provider;
    std::mutex m_Mutex;
};

// Created on first use.
XRPreInit& GetXRPreInit();
// The pre-initialisation interface; null while the object does not exist.
IXRPreInit* GetIXRPreInit();
void DestroyXRPreInit();
