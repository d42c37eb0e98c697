#include "Managed/LudexEngine.Networking/NetworkIdentity.h"

OSTREL_CLASS(LudexEngine::Networking::NetworkIdentity, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(m_ObjectId, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_ObjectId)
}
