#pragma once
// The hero's pace in the before-round settings: the speed band (one of three toggles), the
// adaptive speed and the prey behaviour. Shows the stored values when the menu starts and stores
// every change at once.
#include <array>
#include <functional>

#include "engine/Object.h"
#include "engine/UiControls.h"

class HeroPaceSettings : public engine::Component {
  POUNCEO_COMPONENT(HeroPaceSettings)
 public:
  struct Parts {
    std::array<std::reference_wrapper<engine::UiToggle>, 3> speedToggles;  // slow, normal, fast (one toggle group)
    engine::UiToggle& adaptiveToggle;
    engine::UiToggle& preyToggle;
  };
  explicit HeroPaceSettings(const Parts& parts) : parts_(parts) {}

  void start() override;
  void setSpeed(int band);
  void setAdaptive(bool on);
  void setPrey(bool on);

 private:
  Parts parts_;
};
