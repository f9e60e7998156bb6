#include "cam/tools/camtools.h"

#include "tools/toolregistry.h"

void registerCamTools()
{
}
