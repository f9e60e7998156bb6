#include "tools/dimension/dimensiontools.h"

#include "tools/toolregistry.h"

void registerDimensionTools() {}
