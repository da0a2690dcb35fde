#include "state/SharedState.h"
