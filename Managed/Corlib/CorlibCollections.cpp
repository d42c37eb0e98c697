#include "Managed/Corlib/CorlibCollections.h"

OSTREL_CLASS(System::Collections::Generic::KeyNotFoundException, System::SystemException, Serializable)
{}

OSTREL_GENERIC_CLASS(System::Collections::Generic::Dictionary, System::Object, Serializable)

OSTREL_GENERIC_CLASS(System::Collections::ObjectModel::ReadOnlyCollection, System::Object, Serializable)
