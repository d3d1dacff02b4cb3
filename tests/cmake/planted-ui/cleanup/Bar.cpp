#include "ui/charts/Chart.hpp"
