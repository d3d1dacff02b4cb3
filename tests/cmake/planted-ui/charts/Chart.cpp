#include "ui/cleanup/Bar.hpp"
#include "ui/theme/Kit.hpp"
