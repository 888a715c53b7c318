#pragma once

#include "model/SearchFolding.h"

// The conversations screen's searches fold as every other search does.
namespace ChatSearch = SearchFolding;
