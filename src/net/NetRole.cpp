// The network role word: the program transport's role.
#include "net/NetRole.h"

#include "net/WSServerClient.h"

int32_t& NetIsClient = WSServerClient.role;
