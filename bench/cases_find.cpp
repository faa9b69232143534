#include "benchregistry.h"
