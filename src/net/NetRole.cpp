// The network role word.
#include "net/NetRole.h"

int32_t NetIsClient = -1;
