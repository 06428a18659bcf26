/*
 * Hands back choose's result; Client.hpp includes kit as well.
 */
#include "online/Client.hpp"

#include "kit/Chooser.hpp"

int send()
{
    return choose();
}
