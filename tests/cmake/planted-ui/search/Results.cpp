#include "ui/theme/Kit.hpp"
#include "ui/charts/Chart.hpp"
