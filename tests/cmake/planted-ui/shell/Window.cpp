#include "ui/theme/Kit.hpp"
