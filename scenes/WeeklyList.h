#pragma once
// The menu's weekly games list: a recycling list of catalogue rows with its notices (loading,
// offline, nothing new, pages missing) over the menu's weekly layer. The list sits on that
// layer and keeps references to what it built.
#include "engine/Object.h"

namespace engine {
class RecyclingListView;
}
class Script;
class WeeklyGamesLoader;

namespace scenes {

class WeeklyList : public engine::Component {
  POUNCEO_COMPONENT(WeeklyList)
 public:
  struct Parts {
    engine::RecyclingListView& listView;
    WeeklyGamesLoader& loader;
    engine::GameObject& loadingNotice;
    engine::GameObject& offlineNotice;
    engine::GameObject& emptyNotice;
    engine::GameObject& partialNotice;
  };
  explicit WeeklyList(const Parts& parts) : parts_(parts) {}
  // Builds the list in `layer`'s child "List" (made when missing) and the notices over it;
  // the settings area's cache button, built later, is hooked through `script`.
  static WeeklyList& build(engine::App& app, engine::GameObject& layer, Script& script);
  const Parts& parts() const { return parts_; }

 private:
  Parts parts_;
};

}  // namespace scenes
