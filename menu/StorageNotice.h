#pragma once
// Tells the owner, once a run, that nothing is being kept: the preferences file cannot be
// written (a read-only or full data folder), so coins, cats and scores last only until the
// game closes. The game plays on either way.
#include "engine/Object.h"

class StorageNotice : public engine::Component {
  POUNCEO_COMPONENT(StorageNotice)
 public:
  // `panel` is the notice, hidden until it is due.
  explicit StorageNotice(engine::GameObject& panel) : panel_(panel) {}

  void start() override;
  void Close();

 private:
  engine::GameObject& panel_;
};
