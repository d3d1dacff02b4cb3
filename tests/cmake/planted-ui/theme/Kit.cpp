#include "ui/shell/Window.hpp"
