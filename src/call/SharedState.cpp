#include "SharedState.h"
