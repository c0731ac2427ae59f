/*
 * Builds the store from the keychain helper's get, set and delete functions.
 */
#include "SetupKeyStore.h"

#include "Core/KeychainHelper.h"

SetupKeyStore SetupKeyStore::keychain()
{
    return {&KeychainHelper::get, &KeychainHelper::set, &KeychainHelper::deleteItem};
}
