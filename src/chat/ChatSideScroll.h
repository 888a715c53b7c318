#pragma once

#include "ui/SideScroll.h"

// The chat views' sideways strips scroll by the wheel as every such strip does.
using ChatSideScroll = SideScroll;
