#pragma once

#include "hub/protocol/HubInfo.h"
#include "views/HubWindow.h"

namespace ViewFactory {
// Builds the top-level view that fits the hub's kind (no parent; the caller owns it).
HubWindow *Create(const HubInfo &record);
}
