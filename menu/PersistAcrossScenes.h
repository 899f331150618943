#pragma once
#include "engine/Object.h"

// Marks its object to survive every later scene load.
class PersistAcrossScenes : public engine::Component {
  POUNCEO_COMPONENT(PersistAcrossScenes)
 public:
  void awake() override { gameObject().markPersistent(); }
};
