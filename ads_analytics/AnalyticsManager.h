#pragma once
#include "engine/Object.h"

// Marks the scene's analytics object; it carries no behaviour.
class AnalyticsManager : public engine::Component {
  POUNCEO_COMPONENT(AnalyticsManager)
};
