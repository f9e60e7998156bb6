#include "tools/edit/edittools.h"

#include "tools/toolregistry.h"

void registerEditTools() {}
