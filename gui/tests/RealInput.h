// Moved to the shared test helpers; kept so branches that still include it build.
#pragma once
#include "testsupport/RealInput.h"
