// Collects the objects reachable from a root through strong references (meta flag 0x40).
#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

class Object;

class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int32_t>* output) : m_Output(output) {}
    int32_t GenerateInstanceID(int32_t oldInstanceID, uint32_t metaFlags) override;

    // The root and every object reachable from it through strong references, each once.
    static void CollectPPtrs(Object& root, std::set<int32_t>& output);

private:
    std::set<int32_t>* m_Output;
};
