#pragma once

// All fifteen operation types.
#include "cam/model/chainoperations.h"
#include "cam/model/operation.h"
#include "cam/model/surfaceoperations.h"
